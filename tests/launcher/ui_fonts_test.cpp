// Launcher fonts: the main font and its merged fonts from the program's folder, the default font
// when the main one is missing or broken, and the flags sheet's checks.
#include <gtest/gtest.h>

#include <imgui.h>
#include <stb_image_write.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/emoji_flags.h"
#include "launcher/ui_fonts.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "ttf_fixture.h"

namespace {

using launcher_fonts_test::make_ttf;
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
    const Case cases[] = {
        {"missing", {}},
        {"empty", {}},
        {"text", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '\n', 0, 0, 0, 0, 0}},
        {"truncated", truncated},
        {"directory past the end", huge_directory},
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

TEST(EmojiFlags, SheetsOf26By26CellsLoadAndRefusedOnesKeepThePrevious) {
    ScratchDir dir("emoji_flags");
    EXPECT_STREQ(zorv_emoji_backend_name(), "none");
    EXPECT_EQ(zorv_emoji_flags_load(nullptr), 0);
    EXPECT_EQ(zorv_emoji_flags_load(""), 0);
    EXPECT_EQ(zorv_emoji_flags_load(dir.file("absent.png").c_str()), 0);
    ASSERT_TRUE(testsupport::write_text(dir.file("text.png"), "not a picture"));
    EXPECT_EQ(zorv_emoji_flags_load(dir.file("text.png").c_str()), 0);
    EXPECT_EQ(zorv_emoji_flags_load(sheet(dir, "520x390.png", 520, 390).c_str()), 1);
    EXPECT_EQ(zorv_emoji_flags_available(), 1);
    for (auto [w, h] : {std::pair{500, 390}, std::pair{13, 13}, std::pair{520, 25}}) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h) + ".png";
        EXPECT_EQ(zorv_emoji_flags_load(sheet(dir, name.c_str(), w, h).c_str()), 0) << name;
        EXPECT_EQ(zorv_emoji_flags_available(), 1) << name;
    }
}

}  // namespace
