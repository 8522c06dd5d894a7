// Colour emoji for the launcher: no colour-emoji backend in this build, and country flags drawn
// from the flags sheet.
#include "launcher/emoji/emoji_flags.h"

#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCells = 26;
// Larger sheets are refused before decoding: 4,096 x 4,096 RGBA is 64 MiB already.
constexpr int kMaxSide = 4096;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct FlagsSheet {
    unsigned char* pixels = nullptr;  // RGBA
    int width = 0;
    int cell_width = 0;
    int cell_height = 0;
    unsigned char present[kCells * kCells] = {};
};

FlagsSheet s_sheet;

void clear(EmojiImage* image) {
    image->width = 0;
    image->height = 0;
    image->pixels = nullptr;
}

// The letter index 0..25 of the low byte of `letter` (either case), or -1.
int letter_index(int letter) {
    const int c = letter & 0xFF;
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

void build_presence(FlagsSheet& sheet) {
    for (int row = 0; row < kCells; ++row) {
        for (int column = 0; column < kCells; ++column) {
            bool seen = false;
            for (int y = 0; y < sheet.cell_height && !seen; ++y) {
                const unsigned char* line =
                    sheet.pixels + (size_t(row * sheet.cell_height + y) * size_t(sheet.width) +
                                    size_t(column * sheet.cell_width)) * 4;
                for (int x = 0; x < sheet.cell_width && !seen; ++x) seen = line[x * 4 + 3] != 0;
            }
            sheet.present[row * kCells + column] = seen ? 1 : 0;
        }
    }
}

bool is_png(std::FILE* f) {
    unsigned char head[sizeof kPngSignature] = {};
    const bool png = std::fread(head, 1, sizeof head, f) == sizeof head &&
                     std::memcmp(head, kPngSignature, sizeof head) == 0;
    return std::fseek(f, 0, SEEK_SET) == 0 && png;
}

bool cells_fit(int w, int h) {
    return w >= kCells && h >= kCells && w <= kMaxSide && h <= kMaxSide && w % kCells == 0 && h % kCells == 0;
}

// The RGBA pixels of a PNG whose header gives a 26 x 26 grid of equal cells within the size cap
// and whose pixels decode in full; null otherwise.
unsigned char* read_sheet(std::FILE* f, int* w, int* h) {
    int channels = 0;
    if (!is_png(f) || stbi_info_from_file(f, w, h, &channels) == 0 || !cells_fit(*w, *h)) return nullptr;
    int decoded_w = 0;
    int decoded_h = 0;
    unsigned char* pixels = stbi_load_from_file(f, &decoded_w, &decoded_h, &channels, 4);
    if (pixels != nullptr && (decoded_w != *w || decoded_h != *h)) {
        stbi_image_free(pixels);
        return nullptr;
    }
    return pixels;
}

}  // namespace

extern "C" const char* zorv_emoji_backend_name(void) { return "none"; }
extern "C" int zorv_emoji_backend_available(void) { return 0; }
extern "C" const char* zorv_emoji_freetype_name(void) { return "none"; }
extern "C" int zorv_emoji_render_win32(const char*, size_t, int, EmojiImage*) { return 0; }
extern "C" int zorv_emoji_render_freetype(const char*, size_t, int, EmojiImage*) { return 0; }

extern "C" int zorv_emoji_render(const char* text, size_t length, int size, EmojiImage* out) {
    if (text == nullptr || length == 0 || size <= 0 || out == nullptr) return 0;
    clear(out);
    char first = 0;
    char second = 0;
    if (zorv_emoji_flags_code(text, length, &first, &second) == 0 || zorv_emoji_flags_has(first, second) == 0) {
        return 0;
    }
    return zorv_emoji_flags_render(first, second, size, out);
}

extern "C" void zorv_emoji_free(EmojiImage* image) {
    if (image == nullptr) return;
    std::free(image->pixels);
    clear(image);
}

extern "C" int zorv_emoji_flags_load(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    int w = 0;
    int h = 0;
    unsigned char* pixels = read_sheet(f, &w, &h);
    std::fclose(f);
    if (pixels == nullptr) return 0;
    zorv_emoji_flags_unload();
    s_sheet.pixels = pixels;
    s_sheet.width = w;
    s_sheet.cell_width = w / kCells;
    s_sheet.cell_height = h / kCells;
    build_presence(s_sheet);
    return 1;
}

extern "C" int zorv_emoji_flags_available(void) { return s_sheet.pixels != nullptr ? 1 : 0; }

extern "C" void zorv_emoji_flags_unload(void) {
    stbi_image_free(s_sheet.pixels);
    s_sheet = FlagsSheet();
}

extern "C" int zorv_emoji_flags_has(int first, int second) {
    const int row = letter_index(first);
    const int column = letter_index(second);
    if (s_sheet.pixels == nullptr || row < 0 || column < 0) return 0;
    return s_sheet.present[row * kCells + column];
}

extern "C" int zorv_emoji_flags_code(const char* text, size_t length, char* first, char* second) {
    if (text == nullptr || length != 8) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < 8; i += 4) {
        if (p[i] != 0xF0 || p[i + 1] != 0x9F || p[i + 2] != 0x87 || p[i + 3] < 0xA6 || p[i + 3] > 0xBF) return 0;
    }
    if (first != nullptr) *first = char('A' + (p[3] - 0xA6));
    if (second != nullptr) *second = char('A' + (p[7] - 0xA6));
    return 1;
}

extern "C" int zorv_emoji_flags_render(int first, int second, int height, EmojiImage* out) {
    if (out == nullptr) return 0;
    clear(out);
    const int row = letter_index(first);
    const int column = letter_index(second);
    if (s_sheet.pixels == nullptr || row < 0 || column < 0 || height < 1 || !s_sheet.present[row * kCells + column]) {
        return 0;
    }
    const int cw = s_sheet.cell_width;
    const int ch = s_sheet.cell_height;
    const int width = int(float(height) * float(cw) / float(ch) + 0.5f);
    if (width < 1) return 0;
    unsigned char* pixels = static_cast<unsigned char*>(std::calloc(size_t(width) * size_t(height), 4));
    if (pixels == nullptr) return 0;
    const float sx = float(cw) / float(width);
    const float sy = float(ch) / float(height);
    const auto span = [](float scale, int i, int limit, int* from, int* to) {
        *from = int(scale * float(i));
        *to = int(scale * float(i + 1));
        if (*to <= *from) *to = *from + 1;
        if (*to > limit) *to = limit;
    };
    for (int i = 0; i < height; ++i) {
        int y0 = 0;
        int y1 = 0;
        span(sy, i, ch, &y0, &y1);
        if (y0 >= ch) continue;  // transparent black
        for (int j = 0; j < width; ++j) {
            int x0 = 0;
            int x1 = 0;
            span(sx, j, cw, &x0, &x1);
            double r = 0, g = 0, b = 0, alpha = 0;
            int count = 0;
            for (int y = y0; y < y1; ++y) {
                const unsigned char* line =
                    s_sheet.pixels + (size_t(row * ch + y) * size_t(s_sheet.width) + size_t(column * cw)) * 4;
                for (int x = x0; x < x1; ++x) {
                    const unsigned char* px = line + x * 4;
                    const double a = px[3] / 255.0;
                    r += a * px[0];
                    g += a * px[1];
                    b += a * px[2];
                    alpha += a;
                    ++count;
                }
            }
            unsigned char* o = pixels + (size_t(i) * size_t(width) + size_t(j)) * 4;
            if (count == 0 || alpha <= 0) continue;
            o[0] = static_cast<unsigned char>(int(r / alpha + 0.5));
            o[1] = static_cast<unsigned char>(int(g / alpha + 0.5));
            o[2] = static_cast<unsigned char>(int(b / alpha + 0.5));
            o[3] = static_cast<unsigned char>(int(alpha / count * 255.0 + 0.5));
        }
    }
    out->width = width;
    out->height = height;
    out->pixels = pixels;
    return 1;
}
