// Textured rectangles repeated across the widened screen, drawn through GP0 by the software
// renderer: a tiled strip in expanded view, repeat-rect tiles and feedback spans in the native-wide
// margins, and the single rectangle every untagged, stale or changed packet keeps.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/software/sw_backend.h"
#include "gpu/software/sw_internal.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/views/ws_view.h"
#include "widescreen_software_fixture.h"

namespace widescreen_rect_copies_test {

namespace {

// The tile's texels: column u of every row holds 1 + u (never 0, which is transparent).
constexpr int kTileW = 64, kTileH = 8;
uint16_t texel(int u) { return uint16_t(1 + u); }

// GP0(65h): a raw, opaque textured rectangle with its texture at (u, v) of the page.
std::vector<uint32_t> tile(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t u = 0, uint32_t v = 0) {
    return {0x65000000u, uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF), v << 8 | u, uint32_t(h) << 16 | uint32_t(w)};
}

class RectCopies : public wsgpu::WsSoftwareTest {
protected:
    // The draw area [left, right] x [0, 239] with the draw offset at its left edge.
    static void draw_area(int32_t left, int32_t right) {
        send(0xFFFFFFFFu, {0xE3000000u | uint32_t(left), 0xE4000000u | 239u << 10 | uint32_t(right),
                           0xE5000000u | uint32_t(left)});
    }
    // The tile's texels at VRAM (512, 256) and a 15-bit texture page there.
    static void tile_texture() {
        std::vector<uint32_t> words = {0xA0000000u, 256u << 16 | 512u, uint32_t(kTileH) << 16 | kTileW};
        for (int i = 0; i < kTileW * kTileH; i += 2)
            words.push_back(uint32_t(texel((i + 1) % kTileW)) << 16 | texel(i % kTileW));
        send(0xFFFFFFFFu, words);
        send(0xFFFFFFFFu, {0xE1000000u | 8u | 1u << 4 | 2u << 7});
    }
    // Sends words from a guest address (all ones: not from memory).
    static void send(uint32_t source, const std::vector<uint32_t>& words) {
        gpu_set_gp0_source(source);
        for (uint32_t w : words) gpu_write_gp0(w);
        gpu_set_gp0_source(0xFFFFFFFFu);
    }
    void node(uint32_t header, const std::vector<uint32_t>& words) {
        poke_word(header, uint32_t(words.size()) << 24 | 0xFFFFFF);
        for (size_t i = 0; i < words.size(); i++) poke_word(header + 4 + 4 * uint32_t(i), words[i]);
    }
    static uint16_t wide_pixel(int x, int y) {
        return sw_state.wide_selected[size_t(y) * size_t(sw_state.scale * sw_state.wide_width) + size_t(x)];
    }
    static uint16_t vram_pixel(int x, int y) { return gpu_get_vram_ptr()[y * 1024 + x]; }
};

// Native wide at 16:9 beside a 320-pixel display: 53 margin columns per side, so wide column c
// shows VRAM column c - 53. A tile repeated by its step fills both margins with clipped copies
// and never draws over the 4:3 picture beside itself.
TEST_F(RectCopies, RepeatRectTilesFillTheMarginsAroundTheFourByThreePicture) {
    struct Check {
        int column, texel;  // texel -1: nothing drawn there
    };
    struct Case {
        const char* name;
        int32_t x, step;
        std::vector<Check> checks;
    } cases[] = {
        {"aligned tile", 0, 64,
         {{0, 11}, {52, 63}, {53, 0}, {116, 63}, {117, -1}, {372, -1}, {373, 0}, {425, 52}}},
        // The copy at -54 is clipped at the picture's left edge; the one at 266 starts the right
        // margin 54 texels in, and the next one at 330 starts at texel 0.
        {"offset tile", 10, 64, {{0, 1}, {52, 53}, {53, -1}, {62, -1}, {63, 0}, {373, 54}, {382, 63}, {383, 0}}},
        // Copies at -100 and 300 reach only parts of the margins.
        {"step wider than the tile", 0, 100,
         {{0, 47}, {16, 63}, {17, -1}, {52, -1}, {373, 20}, {416, 63}, {417, -1}}},
    };
    wide(2);
    draw_area(0, 319);
    ASSERT_NE(sw_state.wide_selected, nullptr);
    ASSERT_EQ(sw_state.wide_margin, 53);
    tile_texture();
    uint32_t header = 0x8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gr_wide_clear(0, 0, 512, 0);
        node(header, tile(c.x, 100, kTileW, kTileH));
        ASSERT_EQ(gpu_ws_tag_repeat_rect(header, c.step), 1);
        send(header + 4, tile(c.x, 100, kTileW, kTileH));
        for (const Check& k : c.checks)
            EXPECT_EQ(wide_pixel(k.column, 100), k.texel < 0 ? 0 : texel(k.texel)) << "wide column " << k.column;
        EXPECT_EQ(wide_pixel(0, 99), 0) << "the copies keep the tile's rows";
        header += 0x100;
    }
}

// Only a current tag of the very packet repeats it; a step that needs more than 128 copies draws none.
TEST_F(RectCopies, UntaggedStaleChangedAndOverlongRepeatsDrawOnlyTheTile) {
    struct Case {
        const char* name;
        int32_t step;  // 0: not tagged
        uint64_t frames_later;
        uint32_t sent_v;  // texel row of the sent packet (the tag was made with row 0)
    } cases[] = {
        {"untagged", 0, 0, 0},
        {"three frames old", 64, 3, 0},
        {"words changed since tagging", 64, 0, 1},
        {"step of one pixel", 1, 0, 0},
    };
    wide(2);
    draw_area(0, 319);
    ASSERT_NE(sw_state.wide_selected, nullptr);
    tile_texture();
    uint32_t header = 0x8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gr_wide_clear(0, 0, 512, 0);
        node(header, tile(0, 100, kTileW, kTileH));
        if (c.step) { ASSERT_EQ(gpu_ws_tag_repeat_rect(header, c.step), 1); }
        advance(c.frames_later);
        send(header + 4, tile(0, 100, kTileW, kTileH, 0, c.sent_v));
        EXPECT_EQ(wide_pixel(53, 100), texel(0)) << "the tile itself";
        for (int column : {0, 52, 117, 373, 425}) EXPECT_EQ(wide_pixel(column, 100), 0) << "wide column " << column;
        header += 0x100;
    }
}

// A feedback rectangle samples the other display buffer (a 15-bit page at VRAM x 320) across the
// whole picture of buffer 0; the margins of buffer 0's wide picture receive that buffer's margins.
TEST_F(RectCopies, FeedbackSpansCopyTheSourceBuffersMarginsIntoTheDrawnBuffer) {
    constexpr uint16_t kLeft = 0x001F, kRight = 0x03E0;  // red, green
    struct Case {
        const char* name;
        int tag;         // the tagging's answer; -1: not tagged
        uint32_t depth;  // texture page colour depth: 2 is 15-bit
        uint32_t v;      // first texel row
        uint16_t left, right;
    } cases[] = {
        {"tagged", 1, 2, 0, kLeft | 0x8000, kRight | 0x8000},
        {"untagged", -1, 2, 0, 0, 0},
        {"8-bit page", 1, 1, 0, 0, 0},
        {"rows past the texture page", 0, 2, 32, 0, 0},
    };
    wide(2);
    wsgpu::show_display(wsgpu::k320, 320);  // buffers at 0 and 320 are native-wide targets
    uint32_t header = 0x9000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous picture in buffer 320, with its own margins.
        draw_area(320, 639);
        gr_wide_clear(320, 0, 512, 0);
        send(0xFFFFFFFFu, {0x60000000u | 0x0000FF, 0u << 16 | (uint32_t(-53) & 0xFFFF), 240u << 16 | 53u});
        send(0xFFFFFFFFu, {0x60000000u | 0x00FF00, 0u << 16 | 320u, 240u << 16 | 53u});
        // Buffer 0 draws it back over its whole picture.
        draw_area(0, 319);
        ASSERT_NE(sw_state.wide_selected, nullptr);
        gr_wide_clear(0, 0, 512, 0);
        send(0xFFFFFFFFu, {0xE1000000u | 5u | c.depth << 7});
        const std::vector<uint32_t> feedback = tile(0, 0, 320, 240, 0, c.v);
        node(header, feedback);
        if (c.tag >= 0) { ASSERT_EQ(gpu_ws_tag_feedback_rect(header), c.tag); }
        send(header + 4, feedback);
        for (int y : {0, 120, 239}) {
            EXPECT_EQ(wide_pixel(0, y), c.left) << "row " << y;
            EXPECT_EQ(wide_pixel(52, y), c.left) << "row " << y;
            EXPECT_EQ(wide_pixel(373, y), c.right) << "row " << y;
            EXPECT_EQ(wide_pixel(425, y), c.right) << "row " << y;
        }
        header += 0x100;
    }
}

// Expanded view at 16:9 (squeeze 3/4): a 64-texel tile at x = 128 tagged as a tiled strip about the
// centre, copies 48 wide every 48 pixels, is drawn as seven copies across the 320-pixel display,
// one of them at the tile's squeezed place (160 + (-2 - 96) / 4 = 136).
TEST_F(RectCopies, TiledStripCoversTheDisplayWithSqueezedCopies) {
    wide(1);
    wide_frames();
    draw_area(0, 319);
    tile_texture();
    node(0x8000, tile(128, 200, kTileW, kTileH));
    ASSERT_EQ(gpu_ws_tag_tiled_strip(0x8000, 160, 48, 48), 1);
    send(0x8004, tile(128, 200, kTileW, kTileH));
    for (int start : {-8, 40, 88, 136, 184, 232, 280}) {
        SCOPED_TRACE(start);
        if (start >= 0) { EXPECT_EQ(vram_pixel(start, 200), texel(0)) << "each copy starts with the tile's first texel"; }
        for (int j = 0; j < 48; j++)
            if (start + j >= 0 && start + j < 320) { ASSERT_EQ(vram_pixel(start + j, 200), vram_pixel(136 + j, 200)) << j; }
    }
    EXPECT_NE(vram_pixel(0, 200), 0) << "the copies reach both edges of the display";
    EXPECT_NE(vram_pixel(319, 200), 0);
    EXPECT_NE(vram_pixel(135, 200), texel(0)) << "the copy before ends with a later texel";
    EXPECT_EQ(vram_pixel(136, 199), 0) << "the copies keep the tile's rows";
}

// An untagged tile stays one unsqueezed rectangle; a strip that needs more than 128 copies, or
// whose copies all miss the display, is drawn once, squeezed about its anchor like any screen tag.
TEST_F(RectCopies, UntaggedOverlongOrMissingStripsDrawTheRectangleOnce) {
    struct Case {
        const char* name;
        bool tagged;
        int32_t x, step, copy_w;
        int first, last;  // lit columns of row 200
        bool starts_with_tile;  // the first lit column shows the tile's first texel
    } cases[] = {
        {"untagged", false, 128, 0, 0, 128, 191, true},
        {"copies 1 pixel wide every pixel", true, 128, 1, 1, 136, 183, true},
        // Squeezed to [-40, 8): the copy at -40 ends before the display, the next is past it.
        {"copies 8 wide every 1000 pixels", true, -107, 1000, 8, 0, 7, false},
    };
    wide(1);
    wide_frames();
    draw_area(0, 319);
    tile_texture();
    uint32_t header = 0x8000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(0xFFFFFFFFu, {0x02000000u, 0u, 240u << 16 | 320u});  // clear the picture
        node(header, tile(c.x, 200, kTileW, kTileH));
        if (c.tagged) { ASSERT_EQ(gpu_ws_tag_tiled_strip(header, 160, c.step, c.copy_w), 1); }
        send(header + 4, tile(c.x, 200, kTileW, kTileH));
        if (c.first > 0) { EXPECT_EQ(vram_pixel(c.first - 1, 200), 0); }
        if (c.starts_with_tile) { EXPECT_EQ(vram_pixel(c.first, 200), texel(0)); }
        EXPECT_NE(vram_pixel(c.first, 200), 0);
        EXPECT_NE(vram_pixel(c.last, 200), 0);
        EXPECT_EQ(vram_pixel(c.last + 1, 200), 0);
        if (c.first > 0) { EXPECT_EQ(vram_pixel(0, 200), 0); }
        header += 0x100;
    }
}

}  // namespace

}  // namespace widescreen_rect_copies_test
