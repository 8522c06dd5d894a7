// Native text for title code and plugins: a catalogue of messages by id loaded from JSON, the
// strict UTF-8 decoder, the encoder into the game's glyph codes and the font-cell composer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PSXZorvV4 {

struct NativeTextEntry {
    std::string id;
    std::string original;
    std::string translation;
    std::string source_sha256;
};

class NativeTextCatalog {
public:
    // Replaces the contents with the document's messages; on failure the catalogue is empty and
    // `error` holds one line. An empty `language` accepts any.
    bool load(const std::string& document, const std::string& language, std::string& error);
    // The message with the id, or null.
    const NativeTextEntry* find(const std::string& id) const;

private:
    std::map<std::string, NativeTextEntry> entries_;
};

// Strict UTF-8: false with the reason on the first fault, the code points before it kept.
bool native_text_utf8(const std::string& text, std::vector<uint32_t>& code_points, std::string& error);

struct NativeTextLayout {
    uint32_t line_width = 0;      // glyphs per line, 1..1024
    uint32_t lines_per_page = 0;  // 1..128
    uint16_t space_glyph = 0;
    uint16_t line_break_bits = 0;  // into the last glyph of a line followed by another on its page
    uint16_t page_break_bits = 0;  // into the last glyph of a page and of the message
    uint16_t end_bits = 0;         // into the last glyph of the message
    uint16_t glyph_bits_a = 0;     // into every glyph
    uint16_t glyph_bits_b = 0;     // into every glyph
};

// Encodes UTF-8 text into glyph codes wrapped into the layout's lines and pages; on failure the
// output is empty and `error` holds one line.
bool native_text_encode(const std::string& text, const std::map<uint32_t, uint16_t>& glyphs,
                        const NativeTextLayout& layout, std::vector<uint16_t>& out, std::string& error);

// A 4-bit font image: two pixels a byte (the even one in the low half), cells numbered row by row.
struct NativeFontAtlas {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t cell_width = 0;
    uint32_t cell_height = 0;
    std::vector<uint8_t> pixels;
};

enum class NativeGlyphMark : uint32_t { Acute = 0, Tilde = 1, Diaeresis = 2, Inverted = 3, Grave = 4, Circumflex = 5, Cedilla = 6 };

// Draws the source cell's glyph with the mark into the empty destination cell, the top
// `blank_rows` rows of the source left out; on failure the atlas is unchanged and `error` holds one
// line.
bool native_font_compose(NativeFontAtlas& atlas, uint16_t source, uint16_t destination, NativeGlyphMark mark,
                         std::string& error, uint32_t blank_rows = 0);

}  // namespace PSXZorvV4
