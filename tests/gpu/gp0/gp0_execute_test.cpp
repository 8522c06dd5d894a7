// GP0 execution: the opcode table, the unimplemented-command halt and statistics.
#include <gtest/gtest.h>

#include "tests/gpu/fake_backend.h"
#include "gpu/gp0/gp0_execute.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/diagnostics/gpu_stats.h"
#include "runtime/clock/host_frame.h"

namespace gp0_execute_test {

namespace {

uint64_t frame = 0;

class Gp0Execute : public testing::Test {
protected:
    void SetUp() override {
        gpu_test_reset();
        GpuHostHooks hooks = {};
        psx_host_frame_counter_register(&frame);
        gpu_set_host_hooks(&hooks);
    }
    void TearDown() override { gpu_set_host_hooks(nullptr); }
};

TEST_F(Gp0Execute, NoOperationCommandsReachNoRenderer) {
    uint64_t before[5];
    gpu_get_gp0_stats(&before[0], &before[1], &before[2], &before[3], &before[4]);
    uint32_t e7_before = gpu_get_opcode_count(0xE7);
    for (uint32_t op : {0x00u, 0x01u, 0x10u, 0xE0u, 0xE7u, 0xFFu}) {
        g_gpu.gp0_cmd_buf[0] = op << 24;
        gp0_execute_command();
    }
    EXPECT_TRUE(fake_calls().empty());
    uint64_t nop, fills, prims, env, transfers;
    gpu_get_gp0_stats(&nop, &fills, &prims, &env, &transfers);
    EXPECT_EQ(nop - before[0], 2u) << "00h and 01h count as no-operation; the others count nowhere";
    EXPECT_EQ(fills + prims + env + transfers, before[1] + before[2] + before[3] + before[4]);
    EXPECT_EQ(gpu_get_opcode_count(0xE7) - e7_before, 1u);
}

TEST(Gp0ExecuteDeathTest, UnimplementedOpcodesHaltWithOpcodeAndWord) {
    for (uint32_t word : {0x1F123456u, 0x4C000001u, 0xF0ABCDEFu}) {
        gpu_test_reset();
        g_gpu.gp0_cmd_buf[0] = word;
        char expected[96];
        std::snprintf(expected, sizeof expected, "GPU GP0 unimplemented command 0x%02X \\(word 0x%08X\\)", word >> 24, word);
        EXPECT_EXIT(gp0_dispatch_command(word >> 24), testing::ExitedWithCode(1), expected);
    }
}

TEST_F(Gp0Execute, CommandClassesAreCounted) {
    uint64_t before[5], after[5];
    gpu_get_gp0_stats(&before[0], &before[1], &before[2], &before[3], &before[4]);
    gp0({0x01000000, 0x02000000, 0, 0, 0x80000000, 0, 0, 0x00010001, 0xE6000000, 0x68000000, 0});
    gpu_get_gp0_stats(&after[0], &after[1], &after[2], &after[3], &after[4]);
    for (int i = 0; i < 5; i++) EXPECT_EQ(after[i] - before[i], 1u) << i;
}

}  // namespace

}  // namespace gp0_execute_test
