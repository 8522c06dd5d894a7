// Render-pass checkpoint, GPU state hash and projective scope.
#include <gtest/gtest.h>

#include <functional>

#include "fake_backend.h"
#include "gpu/enhancements.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "gpu/render_pass.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_tags.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"
#include "runtime/clock/clock.h"

namespace render_pass_test {

namespace {

class RenderPass : public testing::Test {
protected:
    void SetUp() override {
        gpu_test_reset();
        pgxptest::reset();
        gpu_pass_checkpoint_restore();  // drops a checkpoint another test left
        gpu_render_projective_end();
        psx_mod_set_render_projective(0);
        fake_calls().clear();
    }
    void TearDown() override {
        gpu_render_projective_end();
        psx_mod_set_render_projective(0);
        gpu_pass_checkpoint_restore();
        g_psx_render_pass_active = 0;
        ws_tags[7] = WsTagRecord{};
        ws_bdx = WsBdx{};
        pgxptest::reset();
        gpu_test_reset();
    }
};

TEST_F(RenderPass, HashIsStableAndChangesWithEveryImageField) {
    const uint64_t base = gpu_pass_state_hash();
    EXPECT_NE(base, 0u);
    EXPECT_EQ(gpu_pass_state_hash(), base);
    const std::pair<const char*, std::function<void(GpuState&)>> changes[] = {
        {"texpage_x", [](GpuState& g) { g.texpage_x = 3; }},
        {"semi_transparency", [](GpuState& g) { g.semi_transparency = 2; }},
        {"dither_enabled", [](GpuState& g) { g.dither_enabled = 1; }},
        {"texture_window_value", [](GpuState& g) { g.texture_window_value = 0x1234; }},
        {"set_mask_bit", [](GpuState& g) { g.set_mask_bit = 1; }},
        {"draw_area_right", [](GpuState& g) { g.draw_area_right = 319; }},
        {"draw_offset_x", [](GpuState& g) { g.draw_offset_x = -5; }},
        {"draw_offset_y", [](GpuState& g) { g.draw_offset_y = 7; }},
        {"video_mode", [](GpuState& g) { g.video_mode = 1; }},
        {"display_area_y", [](GpuState& g) { g.display_area_y = 240; }},
        {"gp0_cmd_buf", [](GpuState& g) { g.gp0_cmd_buf[15] = 1; }},
        {"gp0_cmd_source_addr", [](GpuState& g) { g.gp0_cmd_source_addr = 0x80010000; }},
        {"vram_read_row", [](GpuState& g) { g.vram_read_row = 2; }},
        {"gpuread_data_last", [](GpuState& g) { g.gpuread_data_last = 0xDEADBEEF; }},
        {"gpustat_reads", [](GpuState& g) { g.gpustat_reads = 1; }},
    };
    for (const auto& [name, change] : changes) {
        const GpuState saved = g_gpu;
        change(g_gpu);
        EXPECT_NE(gpu_pass_state_hash(), base) << name;
        g_gpu = saved;
    }
    EXPECT_EQ(gpu_pass_state_hash(), base);
}

TEST_F(RenderPass, HashIgnoresVram) {
    const uint64_t base = gpu_pass_state_hash();
    gpu_get_vram_ptr()[1000] ^= 0x7FFF;
    EXPECT_EQ(gpu_pass_state_hash(), base);
}

TEST_F(RenderPass, HashIsFnvOverTheImageFoldedWithTheReadCount) {
    const uint64_t prime = 0x100000001B3ull;
    const uint64_t zero_reads = gpu_pass_state_hash();
    g_gpu.gpustat_reads = 0x55;
    // (h ^ 0) * p and (h ^ 0x55) * p: recover h from the first and check the second.
    const uint64_t inverse = [&] {
        uint64_t x = prime;  // Newton's iteration for the inverse modulo 2^64
        for (int i = 0; i < 6; i++) x *= 2 - prime * x;
        return x;
    }();
    const uint64_t h = zero_reads * inverse;
    EXPECT_EQ(gpu_pass_state_hash(), (h ^ 0x55) * prime);
}

TEST_F(RenderPass, TimedQueueSectionIsTooLargeForCheckpointAndHash) {
    g_gpu.queue.dma_model = 1;
    EXPECT_EQ(gpu_pass_state_hash(), 0u);
    EXPECT_EQ(gpu_pass_checkpoint_save(), 0);
    g_gpu.queue.dma_model = 0;
    gpu_pass_checkpoint_restore();
    EXPECT_TRUE(fake_calls().empty()) << "no checkpoint to restore";
}

TEST_F(RenderPass, RestorePutsTheDrawingStateBackAndPushesItOnce) {
    gp0({0xE1000205, 0xE2000000 | 0x421, 0xE3000000 | (8u << 10) | 4, 0xE4000000 | (200u << 10) | 300,
         0xE5000000 | (20u << 11) | 30, 0xE6000001});
    g_gpu.gpustat_reads = 9;
    g_doff_cnt_this = 3;
    ws_tags[7].key = 0x1234;
    ws_bdx.leftmost = 17;
    const uint64_t hash = gpu_pass_state_hash();
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);

    gp0({0xE1000000, 0xE2000000, 0xE3000000, 0xE4000000 | (511u << 10) | 1023, 0xE5000000, 0xE6000000});
    g_gpu.gpustat_reads = 0;
    g_doff_cnt_this = 0;
    ws_tags[7].key = 0;
    ws_bdx.leftmost = 0;
    ASSERT_NE(gpu_pass_state_hash(), hash);
    fake_calls().clear();

    gpu_pass_checkpoint_restore();
    EXPECT_EQ(gpu_pass_state_hash(), hash);
    EXPECT_EQ(g_gpu.draw_area_left, 4);
    EXPECT_EQ(g_gpu.draw_offset_y, 20);
    EXPECT_EQ(g_doff_cnt_this, 3);
    EXPECT_EQ(ws_tags[7].key, 0x1234u);
    EXPECT_EQ(ws_bdx.leftmost, 17);
    // The drawing state in this order, then the wide target is synchronised.
    std::vector<std::string> ops = fake_ops();
    ASSERT_GE(ops.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 5),
              (std::vector<std::string>{"set_texture_window", "set_draw_area", "set_draw_offset", "set_mask_bits",
                                        "set_dither"}));
    EXPECT_EQ(fake_calls_of("set_draw_area")[0].args, (std::vector<double>{4, 8, 300, 200}));

    fake_calls().clear();
    g_gpu.draw_offset_y = 0;
    gpu_pass_checkpoint_restore();
    EXPECT_TRUE(fake_calls().empty()) << "a checkpoint restores once";
    EXPECT_EQ(g_gpu.draw_offset_y, 0);
}

TEST_F(RenderPass, ProjectiveScopeOpensOnceWhileWanted) {
    EXPECT_EQ(gpu_render_projective_begin(), 1) << "not wanted: nothing to open";
    EXPECT_EQ(pgxp_enabled(), 0);
    EXPECT_EQ(pgxp_cpu_mode(), 0);

    psx_mod_set_render_projective(1);
    EXPECT_EQ(gpu_render_projective_begin(), 1);
    EXPECT_EQ(pgxp_enabled(), 1) << "the scope turns precise geometry on";
    EXPECT_EQ(pgxp_cpu_mode(), 1);
    pgxp_set_cpu_mode(0);
    EXPECT_EQ(gpu_render_projective_begin(), 1);
    EXPECT_EQ(pgxp_cpu_mode(), 0) << "an open scope is not opened again";
    EXPECT_EQ(gpu_render_projective_enabled(), 0) << "no render pass running";
    g_psx_render_pass_active = 1;
    EXPECT_EQ(gpu_render_projective_enabled(), 1);

    pgxp_set_cpu_mode(1);
    gpu_render_projective_end();
    EXPECT_EQ(pgxp_enabled(), 0) << "released as it was before the scope";
    EXPECT_EQ(pgxp_cpu_mode(), 0);
    pgxp_set_enabled(1);
    gpu_render_projective_end();
    EXPECT_EQ(pgxp_enabled(), 1) << "a closed scope is not closed again";
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
}

}  // namespace

}  // namespace render_pass_test
