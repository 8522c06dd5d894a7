// Recorder hooks: the unknown-dispatch ring and its unique table, the cycle watch, the dirty
// break and the PC-probe list.
#include <gtest/gtest.h>

#include <cstdlib>

#include "debug/debug_reply.h"
#include "debug/commands/machine/probes.h"

namespace probes_test {

namespace {

class DebugProbes : public ::testing::Test {
protected:
    void SetUp() override { reset_debug_commands(); }
    void TearDown() override { reset_debug_commands(); }
};

TEST_F(DebugProbes, UnknownDispatchRingWrapsAndCountsAddresses) {
    for (uint32_t i = 0; i < 65537; ++i) psx_unknown_dispatch_record(0x80000000u | (i % 3) * 4, (i % 3) * 4, 0, 0, 0);
    EXPECT_EQ(crash_trace_unknown_seq_get(), 65537u);
    const DebugUnknownDispatch first = crash_trace_unknown_get(0);
    EXPECT_EQ(first.seq, 65536u);
    EXPECT_EQ(first.physical, (65536u % 3) * 4);
    EXPECT_EQ(debug_unknown_dispatch_unique(), 3u);
    const std::string ping = run_debug_request("ping");
    EXPECT_NE(ping.find("\"dispatch_miss_total\":65537,\"dispatch_miss_unique\":3,"), std::string::npos) << ping;
}

TEST_F(DebugProbes, CycleWatchWithLimitOneDisarmsAfterItsHit) {
    debug_cycle_watch_arm(0x80010000u, 0, 1);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x00020000u, nullptr), 0);
    EXPECT_TRUE(debug_cycle_watch_view().armed);
    debug_server_dirty_break_maybe_pause(0xA0010000u, nullptr);  // the same physical PC
    const DebugCycleWatchView view = debug_cycle_watch_view();
    EXPECT_FALSE(view.armed);
    EXPECT_EQ(view.hits, 1u);
    uint32_t index = 0, pc = 0;
    uint64_t cycles = 0;
    EXPECT_TRUE(debug_cycle_watch_hit(0, &index, &pc, &cycles));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(pc, 0x00010000u);
    EXPECT_FALSE(debug_cycle_watch_hit(1, &index, &pc, &cycles));
}

TEST_F(DebugProbes, DirtyBreakFiresOnceInsideItsRange) {
    CPUState cpu{};
    cpu.r[31] = 0x80011111u;
    debug_dirty_break_arm(0x80020000u, 0x80020004u);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80020004u, &cpu), 0);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80020000u, &cpu), 1);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80020000u, &cpu), 0);
    const DebugDirtyBreakView view = debug_dirty_break_view();
    EXPECT_EQ(view.hits, 1u);
    EXPECT_EQ(view.target, 0x80020000u);
    EXPECT_EQ(view.ra, 0x80011111u);
}

TEST_F(DebugProbes, ProbeListSkipsRepeatsZeroAndOverflow) {
    pc_probe_parse_list("0x80010000, 0x00010000\t0xA0010000\n0 0x80010004");
    ASSERT_EQ(debug_pc_probe_count(), 2u);
    EXPECT_EQ(debug_pc_probe_pc(0), 0x00010000u);
    EXPECT_EQ(debug_pc_probe_pc(1), 0x00010004u);
    std::string many;
    for (int i = 0; i < 20; ++i) many += std::to_string(0x1000 + i * 4) + ",";
    pc_probe_parse_list(many.c_str());
    EXPECT_EQ(debug_pc_probe_count(), 16u);
}

}  // namespace

}  // namespace probes_test
