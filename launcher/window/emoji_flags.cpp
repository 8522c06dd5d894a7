// Colour emoji for the launcher: no colour-emoji backend in this build, and the country-flags
// sheet, checked and measured. Nothing draws its pixels yet, so only its size is kept.
#include "launcher/window/emoji_flags.h"

#include <stb_image.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kCells = 26;
// Larger sheets are refused before decoding: 4,096 x 4,096 RGBA is 64 MiB already.
constexpr int kMaxSide = 4096;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct FlagsSheet {
    int width = 0;
    int height = 0;
    bool loaded = false;
};

FlagsSheet s_sheet;

bool is_png(std::FILE* f) {
    unsigned char head[sizeof kPngSignature] = {};
    const bool png = std::fread(head, 1, sizeof head, f) == sizeof head &&
                     std::memcmp(head, kPngSignature, sizeof head) == 0;
    return std::fseek(f, 0, SEEK_SET) == 0 && png;
}

bool cells_fit(int w, int h) {
    return w >= kCells && h >= kCells && w <= kMaxSide && h <= kMaxSide && w % kCells == 0 && h % kCells == 0;
}

// A PNG whose header gives a 26 x 26 grid of equal cells within the size cap, and whose pixels
// decode in full.
bool read_sheet(std::FILE* f, int* w, int* h) {
    int channels = 0;
    if (!is_png(f) || stbi_info_from_file(f, w, h, &channels) == 0 || !cells_fit(*w, *h)) return false;
    int decoded_w = 0;
    int decoded_h = 0;
    unsigned char* pixels = stbi_load_from_file(f, &decoded_w, &decoded_h, &channels, 4);
    stbi_image_free(pixels);
    return pixels != nullptr && decoded_w == *w && decoded_h == *h;
}

}  // namespace

extern "C" const char* zorv_emoji_backend_name(void) { return "none"; }

extern "C" int zorv_emoji_flags_load(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    int w = 0;
    int h = 0;
    const bool ok = read_sheet(f, &w, &h);
    std::fclose(f);
    if (!ok) return 0;
    s_sheet = {w, h, true};
    return 1;
}

extern "C" int zorv_emoji_flags_available(void) { return s_sheet.loaded ? 1 : 0; }

extern "C" void zorv_emoji_flags_unload(void) { s_sheet = FlagsSheet(); }
