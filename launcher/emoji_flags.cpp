// Colour emoji for the launcher: no colour-emoji backend in this build, and the country-flags
// sheet, kept as RGBA pixels for the rest of the process.
#include "launcher/emoji_flags.h"

#include <stb_image.h>

#include <cstdio>

namespace {

constexpr int kCells = 26;

unsigned char* s_sheet = nullptr;

}  // namespace

extern "C" const char* zorv_emoji_backend_name(void) { return "none"; }

extern "C" int zorv_emoji_flags_load(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 0;
    int w = 0;
    int h = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_file(f, &w, &h, &channels, 4);
    std::fclose(f);
    if (pixels == nullptr) return 0;
    if (w < kCells || h < kCells || w % kCells != 0 || h % kCells != 0) {
        stbi_image_free(pixels);
        return 0;
    }
    stbi_image_free(s_sheet);
    s_sheet = pixels;
    return 1;
}

extern "C" int zorv_emoji_flags_available(void) { return s_sheet != nullptr ? 1 : 0; }
