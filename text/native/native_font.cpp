// Native font composition: an accented or inverted letter drawn into a free cell of the game's
// 4-bit font image from an existing glyph and a mark.
#include <array>

#include "text/native/native_text.h"

namespace PSXZorvV4 {

bool native_font_compose(NativeFontAtlas& atlas, uint16_t source, uint16_t destination, NativeGlyphMark mark,
                         std::string& error, uint32_t blank_rows) {
    error.clear();
    const uint32_t w = atlas.width, h = atlas.height, cw = atlas.cell_width, ch = atlas.cell_height;
    if (w == 0 || h == 0 || cw == 0 || ch == 0 || w % cw != 0 || h % ch != 0 || w % 2 != 0 || cw > 64 || ch > 64 ||
        atlas.pixels.size() != size_t(w) * h / 2) {
        error = "Invalid native font atlas";
        return false;
    }
    const uint32_t per_row = w / cw;
    const uint32_t cells = (h / ch) * per_row;
    if (source >= cells || destination >= cells || source == destination || blank_rows >= ch) {
        error = "Glyph cell outside native atlas";
        return false;
    }
    auto pixel_index = [&](uint32_t cell, uint32_t row, uint32_t col) {
        return size_t((cell / per_row) * ch + row) * w + (cell % per_row) * cw + col;
    };
    auto get = [&](size_t i) { return uint8_t((atlas.pixels[i / 2] >> ((i & 1) * 4)) & 0x0F); };
    std::array<uint8_t, 64 * 64> cell{};
    std::array<uint32_t, 16> counts{};
    auto at = [&](uint32_t row, uint32_t col) -> uint8_t& { return cell[size_t(row) * cw + col]; };
    for (uint32_t row = 0; row < ch; ++row) {
        for (uint32_t col = 0; col < cw; ++col) {
            if (get(pixel_index(destination, row, col)) != 0) {
                error = "Destination glyph cell is occupied";
                return false;
            }
            const uint8_t v = get(pixel_index(source, row, col));
            at(row, col) = v;
            if (v != 0) ++counts[v];
        }
    }
    for (uint32_t row = 0; row < blank_rows; ++row) {
        for (uint32_t col = 0; col < cw; ++col) at(row, col) = 0;
    }
    int top = -1, bottom = -1;
    for (uint32_t row = 0; row < ch; ++row) {
        for (uint32_t col = 0; col < cw; ++col) {
            if (at(row, col) != 0) {
                if (top < 0) top = int(row);
                bottom = int(row);
            }
        }
    }
    if (top < 0) {
        error = "Source font glyph is blank";
        return false;
    }
    uint8_t colour = 1;
    for (uint8_t v = 2; v < 16; ++v) {
        if (counts[v] > counts[colour]) colour = v;
    }
    const int mid = int(cw / 2);
    auto set = [&](int row, int col) { at(uint32_t(row), uint32_t(col)) = colour; };
    if (mark == NativeGlyphMark::Cedilla) {
        if (cw < 8 || ch < 12 || uint32_t(bottom + 3) >= ch) {
            error = "No native-font room for cedilla";
            return false;
        }
        set(bottom + 1, mid);
        set(bottom + 2, mid + 1);
        set(bottom + 3, mid);
        set(bottom + 3, mid - 1);
    } else if (mark == NativeGlyphMark::Inverted) {
        const size_t n = size_t(cw) * ch;
        for (size_t i = 0; i < n / 2; ++i) std::swap(cell[i], cell[n - 1 - i]);
    } else {
        if (cw < 8 || ch < 12) {
            error = "Native cell too small for an accent";
            return false;
        }
        const int shift = top < 3 ? 3 - top : 0;
        if (uint32_t(bottom + shift) >= ch) {
            error = "No native-font headroom for accent";
            return false;
        }
        if (shift != 0) {
            for (int row = int(ch) - 1; row >= 0; --row) {
                for (uint32_t col = 0; col < cw; ++col) at(uint32_t(row), col) = row >= shift ? at(uint32_t(row - shift), col) : 0;
            }
            top += shift;
        }
        const int r = top - 3;
        switch (mark) {
            case NativeGlyphMark::Acute:
                set(r, mid), set(r, mid + 1), set(r + 1, mid - 1), set(r + 1, mid);
                break;
            case NativeGlyphMark::Tilde:
                set(r, mid - 1), set(r, mid), set(r, mid + 3);
                set(r + 1, mid - 2), set(r + 1, mid + 1), set(r + 1, mid + 2);
                break;
            case NativeGlyphMark::Grave:
                set(r, mid - 2), set(r, mid - 1), set(r + 1, mid - 1), set(r + 1, mid);
                break;
            case NativeGlyphMark::Circumflex:
                set(r, mid), set(r, mid + 1), set(r + 1, mid - 1), set(r + 1, mid + 2);
                break;
            default:  // Diaeresis, and any value past the last mark
                set(r, mid - 2), set(r, mid - 1), set(r, mid + 2), set(r, mid + 3);
                break;
        }
    }
    for (uint32_t row = 0; row < ch; ++row) {
        for (uint32_t col = 0; col < cw; ++col) {
            const size_t i = pixel_index(destination, row, col);
            const int shift = int(i & 1) * 4;
            atlas.pixels[i / 2] = uint8_t((atlas.pixels[i / 2] & ~(0x0F << shift)) | (at(row, col) << shift));
        }
    }
    return true;
}

}  // namespace PSXZorvV4
