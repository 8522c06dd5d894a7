// Software rasteriser block operations, transfers, scan-out and renderer state.
#include <numeric>

#include "software_fixture.h"

namespace software_vram_test {

namespace {

using Blocks = SoftwareRaster;

TEST_F(Blocks, FillWrapsColumnsAndIgnoresMaskAndDrawArea) {
    sw_set_draw_area(0, 0, 0, 0);
    sw_set_mask_bits(0, 1);
    px(1010, 3) = 0x8000;
    sw_fill_rect(1008, 3, 32, 2, 0x8123);
    for (int x : {1008, 1010, 1023, 0, 15}) EXPECT_EQ(px(x, 4), 0x8123) << x;
    EXPECT_EQ(px(1010, 3), 0x8123);
    EXPECT_EQ(px(16, 3), 0);
    EXPECT_EQ(px(1007, 3), 0);
}

TEST_F(Blocks, FillTallerThanVramWrapsRows) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    sw_fill_rect(0, 400, 16, 600, 7);
    EXPECT_EQ(lit(0, 0, 15, 511), 16 * 512);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    gpu_vram_dirty_set_tracking(0);
}

TEST_F(Blocks, FillKeepsTheScaledCopyInStep) {
    sw_renderer_set_scale(3);
    sw_fill_rect(1020, 10, 8, 1, 0x001F);
    EXPECT_EQ(hires(3 * 1023 + 2, 32), 0xFF0000u);
    EXPECT_EQ(hires(0, 30), 0xFF0000u);
    EXPECT_EQ(hires(3 * 4, 30), 0u);
}

TEST_F(Blocks, CopyDownwardOverlapSmears) {
    for (int x = 0; x < 10; x++) px(x, 0) = static_cast<uint16_t>(x + 1);
    sw_copy_rect(0, 0, 0, 1, 10, 10);
    for (int y = 1; y <= 10; y++)
        for (int x = 0; x < 10; x++) EXPECT_EQ(px(x, y), x + 1) << x << "," << y;
}

TEST_F(Blocks, CopyWithinARowReadsTheWholeRowFirst) {
    for (int x = 0; x < 8; x++) px(x, 0) = static_cast<uint16_t>(x + 1);
    sw_copy_rect(0, 0, 2, 0, 8, 1);
    for (int x = 0; x < 8; x++) EXPECT_EQ(px(x + 2, 0), x + 1);
}

TEST_F(Blocks, CopyHonoursMaskBitsAndKeepsProtectedScaledBlocks) {
    sw_renderer_set_scale(2);
    sw_fill_rect(0, 0, 16, 1, 0x001F);
    sw_fill_rect(0, 10, 16, 1, 0x8000 | 0x03E0);
    sw_vram_write(3, 10, 0x7C00);  // one unprotected destination pixel
    sw_set_mask_bits(1, 1);
    sw_copy_rect(0, 0, 0, 10, 4, 1);
    EXPECT_EQ(px(0, 10), 0x8000 | 0x03E0);
    EXPECT_EQ(px(3, 10), 0x8000 | 0x001F);
    EXPECT_EQ(hires(0, 20), 0x00FF00u);
    EXPECT_EQ(hires(7, 21), 0xFF0000u);
}

TEST_F(Blocks, CopyOfZeroWidthMarksOnlyTheRows) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    sw_copy_rect(0, 0, 0, 510, 0, 4);
    EXPECT_EQ(gpu_vram_dirty_mask()[0], 0x3u);
    EXPECT_EQ(gpu_vram_dirty_mask()[7], 0xC000000000000000u);
    gpu_vram_dirty_set_tracking(0);
}

TEST_F(Blocks, PixelWriteWrapsAndReads) {
    sw_vram_write(1030, 515, 0xABCD);
    EXPECT_EQ(px(6, 3), 0xABCD);
    EXPECT_EQ(sw_vram_read(6 + 2048, 3 + 1024), 0xABCD);
}

TEST_F(Blocks, UploadOfFullVramAtOneIsNotTheFastPathAndWraps) {
    std::vector<uint16_t> src(1024 * 512);
    for (size_t i = 0; i < src.size(); i++) src[i] = static_cast<uint16_t>(i / 1024 + 1);
    sw_vram_transfer_in(0, 1, 1024, 512, src.data());
    EXPECT_EQ(px(0, 1), 1);
    EXPECT_EQ(px(1023, 511), 511);
    EXPECT_EQ(px(5, 0), 512);  // the last source row wrapped to row 0
}

TEST_F(Blocks, FullUploadRebuildsTheScaledCopy) {
    sw_renderer_set_scale(2);
    std::vector<uint16_t> src(1024 * 512, 0x7C00);
    sw_vram_transfer_in(0, 0, 1024, 512, src.data());
    EXPECT_EQ(hires(2047, 1023), 0x0000FFu);
    EXPECT_EQ(hires(0, 0), 0x0000FFu);
    sw_vram_transfer_in(0, 0, 0, 5, src.data());
    sw_vram_transfer_in(0, 0, 5, 5, nullptr);
}

TEST_F(Blocks, BlockUploadAndReadBackRoundTripWithWrap) {
    std::vector<uint16_t> src(20 * 3);
    std::iota(src.begin(), src.end(), 1);
    sw_vram_transfer_in(1014, 510, 20, 3, src.data());
    EXPECT_EQ(px(1014, 510), 1);
    EXPECT_EQ(px(9, 0), 60);
    std::vector<uint16_t> back(20 * 3);
    sw_vram_transfer_out(1014 + 1024, 510, 20, 3, back.data());
    EXPECT_EQ(back, src);
    std::vector<uint16_t> inner(4);
    sw_vram_transfer_out(1014, 510, 2, 2, inner.data());
    EXPECT_EQ(inner, (std::vector<uint16_t>{1, 2, 21, 22}));
}

TEST_F(Blocks, ScanOutExpandsFiveBitChannels) {
    px(0, 0) = 0x7FFF;
    px(1, 0) = 0x8000;
    px(2, 0) = 0x0001;
    px(1023, 1) = 0x03E0;
    uint32_t out[2][4] = {};
    EXPECT_EQ(sw_render_display(&out[0][0], 16, 1021, 0, 4, 2), 8);
    EXPECT_EQ(out[0][3], 0xFFFFFFFFu);
    EXPECT_EQ(out[1][2], 0xFF00FF00u);
    uint32_t one[3];
    sw_render_display(one, 12, 0, 0, 3, 1);
    EXPECT_EQ(one[1], 0xFF000000u);
    EXPECT_EQ(one[2], 0xFF080000u);
    EXPECT_EQ(sw_render_display(one, 12, 0, 0, 0, 1), 0);
    EXPECT_EQ(sw_render_display_hires(one, 12, 0, 0, 3, 1), 3);  // no scaled copy: native
}

using State = SoftwareRaster;

TEST_F(State, ScaleIsClampedAndTheCopyStartsBlack) {
    for (int requested : {0, 1, -3}) {
        sw_renderer_set_scale(requested);
        EXPECT_EQ(sw_renderer_scale(), 1);
        EXPECT_EQ(sw_state.scaled, nullptr);
    }
    px(0, 0) = 0x7FFF;
    sw_renderer_set_scale(9);
    EXPECT_EQ(sw_renderer_scale(), 4);
    EXPECT_EQ(sw_state.scaled_width, 4096);
    EXPECT_EQ(sw_state.scaled_height, 2048);
    std::vector<uint32_t> out(16);
    EXPECT_EQ(sw_render_display_hires(out.data(), 16, 0, 0, 1, 1), 16);
    EXPECT_EQ(out[0], 0xFF000000u);
}

TEST_F(State, FaithfulAuthorityHoldsTheFilterAndDisarms) {
    sw_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    sw_set_faithful_authority(1);
    EXPECT_EQ(sw_state.precise_armed, 0);
    sw_set_texture_filter(1);
    EXPECT_EQ(sw_texture_filter(), 0);
    sw_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(sw_state.perspective_armed, 0);
    EXPECT_EQ(sw_perspective_triangle_count(), 1u);
    sw_set_faithful_authority(0);
    EXPECT_EQ(sw_faithful_authority(), 0);
    EXPECT_EQ(sw_texture_filter(), 1);
}

TEST_F(State, PerspectiveNeedsThreePositiveWeights) {
    sw_set_perspective_triangle(1, 0.0f, 1.0f, 1.0f);
    sw_set_perspective_triangle(1, 1.0f, __builtin_nanf(""), 1.0f);
    sw_set_perspective_triangle(0, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(sw_state.perspective_armed, 0);
    EXPECT_EQ(sw_perspective_triangle_count(), 0u);
}

TEST_F(State, InitResetsDrawingStateOnly) {
    sw_renderer_set_scale(2);
    sw_set_draw_area(5, 5, 6, 6);
    sw_set_mask_bits(1, 1);
    sw_set_semi_transparency(1, 7);
    EXPECT_EQ(sw_state.semi_mode, 3);
    sw_set_color_modulation(8, 8, 8, 1);
    sw_set_texture_window(0xFFFFF);
    sw_renderer_init(vram.data());
    int x1, y1, x2, y2;
    sw_get_draw_area(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x2, 1023);
    EXPECT_EQ(y2, 511);
    EXPECT_EQ(sw_state.check_mask | sw_state.set_mask | sw_state.semi | sw_state.raw_texture, 0);
    EXPECT_EQ(sw_state.mod_r, 128);
    EXPECT_EQ(sw_state.tw_mask_x, 0);
    EXPECT_EQ(sw_renderer_scale(), 2);
}

}  // namespace

}  // namespace software_vram_test
