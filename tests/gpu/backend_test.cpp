// Back-end selection, the skip field, optional slots, interlaced fills and replacement-texture notes.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "gpu/gpu_state.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/vram.h"

namespace backend_test {

namespace {

TEST(BackendSelection, UnknownNumbersSelectSoftwareSilently) {
    testing::internal::CaptureStdout();
    gr_set_backend(7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gr_backend(), GR_BACKEND_SOFTWARE);
    EXPECT_EQ(gr_active_table(), &SW_BACKEND);
    EXPECT_STREQ(SW_BACKEND.name, "software");
}

TEST(BackendSelection, VulkanSelectsItsTable) {
    testing::internal::CaptureStdout();
    gr_set_backend(GR_BACKEND_VULKAN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psxzorv: renderer = vulkan (vulkan)\n");
    EXPECT_EQ(gr_backend(), GR_BACKEND_VULKAN);
    EXPECT_EQ(gr_active_table(), &VK_BACKEND);
    gr_set_backend(GR_BACKEND_SOFTWARE);
}

TEST(BackendSelection, OpenGLSelectsItsTable) {
    testing::internal::CaptureStdout();
    gr_set_backend(GR_BACKEND_OPENGL);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psxzorv: renderer = opengl (opengl)\n");
    EXPECT_EQ(gr_backend(), GR_BACKEND_OPENGL);
    EXPECT_EQ(gr_active_table(), &GL_BACKEND);
    gr_set_backend(GR_BACKEND_SOFTWARE);
}

TEST(BackendSkipField, FirstDrawAfterInitSendsItEvenWhenNoRowIsSkipped) {
    gpu_test_reset();
    gr_draw_line(0, 0, 1, 1, 0);
    gr_draw_line(0, 0, 1, 1, 0);
    auto sent = fake_calls_of("set_skip_field");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[0], -1);
    g_gpu.vres = g_gpu.vertical_interlace = 1;
    g_gpu.display_area_y = 1;
    gr_draw_flat_rect(0, 0, 1, 1, 0);
    sent = fake_calls_of("set_skip_field");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].args[0], 1);
    gr_fill_rect(0, 0, 1, 1, 0);
    EXPECT_EQ(fake_calls_of("set_skip_field").size(), 2u) << "fills do not send the skip field";
    gr_install_table(fake_backend_table(), GR_BACKEND_SOFTWARE);
    gr_draw_flat_rect(0, 0, 1, 1, 0);
    EXPECT_EQ(fake_calls_of("set_skip_field").size(), 3u) << "a table change resends it";
}

struct FillCase {
    uint32_t parity_source;  // display_area_y: the skipped parity while lcf is 0
    std::vector<int> rows;
};

class InterlacedFill : public testing::TestWithParam<FillCase> {};

TEST_P(InterlacedFill, OnlyRowsOfTheOtherParityAreFilled) {
    gpu_test_reset();
    g_gpu.vres = g_gpu.vertical_interlace = 1;
    g_gpu.display_area_y = GetParam().parity_source;
    gr_fill_rect(16, 10, 32, 5, 0x7FFF);
    std::vector<int> rows;
    for (const auto& c : fake_calls_of("fill_rect")) {
        EXPECT_EQ(c.args[3], 1);
        rows.push_back(int(c.args[1]));
    }
    EXPECT_EQ(rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Parities, InterlacedFill,
                         testing::Values(FillCase{0, {11, 13}}, FillCase{1, {10, 12, 14}}),
                         [](const auto& info) { return "Parity" + std::to_string(info.param.parity_source); });

TEST(BackendOptionalSlots, EmptySlotsDoNothingAndAnswerZero) {
    // Static: the table stays installed after the test, and later tests must not reach a dead frame.
    static GpuBackend bare;
    bare = fake_backend_copy();
    bare.set_dither = nullptr;
    bare.wide_clear = nullptr;
    bare.render_wide_display = nullptr;
    bare.wide_dump_full = nullptr;
    bare.vram_upload_open = nullptr;
    bare.display_mode_changed = nullptr;
    bare.set_precise_triangle = nullptr;
    gr_install_table(&bare, GR_BACKEND_VULKAN);
    fake_calls().clear();
    gr_set_dither(1);
    gr_wide_clear(0, 0, 1, 0);
    gr_display_mode_changed();
    gr_vram_upload_set_open(5);
    gr_set_precise_triangle(1, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(fake_calls().empty());
    EXPECT_EQ(gr_render_wide_display(nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(gr_wide_dump_full(nullptr, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(gr_wide_supported(), 0);

    fake_backend_install();
    gr_vram_upload_set_open(5);
    EXPECT_EQ(fake_calls_of("vram_upload_open")[0].args[0], 1);
    EXPECT_EQ(gr_render_wide_display(nullptr, 0, 0, 0, 0), 7);
    EXPECT_EQ(gr_wide_supported(), 1);
}

TEST(BackendSourceDrawing, OnlyTheSoftwareRendererDrawsReferenceTriangles) {
    fake_backend_install(GR_BACKEND_OPENGL);
    uint32_t result = 0;
    EXPECT_EQ(gr_draw_source_triangle(nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, &result), 0);
    EXPECT_EQ(gr_draw_source_block(nullptr, &result), 0);
    EXPECT_TRUE(fake_calls().empty());
}

TEST(SoftwareVramTable, TransfersFillsAndCopiesReachTheArray) {
    gpu_test_reset();
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gr_init(gpu_get_vram_ptr());
    gr_fill_rect(1020, 511, 8, 2, 0x1111);
    EXPECT_EQ(gr_vram_read(1023, 511), 0x1111);
    EXPECT_EQ(gr_vram_read(3, 0), 0x1111) << "fills wrap at column 1024 and row 512";
    gr_vram_write(5, 5, 0x2222);
    gr_copy_rect(5, 5, 6, 6, 1, 1);
    EXPECT_EQ(gr_vram_read(6, 6), 0x2222);
    const uint16_t block[2] = {0x3333, 0x4444};
    gr_vram_transfer_in(100, 7, 2, 1, block);
    uint16_t out[2] = {};
    gr_vram_transfer_out(100, 7, 2, 1, out);
    EXPECT_EQ(out[1], 0x4444);
    int l, t, r, b;
    gr_set_draw_area(-5, 600, 2000, 3);
    gr_get_draw_area(&l, &t, &r, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 511);
    EXPECT_EQ(r, 1023);
    EXPECT_EQ(b, 3);
}

// Replacement textures switched on through a scripted service table.
struct HdRecord {
    std::vector<std::vector<int>> invalidations;
    std::vector<std::vector<int>> observed;
    int copies = 0;
};
HdRecord hd;

void hd_invalidate(int x, int y, int w, int h) { hd.invalidations.push_back({x, y, w, h}); }
void hd_observe(uint16_t texpage, int cx, int cy, const int* rect, uint32_t window, int semi) {
    hd.observed.push_back({texpage, cx, cy, rect[0], rect[1], rect[2], rect[3], int(window), semi});
}
void hd_begin_copy(int, int, int, int, int, int) { hd.copies++; }

// Installs the scripted table; the machine reset puts the default back after the test.
void install_active_hd() {
    hd = HdRecord{};
    static GpuHdTextureServices s;
    s = *gpu_hd_texture_services();
    s.active = [] { return 1; };
    s.dump_enabled = [] { return 1; };
    s.invalidate = hd_invalidate;
    s.observe_draw = hd_observe;
    s.begin_copy = hd_begin_copy;
    gpu_hd_texture_services_install(&s);
}

TEST(BackendHdTextures, DrawnBoxIsInvalidatedOnceOffsetAndClippedToTheDrawArea) {
    install_active_hd();
    static GpuBackend table;
    table = fake_backend_copy();
    table.hd_texture_note = nullptr;
    gr_install_table(&table, GR_BACKEND_SOFTWARE);
    gr_set_draw_offset(100, 50);
    gr_set_draw_area(0, 0, 200, 120);
    // Coordinates already include the draw offset: the box is (110, 60)-(129, 69) as drawn.
    gr_draw_flat_rect(110, 60, 20, 10, 0);
    gr_draw_flat_rect(190, 115, 20, 10, 0);
    gr_draw_flat_rect(10, 10, 0, 5, 0);
    ASSERT_EQ(hd.invalidations.size(), 2u);
    EXPECT_EQ(hd.invalidations[0], (std::vector<int>{110, 60, 20, 10}));
    EXPECT_EQ(hd.invalidations[1], (std::vector<int>{190, 115, 11, 6}));
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
}

TEST(BackendHdTextures, RendererNoteTakesPrecedenceOverTheLayer) {
    install_active_hd();
    fake_backend_install();
    gr_set_draw_area(0, 0, 1023, 511);
    gr_draw_line(5, 6, 1, 2, 0);
    gr_copy_rect(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(hd.invalidations.empty());
    EXPECT_EQ(hd.copies, 0);
    std::vector<std::string> notes;
    for (const auto& c : fake_calls_of("hd_texture_note")) notes.push_back(std::to_string(int(c.args[0])));
    EXPECT_EQ(notes, (std::vector<std::string>{"0", "3", "4"}));
    EXPECT_EQ(fake_calls_of("hd_texture_note")[0].args, (std::vector<double>{0, 1, 2, 5, 5, 0, 0}));
}

TEST(BackendHdTextures, TexturedTriangleIsObservedWithTheGradientEdgePulledIn) {
    install_active_hd();
    fake_backend_install();
    gr_draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 16, 16, 16, 0, 0, 0, 0);
    gr_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    gr_draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 16, 16, 16, 0, 0, 0, 0);
    gr_draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 16, 16, 16, 0, 0, 0, 0);
    ASSERT_EQ(hd.observed.size(), 3u);
    EXPECT_EQ(std::vector<int>(hd.observed[0].begin() + 3, hd.observed[0].begin() + 7), (std::vector<int>{0, 0, 15, 0}));
    EXPECT_EQ(std::vector<int>(hd.observed[1].begin() + 3, hd.observed[1].begin() + 7), (std::vector<int>{0, 0, 16, 0}));
    EXPECT_EQ(std::vector<int>(hd.observed[2].begin() + 3, hd.observed[2].begin() + 7), (std::vector<int>{0, 0, 15, 0}))
        << "the perspective flag lasts one triangle";
}

TEST(BackendHdTextures, SpriteTexelRectanglesAndTheOpenGlExemption) {
    install_active_hd();
    fake_backend_install();
    gr_set_texture_window(0x12345);
    gr_set_semi_transparency(1, 2);
    gr_draw_textured_rect(0, 0, 32, 8, 16, 4, 0, 0, 0x1F);
    gr_draw_textured_rect_scaled(0, 0, 16, 16, 20, 0, 10, 16, 0, 0, 0);
    gr_draw_textured_rect(0, 0, 16, 16, 250, 0, 0, 0, 0);
    ASSERT_EQ(hd.observed.size(), 3u);
    EXPECT_EQ(hd.observed[0], (std::vector<int>{0x1F, 0, 0, 16, 4, 47, 11, 0x12345, 1}));
    EXPECT_EQ(std::vector<int>(hd.observed[1].begin() + 3, hd.observed[1].begin() + 7), (std::vector<int>{11, 0, 20, 15}));
    EXPECT_EQ(std::vector<int>(hd.observed[2].begin() + 3, hd.observed[2].begin() + 7), (std::vector<int>{0, 0, 255, 15}))
        << "an axis spanning two 256-texel pages becomes 0..255";
    fake_backend_install(GR_BACKEND_OPENGL);
    gr_draw_textured_rect(0, 0, 32, 8, 16, 4, 0, 0, 0x1F);
    EXPECT_EQ(hd.observed.size(), 3u);
}

TEST(BackendHdTextures, UploadsBracketTheRendererWithOpenAndTrackNotes) {
    install_active_hd();
    fake_backend_install();
    uint16_t px[4] = {1, 2, 3, 4};
    gr_vram_upload_begin(1, 2, 2, 2);
    gr_vram_upload_commit(1, 2, 2, 2, px);
    EXPECT_EQ(fake_ops(), (std::vector<std::string>{"vram_upload_open", "hd_texture_note", "vram_transfer_in",
                                                    "hd_texture_note", "vram_upload_open"}));
    EXPECT_EQ(fake_calls()[1].args[0], 2);
    EXPECT_EQ(fake_calls()[3].args[0], 1);
    EXPECT_EQ(fake_calls()[4].args[0], 0);
}

}  // namespace

}  // namespace backend_test
