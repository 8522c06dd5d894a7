// Native text encoding and font composition.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "text/native/native_text.h"

namespace native_encode_test {

using namespace PSXZorvV4;

constexpr uint16_t kLine = 0x1000, kPage = 0x2000, kEnd = 0x4000, kA = 0x0100, kB = 0x0200, kSpace = 0x00FF;

// Letters A..Z map to 1..26.
std::map<uint32_t, uint16_t> letters() {
    std::map<uint32_t, uint16_t> map;
    for (uint32_t c = 'A'; c <= 'Z'; ++c) map[c] = uint16_t(c - 'A' + 1);
    return map;
}

NativeTextLayout layout(uint32_t width, uint32_t lines) {
    NativeTextLayout l;
    l.line_width = width;
    l.lines_per_page = lines;
    l.space_glyph = kSpace;
    l.line_break_bits = kLine;
    l.page_break_bits = kPage;
    l.end_bits = kEnd;
    l.glyph_bits_a = kA;
    l.glyph_bits_b = kB;
    return l;
}

// Codes of the letters with the per-glyph bits; marks added to chosen positions.
std::vector<uint16_t> codes(const std::string& text, std::map<size_t, uint16_t> marks) {
    std::vector<uint16_t> out;
    for (char c : text) out.push_back(uint16_t((c == ' ' ? kSpace : uint16_t(c - 'A' + 1)) | kA | kB));
    for (auto [at, bits] : marks) out[at] |= bits;
    return out;
}

TEST(NativeTextEncode, Wrapping) {
    struct Case {
        std::string text;
        uint32_t width, lines;
        std::vector<uint16_t> out;
    };
    const Case cases[] = {
        {"HELLO WORLD", 10, 2, codes("HELLOWORLD", {{4, kLine}, {9, kPage | kEnd}})},
        {"HELLO WORLD", 10, 1, codes("HELLOWORLD", {{4, kPage}, {9, kPage | kEnd}})},
        {"HELLO WORLD", 11, 2, codes("HELLO WORLD", {{10, kPage | kEnd}})},
        {" HI", 10, 2, codes("HI", {{1, kPage | kEnd}})},
        {"AB\n CD", 10, 3, codes("ABCD", {{1, kLine}, {3, kPage | kEnd}})},
        {"AB\fCD", 10, 3, codes("ABCD", {{1, kPage}, {3, kPage | kEnd}})},
        {"A\nB\nC", 10, 2, codes("ABC", {{0, kLine}, {1, kPage}, {2, kPage | kEnd}})},
        {"AB ", 10, 2, codes("AB ", {{2, kPage | kEnd}})},  // a space before the end is kept
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> out = {7};
        std::string error = "old";
        EXPECT_TRUE(native_text_encode(c.text, letters(), layout(c.width, c.lines), out, error)) << c.text << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(NativeTextEncode, Refusals) {
    struct Case {
        std::string text;
        uint32_t width, lines;
        std::string error;
    };
    const Case cases[] = {
        {"AB", 0, 2, "Invalid native text layout"},
        {"AB", 1025, 2, "Invalid native text layout"},
        {"AB", 10, 0, "Invalid native text layout"},
        {"AB", 10, 129, "Invalid native text layout"},
        {"", 10, 2, "Empty translated message"},
        {"A\xE3\x81", 10, 2, "Truncated UTF-8 text"},
        {"ABCDEFGHIJK", 10, 2, "A translated word exceeds the native line width"},
        {"A ABCDEFGHIJK", 10, 2, "A translated word exceeds the native line width"},
        {"AB\n", 10, 2, "Translation ends with an empty line/page"},
        {"AB\n\nC", 10, 2, "Empty translated line/page"},
        {"\nAB", 10, 2, "Empty translated line/page"},
        {"CAF\xC3\xA9", 10, 2, "Unsupported native glyph U+00E9"},
        {"A\xF0\x9F\x98\x80", 10, 2, "Unsupported native glyph U+1F600"},
        {std::string(32769, 'A'), 1024, 128, "A translated word exceeds the native line width"},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> out = {7};
        std::string error;
        EXPECT_FALSE(native_text_encode(c.text, letters(), layout(c.width, c.lines), out, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text.substr(0, 40);
        EXPECT_TRUE(out.empty());
    }
}

TEST(NativeTextEncode, BufferLimit) {
    std::string text;
    for (int i = 0; i < 4200; ++i) text += "ABCDEFG ";  // past 32,768 glyphs with the spaces kept
    std::vector<uint16_t> out;
    std::string error;
    EXPECT_FALSE(native_text_encode(text, letters(), layout(1024, 128), out, error));
    EXPECT_EQ(error, "Translated message exceeds native buffer limit");
    EXPECT_TRUE(out.empty());
}

// A 32 x 16 atlas of two rows of 12 x 16 cells would not divide; 24 x 32 holds 2 x 2 cells.
struct Font {
    NativeFontAtlas atlas;
    Font(uint32_t cw = 12, uint32_t ch = 16) {
        atlas.width = cw * 2;
        atlas.height = ch * 2;
        atlas.cell_width = cw;
        atlas.cell_height = ch;
        atlas.pixels.assign(atlas.width * atlas.height / 2, 0);
    }
    uint8_t get(uint32_t cell, uint32_t row, uint32_t col) const {
        const size_t i = size_t((cell / 2) * atlas.cell_height + row) * atlas.width + (cell % 2) * atlas.cell_width + col;
        return uint8_t((atlas.pixels[i / 2] >> ((i & 1) * 4)) & 0xF);
    }
    void set(uint32_t cell, uint32_t row, uint32_t col, uint8_t v) {
        const size_t i = size_t((cell / 2) * atlas.cell_height + row) * atlas.width + (cell % 2) * atlas.cell_width + col;
        atlas.pixels[i / 2] = uint8_t((atlas.pixels[i / 2] & ~(0xF << ((i & 1) * 4))) | v << ((i & 1) * 4));
    }
    // The cell as rows of digits.
    std::vector<std::string> rows(uint32_t cell) const {
        std::vector<std::string> out;
        for (uint32_t r = 0; r < atlas.cell_height; ++r) {
            std::string line;
            for (uint32_t c = 0; c < atlas.cell_width; ++c) line += "0123456789abcdef"[get(cell, r, c)];
            out.push_back(line);
        }
        return out;
    }
};

TEST(NativeFontCompose, AcuteMovesAGlyphDown) {
    Font f;
    // A bar in rows 1..5 at column 6, colour 3, and one pixel of colour 9.
    for (uint32_t r = 1; r <= 5; ++r) f.set(0, r, 6, 3);
    f.set(0, 5, 7, 9);
    std::string error;
    ASSERT_TRUE(native_font_compose(f.atlas, 0, 3, NativeGlyphMark::Acute, error)) << error;
    const std::vector<std::string> rows = f.rows(3);
    EXPECT_EQ(rows[0], "000000330000");  // mid = 6: columns 6, 7
    EXPECT_EQ(rows[1], "000003300000");  // columns 5, 6
    EXPECT_EQ(rows[2], "000000000000");
    EXPECT_EQ(rows[3], "000000300000");  // the bar, two rows down
    EXPECT_EQ(rows[7], "000000390000");
    EXPECT_EQ(f.rows(0)[1], "000000300000");  // the source stays
}

TEST(NativeFontCompose, Marks) {
    struct Case {
        NativeGlyphMark mark;
        std::string row_r, row_r1;
    };
    const Case cases[] = {
        {NativeGlyphMark::Tilde, "000001100100", "000010011000"},
        {NativeGlyphMark::Grave, "000011000000", "000001100000"},
        {NativeGlyphMark::Circumflex, "000000110000", "000001001000"},
        {NativeGlyphMark::Diaeresis, "000011001100", "000000000000"},
        {NativeGlyphMark(9), "000011001100", "000000000000"},
    };
    for (const Case& c : cases) {
        Font f;
        for (uint32_t r = 6; r <= 10; ++r) f.set(1, r, 2, 1);
        std::string error;
        ASSERT_TRUE(native_font_compose(f.atlas, 1, 2, c.mark, error)) << error;
        EXPECT_EQ(f.rows(2)[3], c.row_r);
        EXPECT_EQ(f.rows(2)[4], c.row_r1);
        EXPECT_EQ(f.rows(2)[6], "001000000000");  // not moved: top row 6
    }
}

TEST(NativeFontCompose, CedillaInvertedAndBlankRows) {
    Font f;
    for (uint32_t r = 2; r <= 8; ++r) f.set(0, r, 1, 4);
    std::string error;
    ASSERT_TRUE(native_font_compose(f.atlas, 0, 1, NativeGlyphMark::Cedilla, error)) << error;
    EXPECT_EQ(f.rows(1)[9], "000000400000");
    EXPECT_EQ(f.rows(1)[10], "000000040000");
    EXPECT_EQ(f.rows(1)[11], "000004400000");
    ASSERT_TRUE(native_font_compose(f.atlas, 0, 2, NativeGlyphMark::Inverted, error)) << error;
    EXPECT_EQ(f.rows(2)[15 - 2], "000000000040");  // turned by 180 degrees
    EXPECT_EQ(f.rows(2)[2], "000000000000");
    // The top five rows left out: the glyph's top is row 5, so the acute goes in rows 2 and 3.
    ASSERT_TRUE(native_font_compose(f.atlas, 0, 3, NativeGlyphMark::Acute, error, 5)) << error;
    EXPECT_EQ(f.rows(3)[4], "000000000000");
    EXPECT_EQ(f.rows(3)[2], "000000440000");
    EXPECT_EQ(f.rows(3)[5], "040000000000");
}

TEST(NativeFontCompose, Refusals) {
    struct Case {
        std::function<void(Font&)> setup;
        uint16_t source, destination;
        NativeGlyphMark mark;
        uint32_t blank;
        const char* error;
    };
    auto bar = [](uint32_t from, uint32_t to) {
        return [from, to](Font& f) {
            for (uint32_t r = from; r <= to; ++r) f.set(0, r, 3, 1);
        };
    };
    const Case cases[] = {
        {[](Font& f) { f.atlas.pixels.pop_back(); }, 0, 1, NativeGlyphMark::Acute, 0, "Invalid native font atlas"},
        {[](Font& f) { f.atlas.cell_width = 7; }, 0, 1, NativeGlyphMark::Acute, 0, "Invalid native font atlas"},
        {[](Font& f) { f.atlas.cell_height = 0; }, 0, 1, NativeGlyphMark::Acute, 0, "Invalid native font atlas"},
        {bar(2, 4), 0, 4, NativeGlyphMark::Acute, 0, "Glyph cell outside native atlas"},
        {bar(2, 4), 0, 0, NativeGlyphMark::Acute, 0, "Glyph cell outside native atlas"},
        {bar(2, 4), 0, 1, NativeGlyphMark::Acute, 16, "Glyph cell outside native atlas"},
        {[](Font& f) { f.set(0, 2, 2, 1), f.set(1, 15, 11, 1); }, 0, 1, NativeGlyphMark::Acute, 0,
         "Destination glyph cell is occupied"},
        {[](Font&) {}, 0, 1, NativeGlyphMark::Acute, 0, "Source font glyph is blank"},
        {bar(2, 4), 0, 1, NativeGlyphMark::Acute, 5, "Source font glyph is blank"},
        {bar(2, 13), 0, 1, NativeGlyphMark::Cedilla, 0, "No native-font room for cedilla"},
        {bar(0, 13), 0, 1, NativeGlyphMark::Grave, 0, "No native-font headroom for accent"},
    };
    for (const Case& c : cases) {
        Font f;
        c.setup(f);
        const NativeFontAtlas before = f.atlas;
        std::string error;
        EXPECT_FALSE(native_font_compose(f.atlas, c.source, c.destination, c.mark, error, c.blank)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(f.atlas.pixels, before.pixels);
    }
    Font small(6, 12);
    small.set(0, 4, 1, 1);
    std::string error;
    EXPECT_FALSE(native_font_compose(small.atlas, 0, 1, NativeGlyphMark::Tilde, error));
    EXPECT_EQ(error, "Native cell too small for an accent");
    EXPECT_TRUE(native_font_compose(small.atlas, 0, 1, NativeGlyphMark::Inverted, error)) << error;
}

}  // namespace native_encode_test
