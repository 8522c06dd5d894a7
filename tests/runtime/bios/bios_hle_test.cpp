// BIOS high-level emulation: the run plan, the B0 event functions on a guest event table in RAM
// with their cycle charges, the boot skip's GPU writes and the record ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/fntrace.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace bios_hle_test {

namespace {

constexpr uint32_t kTable = 0x8000E000u;
constexpr uint32_t kEntries = 4;
constexpr uint32_t kDeliverRet = 0xBFC0D000u;
constexpr uint32_t kShellEntry = 0x00030000u;
constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;

struct GpuWrite {
    uint32_t address, value;
    bool operator==(const GpuWrite& o) const { return address == o.address && value == o.value; }
};
std::vector<GpuWrite> g_gpu_writes;
void write_word_recording_gpu(uint32_t address, uint32_t value) {
    if (address == kGp0 || address == kGp1) {
        g_gpu_writes.push_back({address, value});
        return;
    }
    psx_write_word(address, value);
}

struct HandlerCall {
    uint32_t target, return_address, ra, phase, entry_status;
};
std::vector<HandlerCall> g_handler_calls;
void record_handler(CPUState* cpu, uint32_t target, uint32_t return_address) {
    g_handler_calls.push_back({target, return_address, cpu->r[31], uint32_t(g_exec_phase), 0});
}
void no_dispatch(CPUState*, uint32_t) {}

class BiosHle : public ::testing::Test {
protected:
    void SetUp() override {
        g_gpu_writes.clear();
        g_handler_calls.clear();
        psx_bios_hle_reset_for_test();
        std::vector<uint8_t> rom(524288, 0);
        const std::string rom_path = dir.file("rom.bin");
        ASSERT_TRUE(testsupport::write_bytes(rom_path, rom));
        memory_init(rom_path.c_str());
        memory_install_cpu_accessors(&cpu);
        cpu.write_word = write_word_recording_gpu;
        image.deliver_event_ret = kDeliverRet;
        image.shell_entry_phys = kShellEntry;
        image.image_id = "SCPH-1001";
        ASSERT_EQ(psx_bios_activate(&backend), 1);
        psx_bios_hle_configure(1, 1);
        set_table(kTable, kEntries * 28);
        for (uint32_t i = 0; i < kEntries * 7; ++i) psx_write_word(kTable + 4 * i, 0);
        psx_write_word(0xA0000108u, 0);
    }
    void TearDown() override {
        psx_bios_hle_reset_for_test();
        psx_bios_registry_reset_for_test();
        psx_guest_cycle_scale_reset_for_test();
    }
    static void set_table(uint32_t address, uint32_t bytes) {
        psx_write_word(0xA0000120u, address);
        psx_write_word(0xA0000124u, bytes);
    }
    static uint32_t field(uint32_t index, uint32_t offset) { return psx_read_word(kTable + index * 28 + offset); }
    static void put_entry(uint32_t index, uint32_t cls, uint32_t status, uint32_t spec, uint32_t mode, uint32_t handler) {
        const uint32_t base = kTable + index * 28;
        psx_write_word(base + 0, cls);
        psx_write_word(base + 4, status);
        psx_write_word(base + 8, spec);
        psx_write_word(base + 12, mode);
        psx_write_word(base + 16, handler);
    }
    // One B0 call: the hook's answer, r2 and the cycles it charged.
    struct Call {
        int performed;
        uint32_t v0;
        uint64_t cycles;
    };
    Call b0(uint32_t function, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        cpu.r[9] = function;
        cpu.r[4] = a0;
        cpu.r[5] = a1;
        cpu.r[6] = a2;
        cpu.r[7] = a3;
        cpu.r[2] = 0xDEADBEEFu;
        const uint64_t before = psx_get_cycle_count();
        EXPECT_NE(g_psx_bios_hle_hook, nullptr);
        const int performed = g_psx_bios_hle_hook(&cpu, 0xB0);
        return {performed, cpu.r[2], psx_get_cycle_count() - before};
    }
    const PsxHleRecord& newest() {
        const PsxHleRecord* r = psx_hle_ring_entry(psx_hle_ring_seq() - 1);
        EXPECT_NE(r, nullptr);
        return *r;
    }

    testsupport::ScratchDir dir{"bios_hle"};
    CPUState cpu{};
    PsxBiosImage image{};
    PsxBiosBackend backend{&image, no_dispatch, record_handler, nullptr, 0, nullptr, 0, nullptr};
};

TEST(BiosHlePlan, Table) {
    // Inputs: bios_hle, keep_intro, fast_boot, has_ret, has_shell, entry_known; outputs in order.
    const struct {
        PsxBiosHlePlanRequest in;
        PsxBiosHlePlan out;
    } cases[] = {
        {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 0}},
        {{1, 0, 0, 1, 1, 1}, {1, 1, 0, 0}},
        {{1, 0, 0, 0, 0, 1}, {0, 0, 1, 1}},
        {{1, 1, 0, 1, 1, 1}, {1, 0, 0, 0}},
        {{1, 1, 1, 1, 1, 1}, {1, 1, 0, 0}},
        {{0, 0, 1, 1, 1, 1}, {0, 1, 0, 0}},
        {{0, 0, 1, 1, 0, 1}, {0, 0, 0, 1}},
        {{1, 0, 1, 1, 1, 0}, {1, 0, 0, 0}},
        {{1, 0, 0, 1, 0, 0}, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PsxBiosHlePlan p = psx_bios_hle_plan(c.in);
        const std::string label = std::to_string(c.in.bios_hle) + std::to_string(c.in.keep_intro) +
                                  std::to_string(c.in.fast_boot) + std::to_string(c.in.has_deliver_event_ret) +
                                  std::to_string(c.in.has_shell_entry) + std::to_string(c.in.game_entry_known);
        EXPECT_EQ(p.kernel_hle, c.out.kernel_hle) << label;
        EXPECT_EQ(p.boot_skip, c.out.boot_skip) << label;
        EXPECT_EQ(p.kernel_unavailable, c.out.kernel_unavailable) << label;
        EXPECT_EQ(p.boot_skip_unavailable, c.out.boot_skip_unavailable) << label;
    }
}

TEST_F(BiosHle, ConfigureFollowsTheImage) {
    EXPECT_EQ(psx_bios_hle_enabled(), 1u);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 1u);
    EXPECT_EQ(g_psx_bios_hle_hook, &bios_hle_dispatch);
    EXPECT_STREQ(psx_bios_hle_backend_name(), "HLE (LLE fallback)");
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 1u);

    image.deliver_event_ret = 0;
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr) << "activation turns both off";
    psx_bios_hle_configure(1, 0);
    EXPECT_EQ(psx_bios_hle_enabled(), 0u) << "no event-delivery return address";
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
    EXPECT_STREQ(psx_bios_hle_backend_name(), "LLE (recompiled BIOS)");
    psx_bios_hle_configure(0, 1);
    EXPECT_EQ(g_psx_bios_hle_hook, &bios_hle_dispatch);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 1u);
    image.shell_entry_phys = 0;
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    psx_bios_hle_configure(1, 1);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 0u);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0u);
}

TEST_F(BiosHle, OpenEventTakesTheFirstFreeEntry) {
    put_entry(0, 1, 0x2000, 0, 0, 0);
    const Call c = b0(8, 0xF0000011u, 0x0020, 0x2000, 0x80012340u);
    EXPECT_EQ(c.performed, 1);
    EXPECT_EQ(c.v0, 0xF1000001u);
    EXPECT_EQ(c.cycles, 40u + 6 * 2);
    EXPECT_EQ(field(1, 0), 0xF0000011u);
    EXPECT_EQ(field(1, 4), 0x1000u) << "opened disabled";
    EXPECT_EQ(field(1, 8), 0x0020u);
    EXPECT_EQ(field(1, 12), 0x2000u);
    EXPECT_EQ(field(1, 16), 0x80012340u);
    const PsxHleRecord& r = newest();
    EXPECT_EQ(r.vector, 0xB0u);
    EXPECT_EQ(r.function, 8u);
    EXPECT_EQ(r.route, PSX_HLE_ROUTE_PERFORMED);
    EXPECT_EQ(r.v0, 0xF1000001u);
    EXPECT_EQ(r.a[3], 0x80012340u);

    for (uint32_t i = 2; i < kEntries; ++i) EXPECT_EQ(b0(8, 1, 2, 0x2000, 0).v0, 0xF1000000u | i);
    const Call full = b0(8, 1, 2, 0x2000, 0);
    EXPECT_EQ(full.performed, 1);
    EXPECT_EQ(full.v0, 0xFFFFFFFFu);
    EXPECT_EQ(full.cycles, 40u + 6 * kEntries);
}

TEST_F(BiosHle, EnableTestDisableClose) {
    put_entry(2, 0xF0000011u, 0x1000, 0x20, 0x2000, 0);
    const uint32_t handle = 0xF1000002u;
    const struct {
        uint32_t function;
        uint32_t status_before;  // 0xFFFF: leave as it is
        uint32_t v0;
        uint32_t status_after;
        uint64_t cycles;
    } steps[] = {
        {12, 0xFFFF, 1, 0x2000, 40},  // EnableEvent
        {11, 0xFFFF, 0, 0x2000, 40},  // TestEvent: not ready
        {11, 0x4000, 1, 0x2000, 40},  // TestEvent: ready once...
        {11, 0xFFFF, 0, 0x2000, 40},  // ...then not again
        {13, 0xFFFF, 1, 0x1000, 40},  // DisableEvent
        {9, 0xFFFF, 1, 0, 36},        // CloseEvent
        {12, 0xFFFF, 1, 0, 40},       // EnableEvent of a free entry changes nothing
        {13, 0xFFFF, 1, 0, 40},       // nor does DisableEvent
    };
    int step = 0;
    for (const auto& s : steps) {
        if (s.status_before != 0xFFFF) psx_write_word(kTable + 2 * 28 + 4, s.status_before);
        const Call c = b0(s.function, handle);
        EXPECT_EQ(c.performed, 1) << step;
        EXPECT_EQ(c.v0, s.v0) << step;
        EXPECT_EQ(field(2, 4), s.status_after) << step;
        EXPECT_EQ(c.cycles, s.cycles) << step;
        ++step;
    }
}

TEST_F(BiosHle, DeliverEventMarksReadyOrCallsTheHandler) {
    put_entry(0, 0xF0000011u, 0x2000, 0x20, 0x2000, 0x80011110u);  // ready, no call
    put_entry(1, 0xF0000011u, 0x2000, 0x20, 0x1000, 0x80012220u);  // call
    put_entry(2, 0xF0000011u, 0x1000, 0x20, 0x1000, 0x80013330u);  // disabled: untouched
    put_entry(3, 0xF0000011u, 0x2000, 0x40, 0x2000, 0x80014440u);  // other spec: untouched
    cpu.r[31] = 0x80020000u;
    g_exec_phase = 1;
    const Call c = b0(7, 0xF0000011u, 0x20);
    EXPECT_EQ(c.performed, 1);
    EXPECT_EQ(c.v0, 0u);
    EXPECT_EQ(c.cycles, 36u + 12 * kEntries);
    EXPECT_EQ(field(0, 4), 0x4000u);
    EXPECT_EQ(field(1, 4), 0x2000u);
    EXPECT_EQ(field(2, 4), 0x1000u);
    EXPECT_EQ(field(3, 4), 0x2000u);
    ASSERT_EQ(g_handler_calls.size(), 1u);
    EXPECT_EQ(g_handler_calls[0].target, 0x80012220u);
    EXPECT_EQ(g_handler_calls[0].return_address, kDeliverRet);
    EXPECT_EQ(g_handler_calls[0].ra, kDeliverRet) << "r31 is the return address during the call";
    EXPECT_EQ(g_handler_calls[0].phase, 3u);
    EXPECT_EQ(cpu.r[31], 0x80020000u) << "r31 restored";
    EXPECT_EQ(g_exec_phase, 1);

    // Two matching entries in call mode: the handler runs once for each.
    put_entry(3, 0xF0000011u, 0x2000, 0x20, 0x1000, 0x80014440u);
    g_handler_calls.clear();
    b0(7, 0xF0000011u, 0x20);
    ASSERT_EQ(g_handler_calls.size(), 2u);
    EXPECT_EQ(g_handler_calls[0].target, 0x80012220u);
    EXPECT_EQ(g_handler_calls[1].target, 0x80014440u);
}

TEST_F(BiosHle, UnusableTableOrOtherCallsFallThrough) {
    const struct {
        uint32_t address, bytes, function;
    } cases[] = {
        {kTable, 0, 11}, {kTable, 27, 11}, {kTable, 114716, 11}, {0, 28 * 4, 11}, {kTable, 28 * 4, 0x3D},
    };
    for (const auto& c : cases) {
        set_table(c.address, c.bytes);
        const Call call = b0(c.function, 0xF1000000u);
        EXPECT_EQ(call.performed, 0) << c.bytes;
        EXPECT_EQ(call.v0, 0xDEADBEEFu) << "r2 untouched";
        EXPECT_EQ(call.cycles, 0u);
        EXPECT_EQ(newest().route, PSX_HLE_ROUTE_BIOS);
        EXPECT_EQ(newest().function, c.function);
        EXPECT_EQ(newest().v0, 0u);
    }
    set_table(kTable, 114715);
    EXPECT_EQ(b0(11, 0xF1000000u).performed, 1) << "the largest table";

    psx_bios_hle_configure(0, 1);
    set_table(kTable, 28 * 4);
    EXPECT_EQ(b0(11, 0xF1000003u).performed, 0) << "kernel-call tier off";
    EXPECT_EQ(newest().route, PSX_HLE_ROUTE_BIOS);
}

TEST_F(BiosHle, ChargesFollowTheGuestClockScale) {
    psx_guest_cycle_scale_set(2);
    EXPECT_EQ(b0(11, 0xF1000000u).cycles, 20u) << "TestEvent's 40 cycles at half speed";
    EXPECT_EQ(b0(9, 0xF1000000u).cycles, 18u) << "CloseEvent's 36";
}

TEST_F(BiosHle, BootSkipWritesTheGpuOnce) {
    const struct {
        const char* image;
        uint32_t mode, hrange, vrange;
    } rows[] = {
        {"SCPH-1001", 0x08000027u, 0x06C60260u, 0x0703FC10u},
        {"SCPH-5500", 0x08000027u, 0x06C60260u, 0x0703FC10u},
        {"SCPH-5552", 0x0800002Fu, 0x06C7E27Eu, 0x0704682Bu},
    };
    for (const auto& row : rows) {
        image.image_id = row.image;
        ASSERT_EQ(psx_bios_activate(&backend), 1);
        psx_bios_hle_configure(0, 1);
        g_gpu_writes.clear();
        cpu.r[2] = 0x55;
        EXPECT_EQ(g_psx_bios_hle_hook(&cpu, kShellEntry), 1) << row.image;
        EXPECT_EQ(cpu.r[2], 0u);
        const std::vector<GpuWrite> expected = {
            {kGp1, row.mode},      {kGp1, 0x05000800u}, {kGp1, row.hrange},     {kGp1, row.vrange},
            {kGp0, 0xE100060Bu},   {kGp0, 0xE3000800u}, {kGp0, 0xE4077E7Fu},    {kGp0, 0xE5001000u},
            {kGp1, 0x03000000u},
        };
        EXPECT_EQ(g_gpu_writes, expected) << row.image;
        EXPECT_EQ(newest().route, PSX_HLE_ROUTE_BOOT_SKIP);
        EXPECT_EQ(newest().vector, kShellEntry);

        const uint64_t records = psx_hle_ring_seq();
        EXPECT_EQ(g_psx_bios_hle_hook(&cpu, kShellEntry), 0) << "a second arrival does not skip again";
        EXPECT_EQ(g_gpu_writes.size(), expected.size());
        EXPECT_EQ(psx_hle_ring_seq(), records) << "no record when nothing is done";
    }
}

TEST_F(BiosHle, BootSkipWithoutTableRowOrAfterGameStart) {
    image.image_id = "SCPH-5501";
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    psx_bios_hle_configure(0, 1);
    EXPECT_EQ(g_psx_bios_hle_hook(&cpu, kShellEntry), 1) << "skips without GPU writes";
    EXPECT_TRUE(g_gpu_writes.empty());

    psx_bios_hle_configure(0, 1);
    fntrace_set_game_range(0x80010000u);
    fntrace_mark_game_started(&cpu, 0x80010000u);
    EXPECT_EQ(psx_bios_hle_boot_turbo_active(), 0u);
    EXPECT_EQ(g_psx_bios_hle_hook(&cpu, kShellEntry), 0) << "the game has started";
    EXPECT_EQ(g_psx_bios_hle_hook(&cpu, 0x00030004u), 0) << "not the shell entry";
    fntrace_set_game_range(0);
}

TEST_F(BiosHle, RingFoldsRepeatsAndKeepsTheLastRecords) {
    psx_write_word(0xA0000108u, 0x80001000u);
    psx_write_word(0x80001000u, 0x80002000u);
    cpu.r[9] = 0x3C;
    cpu.r[4] = 'A';
    EXPECT_EQ(g_psx_bios_hle_hook(&cpu, 0xA0), 0);
    EXPECT_EQ(g_psx_bios_hle_hook(&cpu, 0xC0), 0);
    put_entry(0, 1, 0x2000, 2, 0x2000, 0);
    for (int i = 0; i < 50; ++i) b0(11, 0xF1000000u);  // a polling loop
    ASSERT_EQ(psx_hle_ring_seq(), 3u);
    const PsxHleRecord* a0 = psx_hle_ring_entry(0);
    ASSERT_NE(a0, nullptr);
    EXPECT_EQ(a0->vector, 0xA0u);
    EXPECT_EQ(a0->function, 0x3Cu);
    EXPECT_EQ(a0->a[0], uint32_t('A'));
    EXPECT_EQ(a0->tcb, 0x80002000u);
    EXPECT_EQ(a0->route, PSX_HLE_ROUTE_BIOS);
    EXPECT_EQ(psx_hle_ring_entry(1)->vector, 0xC0u);
    const PsxHleRecord& poll = newest();
    EXPECT_EQ(poll.repeat, 50u);
    EXPECT_EQ(poll.cycle_last - poll.cycle_first, 49u * 40);
    EXPECT_EQ(psx_hle_ring_entry(3), nullptr);

    // The A0 call again is within the last eight records: it folds into the first one.
    cpu.r[9] = 0x3C;
    cpu.r[4] = 'A';
    g_psx_bios_hle_hook(&cpu, 0xA0);
    EXPECT_EQ(psx_hle_ring_entry(0)->repeat, 2u);

    // Different arguments make new records; the oldest fall out of the ring.
    for (uint32_t i = 0; i < PSX_HLE_RING_SIZE + 5; ++i) {
        cpu.r[4] = i;
        g_psx_bios_hle_hook(&cpu, 0xA0);
    }
    const uint64_t seq = psx_hle_ring_seq();
    EXPECT_EQ(seq, 3u + PSX_HLE_RING_SIZE + 5);
    EXPECT_EQ(psx_hle_ring_entry(seq - PSX_HLE_RING_SIZE - 1), nullptr);
    ASSERT_NE(psx_hle_ring_entry(seq - PSX_HLE_RING_SIZE), nullptr);
    EXPECT_EQ(psx_hle_ring_entry(seq - PSX_HLE_RING_SIZE)->seq, seq - PSX_HLE_RING_SIZE);
}

}  // namespace

}  // namespace bios_hle_test
