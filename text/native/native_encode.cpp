// Native text encoding: a translation turned into the game's glyph codes, wrapped into lines and
// pages with the game's line, page and end marks.
#include <cstdio>

#include "text/native/native_text.h"

namespace PSXZorvV4 {

namespace {

constexpr size_t kMaxGlyphs = 32768;  // 64 KiB of 16-bit codes

bool fail(std::vector<uint16_t>& out, std::string& error, const std::string& reason) {
    out.clear();
    error = reason;
    return false;
}

}  // namespace

bool native_text_encode(const std::string& text, const std::map<uint32_t, uint16_t>& glyphs,
                        const NativeTextLayout& layout, std::vector<uint16_t>& out, std::string& error) {
    out.clear();
    error.clear();
    if (layout.line_width == 0 || layout.line_width > 1024 || layout.lines_per_page == 0 ||
        layout.lines_per_page > 128) {
        return fail(out, error, "Invalid native text layout");
    }
    std::vector<uint32_t> points;
    std::string reason;
    if (!native_text_utf8(text, points, reason)) return fail(out, error, reason);
    if (points.empty()) return fail(out, error, "Empty translated message");
    const uint16_t every = uint16_t(layout.glyph_bits_a | layout.glyph_bits_b);
    uint32_t column = 0, lines = 0;
    // Ends the current line at its last glyph: a line break, or a page break on the page's last line.
    auto end_line = [&](bool page) {
        if (page || lines + 1 == layout.lines_per_page) {
            out.back() |= layout.page_break_bits;
            lines = 0;
        } else {
            out.back() |= layout.line_break_bits;
            ++lines;
        }
        column = 0;
    };
    auto write = [&](uint16_t glyph) {
        out.push_back(uint16_t(glyph | every));
        ++column;
        return out.size() <= kMaxGlyphs;
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const uint32_t c = points[i];
        if (c == 10 || c == 12) {
            if (out.empty() || column == 0) return fail(out, error, "Empty translated line/page");
            end_line(c == 12);
        } else if (c == 32) {
            uint32_t word = 0;
            for (size_t k = i + 1; k < points.size() && points[k] != 32 && points[k] != 10 && points[k] != 12; ++k) ++word;
            if (word > layout.line_width) return fail(out, error, "A translated word exceeds the native line width");
            if (column == 0) continue;
            if (column + 1 + word > layout.line_width) {
                end_line(false);
            } else if (!write(layout.space_glyph)) {
                return fail(out, error, "Translated message exceeds native buffer limit");
            }
        } else {
            if (column >= layout.line_width) return fail(out, error, "A translated word exceeds the native line width");
            const auto it = glyphs.find(c);
            if (it == glyphs.end()) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", c);
                return fail(out, error, std::string("Unsupported native glyph ") + code);
            }
            if (!write(it->second)) return fail(out, error, "Translated message exceeds native buffer limit");
        }
    }
    if (out.empty() || column == 0) return fail(out, error, "Translation ends with an empty line/page");
    out.back() |= uint16_t(layout.page_break_bits | layout.end_bits);
    return true;
}

}  // namespace PSXZorvV4
