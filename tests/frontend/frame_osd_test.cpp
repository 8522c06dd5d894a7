// On-screen messages and volume: wrapping, images, expiry with an injected tick, the volume bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frame_loop/host_menus/font8x8.h"
#include "frontend/frame_loop/host_menus/host_osd.h"

namespace frame_osd_test {

namespace {

uint32_t g_tick = 0;
uint32_t scripted_tick() { return g_tick; }

class FrameOsd : public testing::Test {
protected:
    void SetUp() override {
        g_tick = 1000;
        host_osd_reset();
        host_osd_set_overlays(nullptr);
        host_osd_set_tick_source(scripted_tick);
    }
    void TearDown() override {
        host_osd_reset();
        host_osd_set_tick_source(nullptr);
    }
};

struct Image {
    const uint32_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    uint64_t hash() const {
        uint64_t x = 0xCBF29CE484222325ull;
        for (int i = 0; i < w * h; ++i) x = (x ^ pixels[i]) * 0x100000001B3ull;
        return x;
    }
    uint32_t at(int x, int y) const { return pixels[y * w + x]; }
};

Image text_image() {
    Image image;
    EXPECT_EQ(host_osd_image(&image.pixels, &image.w, &image.h), 1);
    return image;
}

// The 16 x 16 cell of column c on the line at y0, as a 256-pixel picture.
std::string cell(const Image& image, int c, int y0) {
    std::string out;
    for (int y = y0; y < y0 + 16; ++y) {
        for (int x = 4 + 16 * c; x < 20 + 16 * c; ++x) out += image.at(x, y) == 0xFFFFFFFFu ? '#' : '.';
    }
    return out;
}

// The cell of one character drawn alone.
std::string cell_of(char ch) {
    const char text[2] = {ch, 0};
    host_osd_push(text, 1000);
    return cell(text_image(), 0, 4);
}

TEST_F(FrameOsd, WrapCasesGiveTheirSizesAndGoldenPictures) {
    struct Case {
        const char* text;
        int w, h;
        uint64_t hash;
    };
    const Case cases[] = {
        {"Hi", 40, 24, 0x2674B1F38DC8BFA1ull},
        {"12345678901234567890123456789012345678", 616, 24, 0x067FAB8236DA1A75ull},
        {"one two three four five six seven eight nine", 536, 44, 0xA1F158689D01C729ull},
        {"Save failed: the disk is full and the state could not be written", 584, 64, 0xAF76188B671A6081ull},
        {"Save failed: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb cccccccccccccc dddd",
         616, 64, 0x9EA0A83BFF1ABBC5ull},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefgh", 616, 44, 0x2DA634FF7F7410E9ull},
    };
    for (const Case& c : cases) {
        host_osd_push(c.text, 1000);
        const Image image = text_image();
        EXPECT_EQ(image.w, c.w) << c.text;
        EXPECT_EQ(image.h, c.h) << c.text;
        EXPECT_EQ(image.hash(), c.hash) << c.text;
    }
}

TEST_F(FrameOsd, GlyphsAreDrawnAtTwiceTheirSizeFromBitZeroLeftmost) {
    host_osd_push("!", 1000);
    const Image image = text_image();
    // "!" has rows 0x18 and 0x3C: bits 3-4, then 2-5, each bit a 2 x 2 block from x = 4.
    const uint32_t ink = 0xFFFFFFFFu, paper = 0xFF202020u;
    const uint32_t row0[] = {paper, paper, ink, ink, ink, ink, paper, paper};  // x = 8..15 at y = 4, 5
    const uint32_t row1[] = {paper, paper, ink, ink, ink, ink, ink, ink};     // x = 6..13 at y = 6, 7
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(image.at(8 + i, 4), row0[i]) << i;
        EXPECT_EQ(image.at(8 + i, 5), row0[i]) << i;
        EXPECT_EQ(image.at(6 + i, 6), row1[i]) << i;
        EXPECT_EQ(image.at(6 + i, 7), row1[i]) << i;
    }
    EXPECT_EQ(image.at(0, 0), 0xFF202020u);
}

TEST_F(FrameOsd, LineFeedsAndBytesOutsideTheFontShowAsQuestionMarks) {
    const std::string question = cell_of('?');
    host_osd_push("a\nb\xE9", 1000);
    const Image image = text_image();
    EXPECT_EQ(cell(image, 1, 4), question);
    EXPECT_EQ(cell(image, 3, 4), question);
    EXPECT_NE(cell(image, 2, 4), question);
}

// The punctuation of the program's own messages: one cell per character, each with its own glyph.
TEST_F(FrameOsd, DashesEllipsisAndArrowsAreDrawnAsThemselves) {
    const std::string question = cell_of('?');
    const std::string hyphen = cell_of('-');
    const std::string apostrophe = cell_of('\'');
    host_osd_push("a\u2014b\u2026c\u2192d\u2019e\u2013", 1000);
    const Image image = text_image();
    EXPECT_EQ(image.w, 16 * 10 + 8) << "ten characters, ten cells";
    std::vector<std::string> seen;
    for (const int c : {1, 3, 5, 9}) {
        const std::string glyph = cell(image, c, 4);
        EXPECT_NE(glyph, question) << c;
        EXPECT_NE(glyph, cell_of(' ')) << c;
        for (const std::string& other : seen) EXPECT_NE(glyph, other) << c;
        seen.push_back(glyph);
    }
    EXPECT_NE(seen[0], hyphen) << "the em dash is wider than the hyphen";
    EXPECT_EQ(cell(image, 7, 4), apostrophe);
    EXPECT_EQ(font8x8_fold_utf8("\xE2\x80"), "?") << "a cut sequence";
    EXPECT_EQ(font8x8_fold_utf8("\xF8\x80\x80x"), "???x");
    EXPECT_EQ(font8x8_fold_utf8("\u00e9"), "?");
}

TEST_F(FrameOsd, LongWordFillsTheLineAndContinuesOnTheNext) {
    const std::string word(60, 'x');
    host_osd_push(word.c_str(), 1000);
    const Image image = text_image();
    EXPECT_EQ(image.w, 616);
    EXPECT_EQ(image.h, 44);
    const std::string x = cell_of('x');
    host_osd_push(word.c_str(), 1000);
    const Image again = text_image();
    EXPECT_EQ(cell(again, 21, 24), x) << "22 characters on line 2";
    EXPECT_NE(cell(again, 22, 24), x);
}

TEST_F(FrameOsd, MessagesExpireWithTheTickAndTheNewestPushWins) {
    host_osd_push("first", 500);
    g_tick += 400;
    host_osd_push("second", 500);
    g_tick += 400;
    EXPECT_STREQ(host_osd_message_text(), "second");
    EXPECT_EQ(host_osd_needs_present(), 1);
    g_tick += 100;  // 500 ms after the second push
    EXPECT_EQ(host_osd_needs_present(), 1) << "one more present to erase it";
    EXPECT_STREQ(host_osd_message_text(), "");
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);
    EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 0);
}

TEST_F(FrameOsd, DefaultDurationEmptyPushesAndTickWrap) {
    for (int duration : {0, -5}) {
        host_osd_push("m", duration);
        g_tick += 1999;
        EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 1) << duration;
        g_tick += 1;
        EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 0) << duration;
    }
    host_osd_push("kept", 1000);
    host_osd_push("", 1000);
    host_osd_push(nullptr, 1000);
    EXPECT_STREQ(host_osd_message_text(), "kept");
    g_tick = 0xFFFFFF00u;
    host_osd_push("wraps", 1000);
    g_tick = 0x100;  // the tick wrapped: 512 ms later
    EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 1);
    g_tick = 0x300;
    EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 0);
}

TEST_F(FrameOsd, StatusShowsWhenNoMessageIsActive) {
    host_osd_set_status("Game 60 FPS  1.00x");
    const Image status = text_image();
    EXPECT_EQ(status.w, 16 * 18 + 8);
    host_osd_push("Hi", 100);
    EXPECT_EQ(text_image().w, 40);
    g_tick += 100;
    EXPECT_EQ(text_image().w, 16 * 18 + 8);
    host_osd_set_status(nullptr);
    EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);
}

TEST_F(FrameOsd, DiagnosticsPanelAndErase) {
    EXPECT_EQ(host_osd_set_diagnostics("cpu 50%", nullptr), 1);
    EXPECT_EQ(host_osd_set_diagnostics("cpu 50%", ""), 0) << "unchanged lines change nothing";
    host_osd_push("Hi", 1000);
    const Image panel = text_image();
    EXPECT_EQ(panel.h, 16 * 2 + 8) << "message and line 1";
    EXPECT_EQ(panel.w, 16 * 7 + 8);
    EXPECT_EQ(host_osd_set_diagnostics(std::string(50, 'z').c_str(), "b"), 1);
    const Image cut = text_image();
    EXPECT_EQ(cut.w, 16 * 37 + 8) << "lines are cut to 37 characters";
    EXPECT_EQ(cut.h, 16 * 3 + 8);
    g_tick += 1000;
    host_osd_set_diagnostics("", "");
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);
}

TEST_F(FrameOsd, VolumeAdjustClampsAndTheBarFillsFromTheBottom) {
    struct Case {
        int start, delta, volume, filled_rows;
    };
    for (const Case c : {Case{95, 10, 100, 232}, Case{50, -200, 0, 0}, Case{45, 5, 50, 116}}) {
        host_volume_set(c.start);
        EXPECT_EQ(host_volume_adjust(c.delta), c.volume);
        Image bar;
        ASSERT_EQ(host_osd_volume_image(&bar.pixels, &bar.w, &bar.h), 1);
        ASSERT_EQ(bar.w, 32);
        ASSERT_EQ(bar.h, 240);
        int rows = 0;
        for (int y = 4; y < 236; ++y) rows += bar.at(16, y) == 0xFFFFFFFFu ? 1 : 0;
        EXPECT_EQ(rows, c.filled_rows) << c.volume;
        if (rows) {
            EXPECT_EQ(bar.at(4, 235), 0xFFFFFFFFu);
        }
        EXPECT_EQ(bar.at(0, 100), 0xFFE0E0E0u);
        EXPECT_EQ(bar.at(31, 239), 0xFFE0E0E0u);
    }
    host_volume_set(500);
    EXPECT_EQ(host_volume_get(), 100);
    g_tick += 2000;
    EXPECT_EQ(host_osd_volume_image(nullptr, nullptr, nullptr), 0);
}

TEST_F(FrameOsd, RecBadge) {
    EXPECT_EQ(host_osd_rec_image(nullptr, nullptr, nullptr), 0);
    host_osd_set_rec(1);
    Image badge;
    ASSERT_EQ(host_osd_rec_image(&badge.pixels, &badge.w, &badge.h), 1);
    EXPECT_EQ(badge.w, 72);
    EXPECT_EQ(badge.h, 16);
    EXPECT_EQ(badge.at(0, 0), 0u);
    EXPECT_EQ(badge.at(4, 0), 0xFFE8262Au);
    EXPECT_EQ(badge.at(0, 5), 0xFFE8262Au);
    EXPECT_EQ(badge.at(1, 2), 0u);
    EXPECT_EQ(badge.at(24, 0), 0xFFE8262Au) << "R row 0 is 0x3F";
    host_osd_set_rec(0);
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done();
    EXPECT_EQ(host_osd_needs_present(), 0);
}

TEST_F(FrameOsd, SdlDrawingScalesWithTheOutputHeight) {
    struct Case {
        int w, h, margin, scale;
    };
    for (const Case c : {Case{1920, 1080, 16, 2}, Case{400, 300, 8, 1}}) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        host_osd_push("Hi", 1000);
        host_volume_adjust(0);
        host_osd_draw_sdl(renderer);
        SDL_RenderPresent(renderer);
        auto px = [&](int x, int y) { return static_cast<uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x]; };
        EXPECT_EQ(px(c.margin, c.margin), 0xFF202020u) << c.h;
        EXPECT_EQ(px(c.margin - 1, c.margin - 1), 0xFF000000u) << c.h;
        EXPECT_EQ(px(c.margin + 40 * c.scale - 1, c.margin), 0xFF202020u) << c.h;
        EXPECT_EQ(px(c.margin + 40 * c.scale, c.margin), 0xFF000000u) << c.h;
        EXPECT_EQ(px(c.w - c.margin - 1, c.h / 2), 0xFFE0E0E0u) << "volume frame at the right edge " << c.h;
        host_osd_reset();
        host_osd_set_tick_source(scripted_tick);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
}

}  // namespace

}  // namespace frame_osd_test
