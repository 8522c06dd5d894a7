// Software rasteriser wide target: where primitives land in the widened picture of a display
// buffer, the view insets, clears, feedback copies, scan-out and the four-buffer limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/software/sw_internal.h"
#include "software_fixture.h"
#include "tests/gpu/fake_widescreen.h"

namespace software_wide_test {

namespace {

// A 320-pixel picture widened to 428 columns: 54 columns on each side of the 4:3 picture.
constexpr int kWide = 428;
constexpr int kMargin = 54;
constexpr uint16_t kRed = 0x001F;

class SoftwareWide : public SoftwareRaster {
protected:
    void SetUp() override {
        SoftwareRaster::SetUp();
        fake_ws_install();
        g_ws_bd_stretch_on = 1;
        g_ws_bd_stretch_pct = 0;
        sw_wide_set_view(0, 0, 0, 0);
        sw_wide_configure(kWide, kMargin);
    }
    void TearDown() override {
        sw_wide_configure(0, 0);
        sw_wide_set_view(0, 0, 0, 0);
        g_ws_bd_stretch_on = 1;
        g_ws_bd_stretch_pct = 0;
        gpu_ws_services_install(nullptr);
        SoftwareRaster::TearDown();
    }

    // A pixel of the selected wide buffer.
    static uint16_t wide(int x, int y) {
        const SwState& s = sw_state;
        return s.wide_selected[static_cast<size_t>(y) * static_cast<size_t>(s.scale * s.wide_width) + x];
    }
    // Columns of one row of the selected wide buffer that hold a non-zero pixel, as [first, last].
    static std::pair<int, int> lit_columns(int y) {
        int first = -1, last = -1;
        for (int x = 0; x < sw_state.scale * sw_state.wide_width; x++) {
            if (wide(x, y) == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }
    // The whole buffer of a key, converted.
    static std::vector<uint32_t> dump(int key) {
        std::vector<uint32_t> out(static_cast<size_t>(kWide) * 512 * sw_state.scale * sw_state.scale);
        EXPECT_GT(sw_wide_dump_full(out.data(), static_cast<int>(out.size()), nullptr, nullptr, key), 0);
        return out;
    }
};

struct Placement {
    const char* name;
    int key;
    void (*draw)(int key);
    int row;
    int first, last;  // lit wide columns of the row
};

TEST_F(SoftwareWide, PrimitivesBeyondThePictureEdgeLandAtTheMarginOffset) {
    // Wide column = x + margin - key.
    const Placement cases[] = {
        {"flat rect left of the picture", 0, [](int k) { sw_draw_flat_rect(k - 20, 10, 10, 2, kRed); }, 11, 34, 43},
        {"flat rect of the second buffer", 320, [](int k) { sw_draw_flat_rect(k - 20, 10, 10, 2, kRed); }, 10, 34, 43},
        {"flat rect right of the picture", 0, [](int k) { sw_draw_flat_rect(k + 330, 40, 20, 1, kRed); }, 40, 384, 403},
        {"line left of the picture", 0, [](int k) { sw_draw_line(k - 5, 30, k - 1, 30, kRed); }, 30, 49, 53},
        {"shaded line", 320, [](int k) { sw_draw_shaded_line(k - 54, 31, kRed, k - 50, 31, kRed); }, 31, 0, 4},
        {"flat triangle", 0, [](int k) { sw_draw_flat_triangle(k - 30, 50, k - 10, 50, k - 30, 70, kRed); }, 50, 24, 43},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.name);
        sw_wide_configure(0, 0);
        sw_wide_configure(kWide, kMargin);
        sw_wide_set_target(c.key);
        ASSERT_NE(sw_state.wide_selected, nullptr);
        c.draw(c.key);
        EXPECT_EQ(lit_columns(c.row), std::make_pair(c.first, c.last));
        EXPECT_EQ(wide(c.first, c.row), kRed);
    }
}

TEST_F(SoftwareWide, SpriteReadsItsTexelsFromVramAndLandsInBothPictures) {
    const uint16_t texels[4] = {0x0001, 0x0002, 0x0003, 0x0004};
    for (int u = 0; u < 4; u++) px(512 + u, 0) = texels[u];
    sw_set_color_modulation(128, 128, 128, 1);
    sw_wide_set_target(0);
    sw_draw_textured_rect(318, 5, 4, 1, 0, 0, 0, 0, 8 | (2 << 7));  // 15-bit page at x 512
    EXPECT_EQ(px(318, 5), 0x0001);
    EXPECT_EQ(px(321, 5), 0x0004);
    for (int j = 0; j < 4; j++) EXPECT_EQ(wide(318 + kMargin + j, 5), texels[j]) << j;
    EXPECT_EQ(lit_columns(5), std::make_pair(372, 375));
}

// The exported tile: 16 x 16 texels into the selected wide buffer only, clipped to the 240 rows
// from its top row, leaving its colour and flags in the state.
TEST_F(SoftwareWide, TileLandsInTheWideBufferOnlyInsideItsRows) {
    EXPECT_EQ(sw_wide_width(), kWide);
    for (int v = 0; v < 16; v++)
        for (int u = 0; u < 16; u++) px(512 + u, v) = 0x0421;
    const uint64_t raw = uint64_t{1} << 32;
    const uint32_t changes = sw_state.change_counter;
    sw_wide_emit_tile(0, 10, 5, 0, 0, 0, 0, 8 | (2 << 7), 0x808080, raw);
    EXPECT_EQ(sw_state.change_counter, changes) << "nothing selected: nothing happens";
    EXPECT_EQ(sw_state.raw_texture, 0);

    sw_wide_set_target(0);
    sw_wide_emit_tile(10, -20, 5, 0, 0, 0, 0, 8 | (2 << 7), 0x10F8F8 | (uint64_t{1} << 32), raw | 2);
    EXPECT_EQ(sw_state.change_counter, changes + 1);
    for (int row = 5; row < 10; row++) EXPECT_EQ(lit_columns(row).first, -1) << "row " << row << " is above the top row";
    for (int row = 10; row < 21; row++) EXPECT_EQ(lit_columns(row), std::make_pair(34, 49)) << row;
    EXPECT_EQ(lit_columns(21).first, -1);
    EXPECT_EQ(wide(34, 10), 0x0421);
    EXPECT_EQ(px(10, 10), 0) << "VRAM is not drawn";
    EXPECT_EQ(sw_state.mod_r, 0xF8);
    EXPECT_EQ(sw_state.mod_g, 0xF8);
    EXPECT_EQ(sw_state.mod_b, 0x10);
    EXPECT_EQ(sw_state.raw_texture, 1);
    EXPECT_EQ(sw_state.semi, 1);
    EXPECT_EQ(sw_state.semi_mode, 2);
}

TEST_F(SoftwareWide, NothingIsDrawnWideWithoutASelectedBuffer) {
    sw_wide_set_target(0);
    sw_wide_disable_target();
    sw_draw_flat_rect(10, 10, 4, 4, kRed);
    EXPECT_EQ(px(10, 10), kRed);
    sw_wide_set_target(0);
    EXPECT_EQ(lit_columns(10).first, -1) << "the buffer kept its contents and got nothing";
}

TEST_F(SoftwareWide, ViewInsetsStopDrawingAndTheOffsetShifts) {
    struct Case {
        int offset, left, right;
        int first, last;
    } cases[] = {
        {0, 0, 0, 0, 427},      // the whole wide row
        {0, 60, 60, 60, 367},   // insets: columns 60 .. 428 - 60 - 1
        {0, 0, 428, -1, -1},    // right inset covering everything
        {8, 0, 0, 0, 427},      // a full-picture rectangle ignores the offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset * 1000 + c.left);
        sw_wide_configure(0, 0);
        sw_wide_configure(kWide, kMargin);
        sw_wide_set_view(1, c.offset, c.left, c.right);
        sw_wide_set_target(0);
        sw_draw_flat_rect(0, 20, 320, 1, kRed);  // spans the 4:3 picture
        EXPECT_EQ(lit_columns(20), std::make_pair(c.first, c.last));
    }
    sw_wide_set_view(1, 8, 60, 60);
    sw_draw_flat_rect(0, 21, 4, 1, kRed);
    EXPECT_EQ(lit_columns(21), std::make_pair(62, 65)) << "offset moves a narrow rectangle";
    sw_draw_line(-54, 22, 373, 22, kRed);
    EXPECT_EQ(lit_columns(22), std::make_pair(60, 367)) << "line points stop at the insets";
    sw_draw_flat_triangle(-54, 30, 380, 30, -54, 40, kRed);
    EXPECT_EQ(lit_columns(31).first, 60);
    sw_wide_set_view(0, 8, 60, 60);
    sw_draw_flat_rect(0, 23, 4, 1, kRed);
    EXPECT_EQ(lit_columns(23), std::make_pair(54, 57)) << "a disabled view resets offset and insets";
}

TEST_F(SoftwareWide, BackdropStretchWidensAboutThePictureCentre) {
    struct Case {
        int on, pct, backdrop;
        int x, w;
        int first, last;
    } cases[] = {
        {1, 0, 1, 0, 10, 0, 12},       // S = 428 / 320: edges 0 -> -54, 10 -> -41
        {1, 200, 1, 150, 10, 194, 213},  // S = 2: edges 150 -> 140, 160 -> 160
        {0, 200, 1, 150, 10, 204, 213},  // switch off
        {1, 200, 0, 150, 10, 204, 213},  // not a backdrop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 10 + c.on + 2 * c.backdrop);
        sw_wide_configure(0, 0);
        sw_wide_configure(kWide, kMargin);
        g_ws_bd_stretch_on = c.on;
        g_ws_bd_stretch_pct = c.pct;
        fake_ws().in_backdrop = c.backdrop;
        sw_wide_set_target(0);
        sw_draw_flat_rect(c.x, 60, c.w, 1, kRed);
        EXPECT_EQ(lit_columns(60), std::make_pair(c.first, c.last));
        EXPECT_EQ(px(c.x, 60), kRed) << "VRAM is never stretched";
    }
}

TEST_F(SoftwareWide, PreciseTriangleUsesItsSubpixelVerticesInTheWidePicture) {
    sw_wide_set_target(320);
    // Integer vertices far away; the armed 16.16 vertices give x 300.5 -> 301 etc. (key 320).
    sw_set_precise_triangle(1, (300 << 16) + 0x8000, 100 << 16, 320 << 16, 100 << 16, (300 << 16) + 0x8000,
                            110 << 16);
    sw_draw_flat_triangle(900, 0, 910, 0, 900, 10, kRed);
    EXPECT_EQ(lit_columns(100).first, 301 + kMargin - 320);
    EXPECT_EQ(lit_columns(0).first, -1);
    EXPECT_EQ(px(900, 1), kRed);
}

TEST_F(SoftwareWide, ClearsFillTheBandAndMarginClearsOnlyTheSides) {
    sw_wide_set_target(0);
    sw_draw_flat_rect(-54, 0, 428, 512, 0x7FFF);
    sw_wide_clear(0, 100, 2, kRed);
    EXPECT_EQ(lit_columns(100), std::make_pair(0, 427));
    EXPECT_EQ(wide(0, 100), kRed);
    EXPECT_EQ(wide(427, 101), kRed);
    EXPECT_EQ(wide(0, 99), 0x7FFF);
    EXPECT_EQ(wide(0, 102), 0x7FFF);

    sw_wide_clear(0, 500, 100, kRed);  // rows past 511 are dropped
    EXPECT_EQ(wide(200, 511), kRed);
    sw_wide_clear(0, -3, 4, kRed);  // rows above 0 too
    EXPECT_EQ(wide(200, 0), kRed);
    EXPECT_EQ(wide(200, 1), 0x7FFF);

    sw_wide_clear_margins(0, 200, 1, 0, 1);
    EXPECT_EQ(lit_columns(200), std::make_pair(54, 427)) << "left margin only";
    sw_wide_clear_margins(0, 201, 1, 0, 3);
    EXPECT_EQ(lit_columns(201), std::make_pair(54, 373));
    EXPECT_EQ(wide(374, 200), 0x7FFF);
    for (const int margin : {0, 214, 300}) {
        sw_wide_configure(kWide, margin);  // same width: buffers and contents stay
        sw_wide_clear_margins(0, 300, 1, 0, 3);
        EXPECT_EQ(lit_columns(300), std::make_pair(0, 427)) << margin;
    }
}

TEST_F(SoftwareWide, ClearOfAnUnknownKeyMakesItsBuffer) {
    sw_wide_clear(640, 0, 1, kRed);
    std::vector<uint32_t> row(kWide);
    ASSERT_EQ(sw_render_wide_display(row.data(), kWide * 4, 640, 0, 1), kWide);
    EXPECT_EQ(row[0], 0xFFFF0000u);
}

TEST_F(SoftwareWide, ScanOutConvertsTheBufferAndRepeatsTheEdgeRows) {
    sw_wide_set_target(0);
    sw_wide_clear(0, 511, 1, 0x7C00);  // blue
    sw_draw_flat_rect(-54, 500, 1, 1, kRed);
    const int pitch = (kWide + 2) * 4;  // two spare pixels a row stay untouched
    std::vector<uint32_t> out(static_cast<size_t>(kWide + 2) * 20, 0x12345678u);
    EXPECT_EQ(sw_render_wide_display(out.data(), pitch, 0, 500, 20), kWide * 20);
    auto at = [&](int x, int y) { return out[static_cast<size_t>(y) * (kWide + 2) + x]; };
    EXPECT_EQ(at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(1, 0), 0xFF000000u);
    EXPECT_EQ(at(0, 11), 0xFF0000FFu) << "row 511";
    for (int y = 12; y < 20; y++) EXPECT_EQ(at(427, y), 0xFF0000FFu) << "row 511 repeated at " << y;
    EXPECT_EQ(at(428, 5), 0x12345678u);

    EXPECT_EQ(sw_render_wide_display(out.data(), pitch, 320, 0, 1), 0) << "no buffer for the key";
    EXPECT_EQ(sw_render_wide_display(out.data(), pitch, 0, 0, 0), 0);
    sw_wide_configure(0, 0);
    EXPECT_EQ(sw_render_wide_display(out.data(), pitch, 0, 0, 1), 0);
}

TEST_F(SoftwareWide, DumpNeedsRoomForTheWholeBuffer) {
    sw_wide_set_target(0);
    sw_wide_clear(0, 0, 512, kRed);
    std::vector<uint32_t> out(static_cast<size_t>(kWide) * 512, 7u);
    int w = 0, h = 0;
    EXPECT_EQ(sw_wide_dump_full(out.data(), static_cast<int>(out.size()) - 1, &w, &h, 0), 0);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(sw_wide_dump_full(out.data(), static_cast<int>(out.size()), &w, &h, 0), kWide * 512);
    EXPECT_EQ(w, kWide);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(out.back(), 0xFFFF0000u);
    EXPECT_EQ(sw_wide_dump_full(out.data(), static_cast<int>(out.size()), nullptr, nullptr, 320), 0)
        << "scan-out and dump never make a buffer";
}

TEST_F(SoftwareWide, FourBuffersAtMostAndAFifthKeySelectsNothing) {
    const int keys[4] = {0, 320, 640, 960};
    for (int i = 0; i < 4; i++) {
        sw_wide_set_target(keys[i]);
        ASSERT_NE(sw_state.wide_selected, nullptr);
        sw_draw_flat_rect(keys[i] + i, 0, 1, 1, kRed);  // one marker per buffer at column 54 + i
    }
    sw_wide_set_target(100);
    EXPECT_EQ(sw_state.wide_selected, nullptr);
    sw_draw_flat_rect(100, 3, 1, 1, kRed);
    EXPECT_EQ(px(100, 3), kRed) << "VRAM is still drawn";
    sw_wide_clear(100, 0, 1, kRed);  // no buffer: nothing
    for (int i = 0; i < 4; i++) {
        sw_wide_set_target(keys[i]);
        EXPECT_EQ(lit_columns(0), std::make_pair(kMargin + i, kMargin + i)) << keys[i];
        EXPECT_EQ(lit_columns(3).first, -1);
    }
}

TEST_F(SoftwareWide, WidthAndScaleChangesFreeTheBuffers) {
    sw_wide_set_target(0);
    sw_draw_flat_rect(0, 0, 1, 1, kRed);
    sw_wide_configure(kWide, 10);  // same width: kept, the selection too
    ASSERT_NE(sw_state.wide_selected, nullptr);
    EXPECT_EQ(wide(kMargin, 0), kRed);
    sw_draw_flat_rect(0, 1, 1, 1, kRed);
    EXPECT_EQ(wide(10, 1), kRed) << "the new margin maps primitives";

    std::vector<uint32_t> out(1024);
    sw_wide_configure(400, 10);
    EXPECT_EQ(sw_state.wide_selected, nullptr);
    EXPECT_EQ(sw_render_wide_display(out.data(), 4096, 0, 0, 1), 0);
    sw_wide_set_target(0);
    EXPECT_EQ(lit_columns(0).first, -1) << "a new width starts black";

    sw_renderer_set_scale(2);
    EXPECT_EQ(sw_state.wide_selected, nullptr);
    EXPECT_EQ(sw_render_wide_display(out.data(), 4096, 0, 0, 1), 0);
    EXPECT_EQ(sw_state.wide_width, 400) << "the width stays configured";

    sw_wide_configure(0, 10);
    sw_wide_set_target(0);
    EXPECT_EQ(sw_state.wide_selected, nullptr);
    EXPECT_EQ(sw_state.wide_margin, 0);
}

TEST_F(SoftwareWide, ScaleTwoDoublesEveryWideCoordinate) {
    sw_renderer_set_scale(2);
    sw_wide_configure(0, 0);
    sw_wide_configure(kWide, kMargin);
    sw_wide_set_view(1, 0, 30, 0);
    sw_wide_set_target(0);
    sw_draw_flat_rect(-20, 10, 10, 2, kRed);
    EXPECT_EQ(lit_columns(20), std::make_pair(68, 87));
    EXPECT_EQ(lit_columns(23), std::make_pair(68, 87));
    EXPECT_EQ(lit_columns(24).first, -1);
    sw_draw_line(-1, 30, -1, 30, kRed);
    EXPECT_EQ(lit_columns(60), std::make_pair(106, 107));
    EXPECT_EQ(lit_columns(61), std::make_pair(106, 107));
    sw_draw_flat_rect(-54, 40, 1, 1, kRed);
    EXPECT_EQ(lit_columns(80).first, -1) << "a left inset of 30 is 60 wide columns";

    std::vector<uint32_t> out(static_cast<size_t>(2 * kWide) * 4);
    EXPECT_EQ(sw_render_wide_display(out.data(), 2 * kWide * 4, 0, 10, 2), 2 * kWide * 4);
    EXPECT_EQ(out[68], 0xFFFF0000u);
    EXPECT_EQ(out[3 * 2 * kWide + 87], 0xFFFF0000u);
    EXPECT_EQ(out[67], 0xFF000000u);
    int w = 0, h = 0;
    std::vector<uint32_t> full(static_cast<size_t>(2 * kWide) * 1024);
    EXPECT_EQ(sw_wide_dump_full(full.data(), static_cast<int>(full.size()), &w, &h, 0), 2 * kWide * 1024);
    EXPECT_EQ(w, 2 * kWide);
    EXPECT_EQ(h, 1024);
}

TEST_F(SoftwareWide, FeedbackCopiesAnotherBufferAsASprite) {
    sw_wide_clear(0, 0, 512, kRed);  // the previous frame: all red
    sw_wide_set_target(320);
    sw_wide_clear(320, 7, 1, 0x0400);  // blue 1 under the copy
    sw_set_semi_transparency(0, 2);

    // Opaque copy of source (0, 5)-(1, 5) to (330, 7): wide columns 64, 65.
    sw_wide_feedback_rect(0, 0, 5, 330, 7, 2, 1, 128, 128, 128, 1, -1);
    EXPECT_EQ(lit_columns(7), std::make_pair(0, 427));
    EXPECT_EQ(wide(64, 7), kRed | 0x8000);
    EXPECT_EQ(wide(65, 7), kRed | 0x8000);
    EXPECT_EQ(wide(66, 7), 0x0400);

    // Additive copy onto blue: both channels kept.
    sw_wide_feedback_rect(0, 0, 5, 333, 7, 1, 1, 128, 128, 128, 1, 1);
    EXPECT_EQ(wide(67, 7), 0x041F | 0x8000);
    // Modulated at half brightness: red 31 -> 15.
    sw_wide_feedback_rect(0, 0, 5, 334, 7, 1, 1, 64, 128, 128, 0, -1);
    EXPECT_EQ(wide(68, 7), 15 | 0x8000);
    EXPECT_EQ(sw_state.semi, 0) << "the state's blending is restored";
    EXPECT_EQ(sw_state.semi_mode, 2);

    const uint16_t before = wide(70, 7);
    sw_wide_feedback_rect(320, 0, 5, 336, 7, 1, 1, 128, 128, 128, 1, -1);  // source is the target
    sw_wide_feedback_rect(640, 0, 5, 336, 7, 1, 1, 128, 128, 128, 1, -1);  // no such source
    sw_wide_feedback_rect(0, 0, 5, 336, 7, 0, 1, 128, 128, 128, 1, -1);    // empty
    EXPECT_EQ(wide(70, 7), before);
    std::vector<uint32_t> out(kWide);
    EXPECT_EQ(sw_render_wide_display(out.data(), kWide * 4, 640, 0, 1), 0) << "the source is never made";
}

TEST_F(SoftwareWide, RepeatedRectangleIsRedrawnWhileAWideBufferIsSelected) {
    uint64_t before[2] = {0, 0}, after[2] = {0, 0};
    sw_flat_rect_repeat_stats(before);
    sw_wide_set_target(0);
    // Partly inside VRAM, so that an unchanged VRAM area would let the third one pass as a repeat.
    for (int i = 0; i < 2; i++) sw_draw_flat_rect(-2, 5, 4, 1, kRed);
    sw_wide_clear(0, 5, 1, 0);
    sw_draw_flat_rect(-2, 5, 4, 1, kRed);
    EXPECT_EQ(lit_columns(5), std::make_pair(52, 55));
    sw_flat_rect_repeat_stats(after);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[0], before[0] + 3);
}

}  // namespace

}  // namespace software_wide_test
