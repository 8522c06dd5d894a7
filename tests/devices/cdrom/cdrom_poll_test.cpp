// Polling the drive's ports through the timed byte load, as guest loops do it (the BIOS's wait for
// a CD-ROM interrupt reads the interrupt flags until they change): the value, its trace record and
// the cycles, and the drive's events seen by the first read at or after their due cycle.
#include "cdrom_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/cdrom/cdrom_drive.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/clock/host_frame.h"
#include "runtime/clock/load_timing.h"
#include "runtime/memory/memory.h"

namespace cdrom_poll_test {

namespace {

using namespace cdtest;

// A port read and the cycle its trace record carries.
struct Read {
    uint8_t value = 0;
    uint64_t cycle = 0;
};

class CdromPoll : public Drive {
protected:
    void SetUp() override {
        boot_standard();
        std::memset(&cpu, 0, sizeof cpu);
        cpu.ld_which = 32;
    }

    // One pass of a polling loop: four other words through the batch, then the byte load.
    Read poll(uint32_t port) {
        psx_cyc_charge(4);
        Read r;
        r.value = psx_cyc_load_byte(&cpu, port, 2, 1u << 3);
        const CdromTraceRecord& t = last_record();
        EXPECT_EQ(t.kind, 'R');
        EXPECT_EQ(t.a, int32_t(port & 0x1FFFFFFFu));
        EXPECT_EQ(t.value, r.value);
        r.cycle = t.cycle;
        return r;
    }

    // A store to a port as the guest makes it, through the bus: the devices are synced before it
    // and the next service is placed after it.
    static void store(uint32_t port, uint8_t value) { psx_write_byte(port | 0xA0000000u, value); }

    // Polls the interrupt flags until they show `kind`; the reads before it go to `before`.
    Read poll_flags_until(uint8_t kind, Read* before) {
        store(kPort0, 1);
        Read r;
        for (int i = 0; i < 2000000; ++i) {
            r = poll(0xBF801803u);
            if ((r.value & 7) == kind) return r;
            *before = r;
        }
        ADD_FAILURE() << "flags never showed " << int(kind);
        return r;
    }

    static const CdromTraceRecord& last_record() {
        const CdromTraceRecord* ring = nullptr;
        const uint64_t total = cdrom_debug_get_trace(&ring);
        return ring[(total - 1) % CDROM_TRACE_CAPACITY];
    }

    // The cycle of the newest 'F' record (interrupt raised), 0 when none.
    static uint64_t last_raise() {
        const CdromTraceRecord* ring = nullptr;
        const uint64_t total = cdrom_debug_get_trace(&ring);
        for (uint64_t i = total; i > 0 && total - i < CDROM_TRACE_CAPACITY; --i) {
            if (ring[(i - 1) % CDROM_TRACE_CAPACITY].kind == 'F') return ring[(i - 1) % CDROM_TRACE_CAPACITY].cycle;
        }
        return 0;
    }

    CPUState cpu;
};

// Each port answers through the timed load what the drive holds, the record carries the read's
// cycle, frame and return address (0 when the host registered none), and the read costs the base
// cycle, 8 more up to the read (no load was in flight) and 2 after it.
TEST_F(CdromPoll, EachPortAnswersWithItsRecordAndTheByteLoadCost) {
    g_cdrom.status = 0x02;
    g_cdrom.irq_enable = 0x1F;
    g_cdrom.irq_flags = 0x03;
    g_cdrom.resp_buf[0] = 0x5A;
    g_cdrom.resp_pos = 0;
    g_cdrom.resp_len = 1;
    g_cdrom.pending_volume[0] = 0x80;
    struct Case {
        uint8_t index;
        uint32_t port;
        uint8_t value;
    };
    const Case cases[] = {
        {0, 0xBF801800u, 0x38},  // index 0, parameter FIFO empty and not full, a response byte waits
        {1, 0xBF801803u, 0xE3},  // interrupt flags
        {0, 0x1F801803u, 0x1F},  // interrupt enable
        {1, 0x9F801801u, 0x5A},  // the response byte
        {2, 0xBF801801u, 0x80},  // left-to-left volume
    };
    uint64_t frame = 77;
    CdromHostHooks hooks{};
    hooks.guest_ra = [] { return 0x80031234u; };
    for (bool registered : {true, false}) {
        psx_host_frame_counter_register(registered ? &frame : nullptr);
        cdrom_set_host_hooks(registered ? &hooks : nullptr);
        for (const Case& c : cases) {
            g_cdrom.resp_pos = 0;
            index(c.index);
            cpu.ld_which = 32;
            const uint64_t start = now();
            const Read r = poll(c.port);
            EXPECT_EQ(r.value, c.value) << std::hex << c.port;
            EXPECT_EQ(r.cycle - start, 4u + 1u + 8u) << std::hex << c.port;
            EXPECT_EQ(now() - start, 4u + 1u + 8u + 2u) << std::hex << c.port;
            EXPECT_EQ(last_record().frame, registered ? 77u : 0u);
            EXPECT_EQ(last_record().guest_ra, registered ? 0x80031234u : 0u);
        }
    }
    psx_host_frame_counter_register(nullptr);
    cdrom_set_host_hooks(nullptr);
    g_cdrom.irq_flags = 0;
}

// GetID: its first response is raised at its due cycle while the guest polls; once acknowledged,
// the second response shows at the first read at or after its due cycle, not before, and is raised
// 5,000 cycles later.
TEST_F(CdromPoll, PollingSeesTheSecondResponseAtItsDueCycle) {
    store(kPort0, 0);
    store(kPort1, 0x1A);
    const uint64_t first_due = g_cdrom.irq_due;
    ASSERT_EQ(first_due, now() + kIrqDelay);
    Read before;
    poll_flags_until(3, &before);
    store(kPort0, 0);
    while (now() < first_due + 100) poll(0xBF801800u);
    EXPECT_EQ(last_raise(), first_due);
    EXPECT_NE(i_stat & (1u << PSX_IRQ_CDROM), 0u);
    store(kPort0, 1);
    store(kPort3, 0x1F);
    i_stat &= ~(1u << PSX_IRQ_CDROM);
    ASSERT_EQ(g_cdrom.pending_active, 1u);
    const uint64_t second_due = g_cdrom.pending_due;
    before = Read{};
    const Read seen = poll_flags_until(2, &before);
    EXPECT_GE(seen.cycle, second_due);
    EXPECT_LT(before.cycle, second_due);
    const uint64_t raise_due = g_cdrom.irq_due;
    EXPECT_EQ(raise_due, second_due + kIrqDelay) << "the drive was advanced to the due cycle itself";
    while (now() < raise_due + 100) poll(0xBF801803u);
    EXPECT_EQ(last_raise(), raise_due);
    store(kPort3, 0x1F);
}

// The byte load of a drive port as the timing rules spell it out, through the bus: the base cycle,
// the source windows ended, the load in flight committed, the window closed, the access (6 + 2, 2
// more when nothing was pending) charged up to the read, the read, 2 cycles after it.
uint8_t spelled_out_load(CPUState* c, uint32_t port, uint32_t dest, uint32_t src_mask) {
    psx_cyc_base(c);
    for (uint32_t m = src_mask & ~1u; m != 0; m &= m - 1) c->read_absorb[__builtin_ctz(m)] = 0;
    const uint32_t q = c->ld_which == dest ? 0 : std::min<uint32_t>(c->ld_which, 32);
    c->read_absorb[q] = static_cast<uint8_t>(c->ld_absorb);
    c->read_fudge = static_cast<uint8_t>(q);
    c->read_absorb_which = static_cast<uint8_t>(c->read_absorb_which | (q & 31));
    c->read_absorb[std::min<uint32_t>(c->read_absorb_which, 32)] = 0;
    c->read_absorb_which = 0;
    c->ld_absorb = 6 + 2;
    psx_cpu_charge(6 + 2 - 2 + (q == 32 ? 2 : 0));
    c->ld_which = static_cast<uint8_t>(dest);
    const uint8_t v = static_cast<uint8_t>(psx_read_byte(port));
    psx_cpu_charge(2);
    return v;
}

// What one load leaves behind.
struct Outcome {
    uint8_t value = 0;
    uint64_t end = 0;
    uint32_t istat = 0;
    CPUState cpu{};
    std::vector<CdromTraceRecord> records;  // written by the load
};

enum class Port { Status, Flags, Response, Data };

class CdromPollRoutes : public Drive {
protected:
    // A drive with a Getstat answer due `lead` cycles after the load begins (0: none issued), the
    // port's register selected and something to read in its FIFO; the load runs through the polled
    // route (`polled`) or through the spelled-out steps.
    Outcome load(Port port, int64_t lead, bool in_flight, bool polled) {
        Outcome o;
        boot_standard();
        cdrom_debug_clear_trace();
        static const uint32_t kPorts[] = {0xBF801800u, 0xBF801803u, 0xBF801801u, 0xBF801802u};
        const uint32_t address = kPorts[static_cast<int>(port)];
        if (lead != 0) {
            psx_write_byte(0xBF801800u, 0);
            psx_write_byte(0xBF801801u, 0x01);
            run(g_cdrom.irq_due - now() - static_cast<uint64_t>(lead));
        } else {
            run(3000);
        }
        index(port == Port::Status || port == Port::Data ? 0 : 1);
        if (port == Port::Response) {
            const uint8_t bytes[] = {0x5A, 0x11};
            cd_resp_set(bytes, 2);
        }
        if (port == Port::Data) {
            g_cdrom.request = 0x80;
            g_cdrom.fifo.data[0] = 0xC3;
            g_cdrom.fifo.length = 4;
            g_cdrom.fifo.position = 0;
        }
        CPUState cpu{};
        cpu.ld_which = 32;
        if (in_flight) {
            cpu.ld_which = 2;  // the previous pass's load of the same register
            cpu.ld_absorb = 8;
        }
        const CdromTraceRecord* ring = nullptr;
        const uint64_t first = cdrom_debug_get_trace(&ring);
        o.value = polled ? psx_cyc_load_byte(&cpu, address, 2, 1u << 3) : spelled_out_load(&cpu, address, 2, 1u << 3);
        o.end = now();
        o.istat = i_stat;
        o.cpu = cpu;
        const uint64_t total = cdrom_debug_get_trace(&ring);
        for (uint64_t i = first; i < total; ++i) o.records.push_back(ring[i % CDROM_TRACE_CAPACITY]);
        g_cdrom.request = 0;
        g_cdrom.fifo.length = 0;
        return o;
    }
};

// Every port, with the drive's next event far off, due at the load's start, at its read, right
// after the read or after the load: the polled route answers the same value at the same cycle,
// leaves the same window bookkeeping and interrupt state, and writes the same trace records in the
// same order as the spelled-out load.
TEST_F(CdromPollRoutes, PolledRouteMatchesTheSpelledOutLoad) {
    struct Case {
        Port port;
        const char* what;
        uint8_t value;
    };
    const Case ports[] = {
        {Port::Status, "status", 0},
        {Port::Flags, "interrupt flags", 0},
        {Port::Response, "response FIFO", 0x5A},
        {Port::Data, "data FIFO", 0xC3},
    };
    // Cycles from the load's start to the interrupt's due cycle: the read falls 9 (nothing in
    // flight) or 7 (a load in flight) cycles in, the load ends 2 later.
    const int64_t leads[] = {0, 1, 7, 8, 9, 10, 11, 12, 3000};
    for (const Case& c : ports) {
        for (const int64_t lead : leads) {
            for (const bool in_flight : {false, true}) {
                const Outcome polled = load(c.port, lead, in_flight, true);
                const Outcome spelled = load(c.port, lead, in_flight, false);
                if (HasFatalFailure() || IsSkipped()) return;
                const std::string at = std::string(c.what) + " lead " + std::to_string(lead) + (in_flight ? " in flight" : "");
                if (c.value != 0) { EXPECT_EQ(polled.value, c.value) << at; }
                EXPECT_EQ(polled.value, spelled.value) << at;
                EXPECT_EQ(polled.end, spelled.end) << at;
                EXPECT_EQ(polled.istat, spelled.istat) << at;
                EXPECT_EQ(std::memcmp(&polled.cpu, &spelled.cpu, sizeof(CPUState)), 0) << at;
                ASSERT_EQ(polled.records.size(), spelled.records.size()) << at;
                ASSERT_FALSE(polled.records.empty()) << at;
                // One read record; the interrupt raised before it when due by the read, after it when
                // due by the load's end.
                const int64_t read_at = in_flight ? 7 : 9;
                std::string kinds;
                for (const CdromTraceRecord& r : polled.records) {
                    if (r.kind == 'R' || r.kind == 'F') kinds += static_cast<char>(r.kind);
                }
                const char* order = lead == 0 || lead > read_at + 2 ? "R" : (lead <= read_at ? "FR" : "RF");
                EXPECT_EQ(kinds, order) << at;
                for (size_t i = 0; i < polled.records.size(); ++i) {
                    EXPECT_EQ(std::memcmp(&polled.records[i], &spelled.records[i], offsetof(CdromTraceRecord, read_delay) + 4), 0)
                        << at << " record " << i << " kind " << polled.records[i].kind;
                }
            }
        }
    }
}

}  // namespace

}  // namespace cdrom_poll_test
