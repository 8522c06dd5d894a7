// Launcher fonts: the main font and its merged fonts from the program's folder, the default font
// when the main one is missing or broken, and the flags sheet's checks.
#include <gtest/gtest.h>

#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/emoji/emoji_flags.h"
#include "launcher/window/ui_fonts.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "ttf_fixture.h"

namespace ui_fonts_test {

namespace {

using launcher_fonts_test::make_ttf;
using launcher_fonts_test::put32;
using launcher_fonts_test::table_record;
using testsupport::ScratchDir;

class LauncherFonts : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        std::filesystem::create_directories(dir_.file("assets/fonts"));
    }
    void TearDown() override { ImGui::DestroyContext(); }
    void font(const char* name, const std::vector<uint32_t>& points) {
        ASSERT_TRUE(testsupport::write_bytes(dir_.file(std::string("assets/fonts/") + name), make_ttf(points)));
    }
    void broken(const char* name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(testsupport::write_bytes(dir_.file(std::string("assets/fonts/") + name), bytes));
    }
    ImFont* build(float size = 15.0f, float scale = 1.0f) {
        return launcher_fonts_build(dir_.path().c_str(), size, scale);
    }
    static bool has(ImFont* f, unsigned c) { return f->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr; }
    ScratchDir dir_{"launcher_fonts"};
};

TEST_F(LauncherFonts, MainFontCarriesTheMergedJapaneseAndSymbolGlyphs) {
    font("LatoLatin-Regular.ttf", {'A', 0xE9, 0x2014});
    font("NotoSansJP-Subset.ttf", {0x3042});
    font("NotoSansSymbols2-Regular.ttf", {0x2190, 0x2B50, 0x2800});
    ImFont* main_font = build(15.0f, 2.0f);
    ASSERT_NE(main_font, nullptr);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas->Fonts.Size, 1);
    EXPECT_FLOAT_EQ(main_font->FontSize, 30.0f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 0.5f);
    for (unsigned c : {unsigned{'A'}, 0xE9u, 0x2014u, 0x3042u, 0x2190u, 0x2B50u}) EXPECT_TRUE(has(main_font, c)) << c;
    EXPECT_FALSE(has(main_font, 0x2800));  // outside the symbol ranges
    EXPECT_TRUE(atlas->IsBuilt());
}

TEST_F(LauncherFonts, MissingOrBrokenMainFontFallsBackToTheDefaultFont) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file
    };
    std::vector<uint8_t> truncated = make_ttf({'A'});
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> huge_directory = {0, 1, 0, 0, 0x7F, 0xFF, 0, 0, 0, 0, 0, 0};
    // The font reader would follow each of these out of its table.
    const auto spoiled = [](const char* tag, size_t field, uint32_t value) {
        std::vector<uint8_t> f = make_ttf({'A'});
        put32(f, tag[0] == '\0' ? field : table_record(f, tag) + field, value);
        return f;
    };
    const Case cases[] = {
        {"missing", {}},
        {"empty", {}},
        {"text", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '\n', 0, 0, 0, 0, 0}},
        {"truncated", truncated},
        {"directory past the end", huge_directory},
        {"short head", spoiled("head", 12, 40)},
        {"short cmap", spoiled("cmap", 12, 8)},
        {"cmap subtable past the table", spoiled("cmap", 12, 12)},  // the subtable's offset is 12
        {"table offset near 2^32", spoiled("hmtx", 8, 0xFFFFFFFC)},  // plus 8 wraps to 4
        {"CFF font", spoiled("", 0, 0x4F54544F)},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.file("assets/fonts/LatoLatin-Regular.ttf");
        std::filesystem::remove(path);
        if (std::string(c.name) != "missing") broken("LatoLatin-Regular.ttf", c.bytes);
        font("NotoSansSymbols2-Regular.ttf", {0x2190});
        EXPECT_EQ(build(18.0f), nullptr) << c.name;
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas->Fonts.Size, 1) << c.name;
        ImFont* f = atlas->Fonts[0];
        EXPECT_FLOAT_EQ(f->FontSize, 18.0f) << c.name;
        EXPECT_TRUE(has(f, 'A')) << c.name;        // the default font's own glyphs
        EXPECT_TRUE(has(f, 0x2190)) << c.name;     // the symbols still merged
    }
}

// The alpha pixels of a glyph's box in the built atlas.
std::vector<unsigned char> glyph_pixels(const ImFontAtlas* atlas, const ImFontGlyph* g) {
    std::vector<unsigned char> out;
    const int x0 = int(g->U0 * atlas->TexWidth + 0.5f), x1 = int(g->U1 * atlas->TexWidth + 0.5f);
    const int y0 = int(g->V0 * atlas->TexHeight + 0.5f), y1 = int(g->V1 * atlas->TexHeight + 0.5f);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.push_back(atlas->TexPixelsAlpha8[y * atlas->TexWidth + x]);
    return out;
}

// Without any font file (as the program ships) the built-in font still draws the punctuation of
// the program's texts, each mark its own ink, never the fallback question mark.
TEST_F(LauncherFonts, TheDefaultFontDrawsDashesEllipsisAndArrows) {
    EXPECT_EQ(build(18.0f), nullptr);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* f = atlas->Fonts[0];
    ASSERT_NE(atlas->TexPixelsAlpha8, nullptr);
    std::vector<std::vector<unsigned char>> seen;
    for (const unsigned c : {0x2014u, 0x2013u, 0x2026u, 0x2192u, 0x2190u, 0x2191u, 0x2193u, 0x2019u, 0x201Cu, 0x2022u}) {
        const ImFontGlyph* g = f->FindGlyphNoFallback(ImWchar(c));
        ASSERT_NE(g, nullptr) << std::hex << c;
        EXPECT_GT(g->AdvanceX, 0.0f);
        const std::vector<unsigned char> ink = glyph_pixels(atlas, g);
        EXPECT_NE(std::count(ink.begin(), ink.end(), 0xFF), 0) << std::hex << c;
        for (const auto& other : seen) EXPECT_NE(ink, other) << std::hex << c;
        seen.push_back(ink);
    }
}

TEST_F(LauncherFonts, BrokenMergedFontsAreLeftOut) {
    font("LatoLatin-Regular.ttf", {'A'});
    broken("NotoSansJP-Subset.ttf", {1, 2, 3});
    broken("NotoSansSymbols2-Regular.ttf", {});
    ImFont* main_font = build();
    ASSERT_NE(main_font, nullptr);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    EXPECT_TRUE(has(main_font, 'A'));
    EXPECT_FALSE(has(main_font, 0x2190));
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

TEST_F(LauncherFonts, ANonPositiveScaleCountsAsOne) {
    font("LatoLatin-Regular.ttf", {'A'});
    ImFont* main_font = build(16.0f, 0.0f);
    ASSERT_NE(main_font, nullptr);
    EXPECT_FLOAT_EQ(main_font->FontSize, 16.0f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

// A sheet of w x h pixels, transparent but for one opaque pixel.
std::string sheet(const ScratchDir& dir, const char* name, int w, int h) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
    rgba[3] = 255;
    const std::string path = dir.file(name);
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4), 0);
    return path;
}

class EmojiFlags : public ::testing::Test {
protected:
    void SetUp() override { zorv_emoji_flags_unload(); }
    void TearDown() override { zorv_emoji_flags_unload(); }
    ScratchDir dir_{"emoji_flags"};
};

TEST_F(EmojiFlags, SheetsOf26By26CellsLoadAndRefusedOnesKeepThePrevious) {
    EXPECT_STREQ(zorv_emoji_backend_name(), "none");
    EXPECT_EQ(zorv_emoji_flags_available(), 0);
    EXPECT_EQ(zorv_emoji_flags_load(sheet(dir_, "520x390.png", 520, 390).c_str()), 1);
    EXPECT_EQ(zorv_emoji_flags_available(), 1);
    zorv_emoji_flags_unload();
    EXPECT_EQ(zorv_emoji_flags_available(), 0);
    EXPECT_EQ(zorv_emoji_flags_load(sheet(dir_, "26x26.png", 26, 26).c_str()), 1);

    ASSERT_TRUE(testsupport::write_text(dir_.file("text.png"), "not a picture"));
    // A BMP of a fitting size: only PNG sheets are read.
    const std::vector<unsigned char> rgba(520 * 390 * 4, 255);
    const std::string bmp = dir_.file("sheet.png");
    ASSERT_NE(stbi_write_bmp(bmp.c_str(), 520, 390, 4, rgba.data()), 0);
    // A PNG whose header fits but whose pixels stop early.
    std::vector<uint8_t> cut = testsupport::read_bytes(sheet(dir_, "cut.png", 520, 390));
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(testsupport::write_bytes(dir_.file("cut.png"), cut));
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"empty path", ""},
        {"absent", dir_.file("absent.png")},
        {"text", dir_.file("text.png")},
        {"BMP", bmp},
        {"cut short", dir_.file("cut.png")},
        {"cells not whole", sheet(dir_, "500x390.png", 500, 390)},
        {"smaller than the grid", sheet(dir_, "13x13.png", 13, 13)},
        {"one row short", sheet(dir_, "520x25.png", 520, 25)},
        {"wider than the cap", sheet(dir_, "4108x26.png", 4108, 26)},
    };
    EXPECT_EQ(zorv_emoji_flags_load(nullptr), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(zorv_emoji_flags_load(c.path.c_str()), 0) << c.name;
        EXPECT_EQ(zorv_emoji_flags_available(), 1) << c.name;
    }
}

}  // namespace

}  // namespace ui_fonts_test
