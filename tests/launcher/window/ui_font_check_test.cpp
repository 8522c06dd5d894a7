// The font check: the test font passes with either character map, and each field the font reader
// would follow out of its table (or cannot read) gets the file refused.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "launcher/window/ui_font_check.h"
#include "ttf_fixture.h"

namespace ui_font_check_test {

namespace {

using namespace launcher_fonts_test;
using Font = std::vector<uint8_t>;

bool usable(const Font& f) { return launcher_font_usable(f.data(), f.size()); }

TEST(LauncherFontCheck, TheTestFontPassesWithEitherCharacterMap) {
    EXPECT_TRUE(usable(make_ttf({'A', 0xE9, 0x2190}, 12)));
    EXPECT_TRUE(usable(make_ttf({'A', 0xE9, 0x2190}, 4)));
    EXPECT_TRUE(usable(make_ttf({'A'}, 4)));
    EXPECT_FALSE(launcher_font_usable(nullptr, 0));
}

void set_length(Font& f, const char* tag, uint32_t length) { put32(f, table_record(f, tag) + 12, length); }
uint32_t length_of(const Font& f, const char* tag) { return get32(f, table_record(f, tag) + 12); }
size_t subtable(const Font& f) { return table_offset(f, "cmap") + 12; }

TEST(LauncherFontCheck, FieldsLeadingOutOfTheirTablesAreRefused) {
    struct Case {
        const char* name;
        int cmap_format;
        std::function<void(Font&)> spoil;
    };
    const Case cases[] = {
        {"head shorter than 54 bytes", 12, [](Font& f) { set_length(f, "head", 50); }},
        {"hhea shorter than 36 bytes", 12, [](Font& f) { set_length(f, "hhea", 34); }},
        {"maxp shorter than 6 bytes", 12, [](Font& f) { set_length(f, "maxp", 4); }},
        {"cmap shorter than its records", 12, [](Font& f) { set_length(f, "cmap", 10); }},
        {"cmap subtable offset past the table", 12,
         [](Font& f) { put32(f, table_offset(f, "cmap") + 8, length_of(f, "cmap")); }},
        {"cmap groups past the subtable", 12, [](Font& f) { put32(f, subtable(f) + 12, 1000); }},
        {"cmap gives a glyph the font lacks", 12, [](Font& f) { put32(f, subtable(f) + 16 + 8, 50); }},
        {"cmap in a format the reader cannot read", 12, [](Font& f) { put16(f, subtable(f), 2); }},
        {"no Unicode cmap", 12, [](Font& f) { put16(f, table_offset(f, "cmap") + 4, 1); }},
        {"format 4 search fields that steer out", 4, [](Font& f) { put16(f, subtable(f) + 12, 40); }},
        {"format 4 segments out of order", 4,
         [](Font& f) { put16(f, subtable(f) + 14, 0x3000); }},  // first segment ends past the second
        {"format 4 glyph array past the subtable", 4,
         [](Font& f) { put16(f, subtable(f) + 16 + 6 * 4, 0x7000); }},  // first range offset of four segments
        {"loca shorter than the glyphs", 12, [](Font& f) { set_length(f, "loca", length_of(f, "loca") - 4); }},
        {"loca entry past glyf", 12,
         [](Font& f) { put32(f, table_offset(f, "loca") + 8, length_of(f, "glyf") + 4); }},
        {"loca going backwards", 12,
         [](Font& f) { put32(f, table_offset(f, "loca") + 4, length_of(f, "glyf")); }},
        {"unknown loca format", 12, [](Font& f) { put16(f, table_offset(f, "head") + 50, 2); }},
        {"hmtx shorter than the glyphs", 12, [](Font& f) { set_length(f, "hmtx", length_of(f, "hmtx") - 2); }},
        {"no long horizontal metrics", 12, [](Font& f) { put16(f, table_offset(f, "hhea") + 34, 0); }},
        {"no glyphs", 12, [](Font& f) { put16(f, table_offset(f, "maxp") + 4, 0); }},
        {"offset plus length past 2^32", 12,
         [](Font& f) {
             put32(f, table_record(f, "hmtx") + 8, 0xFFFFFF00);
             put32(f, table_record(f, "hmtx") + 12, 0x200);
         }},
        {"directory past the end", 12, [](Font& f) { put16(f, 4, 0x7FFF); }},
        {"CFF font", 12, [](Font& f) { put32(f, 0, 0x4F54544F); }},  // "OTTO"
        {"font collection", 12, [](Font& f) { put32(f, 0, 0x74746366); }},  // "ttcf"
        {"no glyf table", 12, [](Font& f) { put32(f, table_record(f, "glyf"), 0x43464620); }},  // "CFF "
    };
    for (const Case& c : cases) {
        Font f = make_ttf({'A', 'B', 0x2190}, c.cmap_format);
        ASSERT_TRUE(usable(f)) << c.name;
        c.spoil(f);
        EXPECT_FALSE(usable(f)) << c.name;
    }
}

}  // namespace

}  // namespace ui_font_check_test
