// Name-keyed replacement files: the file-name grammar, its key record, canonical names and the
// XXH3-64 hashes of VRAM words that the names carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" {

struct DuckTextureKey {
    uint64_t texture_hash;
    uint64_t palette_hash;
    uint16_t source_width;
    uint16_t source_height;
    uint16_t region_x;
    uint16_t region_y;
    uint16_t region_width;
    uint16_t region_height;
    uint8_t source_kind;     // 0 texupload, 1 texpage
    uint8_t texture_format;  // 0 P4, 1 P8, 2 C16
    uint8_t semi_transparent;
    uint8_t palette_min;
    uint8_t palette_max;
};

// 1 with *out filled; 0 for a null argument or a refused name, *out unchanged.
int duck_texture_parse_name(const char* name, DuckTextureKey* out);
// 1 when the key is valid and its canonical name fits (with its zero); 0 otherwise, the buffer then
// holding a cut name when it was written at all.
int duck_texture_format_name(const DuckTextureKey* key, char* buffer, size_t size);
// XXH3-64 of the words' little-endian bytes; 0 for more than 524,288 words or null with a count.
uint64_t duck_texture_hash_words_le(const uint16_t* words, size_t count);
// XXH3-64 of a VRAM rectangle row by row; 0 for bad arguments or a rectangle leaving VRAM.
uint64_t duck_texture_hash_rect(const uint16_t* vram, size_t vram_words, uint32_t x, uint32_t y, uint32_t w,
                                uint32_t h);
}

namespace duck_texture_names {

constexpr size_t kMaxNameBytes = 192;

bool valid_key(const DuckTextureKey& key);
// Canonical name without extension; empty for an invalid key.
std::string stem(const DuckTextureKey& key);
// ".png", ".jpg", ".jpeg" or ".webp" in any ASCII letter case.
bool image_extension(const std::filesystem::path& path);
// The whole text as an unsigned number (base 16 for u64, base 10 otherwise).
bool number(std::string_view text, uint64_t* out);
bool number(std::string_view text, uint16_t* out);
bool number(std::string_view text, uint32_t* out);
// "WxH" into two non-zero values.
bool dimensions(std::string_view text, uint16_t* width, uint16_t* height);

}  // namespace duck_texture_names
