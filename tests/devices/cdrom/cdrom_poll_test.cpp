// Polling the drive's ports through the timed byte load, as guest loops do it (the BIOS's wait for
// a CD-ROM interrupt reads the interrupt flags until they change): the value, its trace record and
// the cycles, and the drive's events seen by the first read at or after their due cycle.
#include "cdrom_fixture.h"

#include <cstring>

#include "devices/cdrom/cdrom_drive.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/clock/host_frame.h"
#include "runtime/clock/load_timing.h"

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
    CPUState guest{};
    guest.r[31] = 0x80031234u;
    CPUState* debug_cpu = &guest;
    CdromHostHooks hooks{};
    hooks.debug_cpu = &debug_cpu;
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

}  // namespace

}  // namespace cdrom_poll_test
