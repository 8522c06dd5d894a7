// A small TrueType font made for tests: the tables a font reader needs (cmap format 12 or 4, glyf,
// head, hhea, hmtx, loca, maxp), glyph 0 empty and one filled square per code point.
#include "ttf_fixture.h"

#include <algorithm>
#include <map>
#include <string>

namespace launcher_fonts_test {

namespace {

using Bytes = std::vector<uint8_t>;

void u16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

void u32(Bytes& b, uint32_t v) {
    u16(b, v >> 16);
    u16(b, v & 0xFFFF);
}

Bytes square_glyph() {
    Bytes g;
    u16(g, 1);  // one contour
    u16(g, 50);
    u16(g, 0);
    u16(g, 550);
    u16(g, 700);
    u16(g, 3);  // last point of the contour
    u16(g, 0);  // no instructions
    for (int i = 0; i < 4; ++i) g.push_back(0x01);  // on-curve points, 16-bit deltas
    for (int dx : {50, 0, 500, 0}) u16(g, static_cast<uint16_t>(dx));
    for (int dy : {0, 700, 0, -700}) u16(g, static_cast<uint16_t>(dy));
    return g;
}

}  // namespace

std::vector<uint8_t> make_ttf(const std::vector<uint32_t>& code_points, int cmap_format) {
    std::vector<uint32_t> points = code_points;
    std::sort(points.begin(), points.end());
    const uint32_t glyphs = static_cast<uint32_t>(points.size()) + 1;
    std::map<std::string, Bytes> tables;  // sorted by tag, as the directory wants

    Bytes& cmap = tables["cmap"];
    u16(cmap, 0);
    u16(cmap, 1);
    u16(cmap, 3);  // Microsoft
    u16(cmap, cmap_format == 4 ? 1 : 10);  // Unicode BMP or full Unicode
    u32(cmap, 12);
    if (cmap_format == 4) {
        // One segment per code point by delta, then the closing 0xFFFF segment.
        const uint32_t segments = static_cast<uint32_t>(points.size()) + 1;
        uint32_t selector = 0;
        while ((2u << selector) <= segments) ++selector;
        const uint32_t range = 2u << selector;
        u16(cmap, 4);
        u16(cmap, 16 + 8 * segments);
        u16(cmap, 0);
        u16(cmap, 2 * segments);
        u16(cmap, range);
        u16(cmap, selector);
        u16(cmap, 2 * segments - range);
        for (uint32_t p : points) u16(cmap, p);
        u16(cmap, 0xFFFF);
        u16(cmap, 0);  // reserved
        for (uint32_t p : points) u16(cmap, p);
        u16(cmap, 0xFFFF);
        for (size_t i = 0; i < points.size(); ++i) u16(cmap, (static_cast<uint32_t>(i) + 1 - points[i]) & 0xFFFF);
        u16(cmap, 1);
        for (uint32_t i = 0; i < segments; ++i) u16(cmap, 0);
    } else {
        u16(cmap, 12);
        u16(cmap, 0);
        u32(cmap, 16 + 12 * static_cast<uint32_t>(points.size()));
        u32(cmap, 0);
        u32(cmap, static_cast<uint32_t>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            u32(cmap, points[i]);
            u32(cmap, points[i]);
            u32(cmap, static_cast<uint32_t>(i) + 1);
        }
    }

    const Bytes square = square_glyph();
    Bytes& glyf = tables["glyf"];
    Bytes& loca = tables["loca"];
    u32(loca, 0);
    u32(loca, 0);  // glyph 0 is empty
    for (size_t i = 0; i < points.size(); ++i) {
        glyf.insert(glyf.end(), square.begin(), square.end());
        u32(loca, static_cast<uint32_t>(glyf.size()));
    }

    Bytes& head = tables["head"];
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0);
    u32(head, 0x5F0F3CF5);
    u16(head, 0);
    u16(head, 1000);  // units per em
    for (int i = 0; i < 16; ++i) head.push_back(0);
    for (int v : {0, 0, 600, 700}) u16(head, static_cast<uint16_t>(v));
    u16(head, 0);
    u16(head, 8);
    u16(head, 2);
    u16(head, 1);  // long offsets in loca
    u16(head, 0);

    Bytes& hhea = tables["hhea"];
    u32(hhea, 0x00010000);
    u16(hhea, 800);
    u16(hhea, static_cast<uint16_t>(-200));
    u16(hhea, 0);
    u16(hhea, 600);
    for (int i = 0; i < 11; ++i) u16(hhea, i == 3 ? 1 : 0);
    u16(hhea, glyphs);

    Bytes& hmtx = tables["hmtx"];
    for (uint32_t i = 0; i < glyphs; ++i) {
        u16(hmtx, 600);
        u16(hmtx, 50);
    }

    Bytes& maxp = tables["maxp"];
    u32(maxp, 0x00005000);
    u16(maxp, glyphs);

    Bytes font;
    u32(font, 0x00010000);
    u16(font, static_cast<uint32_t>(tables.size()));
    u16(font, 0);
    u16(font, 0);
    u16(font, 0);
    uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
    for (const auto& [tag, data] : tables) {
        font.insert(font.end(), tag.begin(), tag.end());
        u32(font, 0);
        u32(font, offset);
        u32(font, static_cast<uint32_t>(data.size()));
        offset += static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
    }
    for (const auto& [tag, data] : tables) {
        font.insert(font.end(), data.begin(), data.end());
        while (font.size() % 4 != 0) font.push_back(0);
    }
    return font;
}

size_t table_record(const std::vector<uint8_t>& font, const char* tag) {
    const size_t tables = (size_t{font[4]} << 8) | font[5];
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = 12 + 16 * i;
        if (std::equal(tag, tag + 4, font.begin() + static_cast<std::ptrdiff_t>(record))) return record;
    }
    return 0;
}

size_t table_offset(const std::vector<uint8_t>& font, const char* tag) {
    return get32(font, table_record(font, tag) + 8);
}

uint32_t get32(const std::vector<uint8_t>& font, size_t at) {
    return (uint32_t{font[at]} << 24) | (uint32_t{font[at + 1]} << 16) | (uint32_t{font[at + 2]} << 8) | font[at + 3];
}

void put16(std::vector<uint8_t>& font, size_t at, uint32_t v) {
    font[at] = static_cast<uint8_t>(v >> 8);
    font[at + 1] = static_cast<uint8_t>(v);
}

void put32(std::vector<uint8_t>& font, size_t at, uint32_t v) {
    put16(font, at, v >> 16);
    put16(font, at + 2, v & 0xFFFF);
}

}  // namespace launcher_fonts_test
