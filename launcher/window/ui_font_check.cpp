// Launcher fonts: the check a font file passes first. The font reader trusts every offset, length
// and count in a file, so each one it follows is checked here against the table that holds it.
#include "launcher/window/ui_font_check.h"

#include <stb_truetype.h>

#include <cstdint>
#include <cstring>

namespace {

struct Table {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
};

uint32_t be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be32(const unsigned char* p) { return (be16(p) << 16) | be16(p + 2); }

// The first table with `tag`, as the reader picks it; the directory is already inside the file.
Table find(const unsigned char* data, const char* tag) {
    const uint32_t tables = be16(data + 4);
    for (uint32_t i = 0; i < tables; ++i) {
        const unsigned char* record = data + 12 + i * 16;
        if (std::memcmp(record, tag, 4) == 0) return {data + be32(record + 8), be32(record + 12)};
    }
    return {};
}

// Format 4: segments in order, the reader's binary-search fields as the format defines them (they
// steer its search), every glyph id and glyph-array entry inside the subtable.
bool format4_usable(const unsigned char* t, uint64_t length, uint32_t glyphs) {
    if (length < 16) return false;
    const uint32_t segments = be16(t + 6) / 2;
    if (segments == 0 || be16(t + 6) % 2 != 0 || 16 + uint64_t{segments} * 8 > length) return false;
    uint32_t selector = 0;
    while ((2u << selector) <= segments) ++selector;
    const uint32_t range = 2u << selector;
    if (be16(t + 8) != range || be16(t + 10) != selector || be16(t + 12) != 2 * segments - range) return false;
    const uint64_t ends = 14;
    const uint64_t starts = ends + 2 * uint64_t{segments} + 2;
    const uint64_t deltas = starts + 2 * uint64_t{segments};
    const uint64_t range_offsets = deltas + 2 * uint64_t{segments};
    int64_t previous_end = -1;
    for (uint32_t i = 0; i < segments; ++i) {
        const uint32_t start = be16(t + starts + 2 * i);
        const uint32_t end = be16(t + ends + 2 * i);
        // Ascending, not overlapping: this also bounds the walk below to 65,536 code points.
        if (start > end || int64_t{start} <= previous_end) return false;
        previous_end = end;
        const uint64_t range_offset = be16(t + range_offsets + 2 * i);
        for (uint32_t c = start; c <= end; ++c) {
            uint32_t glyph = (c + be16(t + deltas + 2 * i)) & 0xFFFF;
            if (range_offset != 0) {
                const uint64_t at = range_offsets + 2 * i + range_offset + 2 * uint64_t{c - start};
                if (at + 2 > length) return false;
                glyph = be16(t + at);  // the reader takes the array's entry as it stands
            }
            if (glyph >= glyphs) return false;
        }
    }
    return true;
}

// The subtable the reader will look code points up in: a format it reads, sized as its counts
// say, naming only glyphs the font has.
bool lookup_usable(const unsigned char* t, uint64_t length, uint32_t glyphs) {
    switch (be16(t)) {
    case 0: {
        const uint64_t declared = be16(t + 2);
        if (declared > length) return false;
        for (uint64_t i = 6; i < declared; ++i) {
            if (t[i] >= glyphs) return false;
        }
        return true;
    }
    case 4:
        return format4_usable(t, length, glyphs);
    case 6: {
        if (length < 10) return false;
        const uint64_t count = be16(t + 8);
        if (10 + 2 * count > length) return false;
        for (uint64_t i = 0; i < count; ++i) {
            if (be16(t + 10 + 2 * i) >= glyphs) return false;
        }
        return true;
    }
    case 12:
    case 13: {
        if (length < 16) return false;
        const uint64_t groups = be32(t + 12);
        if (16 + 12 * groups > length) return false;
        for (uint64_t i = 0; i < groups; ++i) {
            const unsigned char* g = t + 16 + 12 * i;
            const uint32_t first = be32(g);
            const uint32_t last = be32(g + 4);
            if (first > last) continue;  // matches no code point
            const uint64_t highest = be32(g + 8) + (be16(t) == 12 ? uint64_t{last} - first : 0);
            if (highest >= glyphs) return false;
        }
        return true;
    }
    default:
        return false;  // format 2 would stop the reader on an assertion; the rest it cannot read
    }
}

// Every encoding record's subtable lies inside the character map, and the one the reader takes
// (the last Unicode one) is readable.
bool cmap_usable(const Table& cmap, uint32_t glyphs) {
    if (cmap.size < 4) return false;
    const uint64_t records = be16(cmap.data + 2);
    if (4 + 8 * records > cmap.size) return false;
    uint64_t chosen = 0;
    for (uint64_t i = 0; i < records; ++i) {
        const unsigned char* record = cmap.data + 4 + 8 * i;
        const uint64_t offset = be32(record + 4);
        if (offset + 4 > cmap.size) return false;
        const uint32_t platform = be16(record);
        const uint32_t encoding = be16(record + 2);
        if (platform == STBTT_PLATFORM_ID_UNICODE ||
            (platform == STBTT_PLATFORM_ID_MICROSOFT &&
             (encoding == STBTT_MS_EID_UNICODE_BMP || encoding == STBTT_MS_EID_UNICODE_FULL))) {
            chosen = offset;
        }
    }
    return chosen != 0 && lookup_usable(cmap.data + chosen, cmap.size - chosen, glyphs);
}

// Glyph locations: one more entry than glyphs, never decreasing, never past the glyph table.
bool loca_usable(const Table& loca, const Table& glyf, uint32_t format, uint32_t glyphs) {
    if (format > 1) return false;
    const uint64_t width = format == 0 ? 2 : 4;
    if (loca.size < (uint64_t{glyphs} + 1) * width) return false;
    uint64_t previous = 0;
    for (uint64_t i = 0; i <= glyphs; ++i) {
        const unsigned char* p = loca.data + i * width;
        const uint64_t at = format == 0 ? uint64_t{be16(p)} * 2 : be32(p);
        if (at < previous || at > glyf.size) return false;
        previous = at;
    }
    return true;
}

}  // namespace

bool launcher_font_usable(const unsigned char* data, size_t size) {
    if (data == nullptr || size < 12) return false;
    // TrueType outlines only: "OTTO" (CFF) fonts and "ttcf" collections are refused.
    const uint32_t version = be32(data);
    if (version != 0x00010000 && version != 0x74727565) return false;
    const uint64_t tables = be16(data + 4);
    if (12 + tables * 16 > size) return false;
    for (uint64_t i = 0; i < tables; ++i) {
        const unsigned char* record = data + 12 + i * 16;
        // 64-bit sums: an offset near 2^32 plus a length must not wrap back into the file.
        if (uint64_t{be32(record + 8)} + be32(record + 12) > size) return false;
    }
    const Table head = find(data, "head");
    const Table hhea = find(data, "hhea");
    const Table maxp = find(data, "maxp");
    const Table hmtx = find(data, "hmtx");
    const Table cmap = find(data, "cmap");
    const Table loca = find(data, "loca");
    const Table glyf = find(data, "glyf");
    if (head.size < 54 || hhea.size < 36 || maxp.size < 6 || cmap.data == nullptr || loca.data == nullptr ||
        glyf.data == nullptr) {
        return false;
    }
    const uint32_t glyphs = be16(maxp.data + 4);
    const uint32_t long_metrics = be16(hhea.data + 34);
    if (glyphs == 0 || long_metrics == 0) return false;
    // Glyphs past the long metrics share the last advance and keep a 2-byte side bearing each.
    const uint64_t metrics = glyphs <= long_metrics ? 4 * uint64_t{glyphs} : 4 * uint64_t{long_metrics} + 2 * uint64_t{glyphs - long_metrics};
    if (hmtx.size < metrics) return false;
    if (!loca_usable(loca, glyf, be16(head.data + 50), glyphs) || !cmap_usable(cmap, glyphs)) return false;
    stbtt_fontinfo info;
    return stbtt_GetFontOffsetForIndex(data, 0) == 0 && stbtt_InitFont(&info, data, 0) != 0;
}
