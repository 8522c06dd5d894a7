// Name-keyed replacement files: name grammar, key rules, canonical names and VRAM word hashes.
#include "gpu/name_keyed_pack/duck_texture_key.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/paths/utf8_bytes.h"

namespace {

constexpr size_t kMaxHashWords = 524288;
constexpr size_t kVramWords = 1024 * 512;
constexpr size_t kBlockWords = 1024;

const char* const kKindNames[2] = {"texupload", "texpage"};
const char* const kFormatNames[3] = {"P4", "P8", "C16"};

// Words per VRAM row of a texture page of each format, and the texel shift of each format.
constexpr unsigned kPageWidth[3] = {64, 128, 256};
constexpr unsigned kShift[3] = {2, 1, 0};

std::string lowered(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

bool extension_text_is_image(const std::string& extension) {
    const std::string e = lowered(extension);
    return e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".webp";
}

bool hex_field(std::string_view text, uint64_t* out) {
    return text.size() == 16 && duck_texture_names::number(text, out);
}

// Feeds words to the hash as their little-endian bytes, whatever the host's order.
void update_words(XXH3_state_t* state, const uint16_t* words, size_t count) {
    uint8_t bytes[kBlockWords * 2];
    while (count > 0) {
        const size_t n = count < kBlockWords ? count : kBlockWords;
        for (size_t i = 0; i < n; ++i) {
            bytes[i * 2] = static_cast<uint8_t>(words[i] & 0xFF);
            bytes[i * 2 + 1] = static_cast<uint8_t>(words[i] >> 8);
        }
        XXH3_64bits_update(state, bytes, n * 2);
        words += n;
        count -= n;
    }
}

}  // namespace

namespace duck_texture_names {

bool number(std::string_view text, uint64_t* out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        if (value > (UINT64_MAX >> 4)) return false;
        value = (value << 4) | digit;
    }
    *out = value;
    return true;
}

bool number(std::string_view text, uint32_t* out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

bool number(std::string_view text, uint16_t* out) {
    uint32_t value = 0;
    if (!number(text, &value) || value > UINT16_MAX) return false;
    *out = static_cast<uint16_t>(value);
    return true;
}

bool dimensions(std::string_view text, uint16_t* width, uint16_t* height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    uint16_t w = 0, h = 0;
    if (!number(text.substr(0, x), &w) || !number(text.substr(x + 1), &h) || w == 0 || h == 0) return false;
    *width = w;
    *height = h;
    return true;
}

bool image_extension(const std::filesystem::path& path) {
    return extension_text_is_image(launcher_artwork::utf8_bytes(path.extension()));
}

bool valid_key(const DuckTextureKey& k) {
    if (k.source_kind > 1 || k.texture_format > 2 || k.semi_transparent > 1) return false;
    if (k.source_width < 1 || k.source_width > 1024 || k.source_height < 1 || k.source_height > 512) return false;
    if (k.region_width == 0 || k.region_height == 0) return false;
    const unsigned shift = kShift[k.texture_format];
    const unsigned per_word = 1u << shift;
    if (k.region_x % per_word != 0 || k.region_width % per_word != 0) return false;
    const unsigned right = static_cast<unsigned>(k.region_x) + k.region_width;
    const unsigned bottom = static_cast<unsigned>(k.region_y) + k.region_height;
    if (right > (static_cast<unsigned>(k.source_width) << shift) || bottom > k.source_height) return false;
    if (k.source_kind == 1) {
        if (k.source_height != 256 || k.source_width != kPageWidth[k.texture_format]) return false;
        if (right > 256 || bottom > 256) return false;
    }
    if (k.texture_format == 2) return k.palette_hash == 0 && k.palette_min == 0 && k.palette_max == 0;
    if (k.palette_min > k.palette_max) return false;
    return k.texture_format != 0 || k.palette_max < 16;
}

std::string stem(const DuckTextureKey& key) {
    char buffer[kMaxNameBytes];
    if (duck_texture_format_name(&key, buffer, sizeof buffer) != 1) return {};
    return buffer;
}

}  // namespace duck_texture_names

extern "C" int duck_texture_parse_name(const char* name, DuckTextureKey* out) {
    using namespace duck_texture_names;
    if (name == nullptr || out == nullptr) return 0;
    const size_t length = std::strlen(name);
    if (length > kMaxNameBytes) return 0;
    std::string_view text(name, length);
    if (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos) return 0;
    const size_t last_dot = text.rfind('.');
    if (last_dot != std::string_view::npos) {
        if (!extension_text_is_image(std::string(text.substr(last_dot)))) return 0;
        text = text.substr(0, text.find('.'));
    }
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t dash = text.find('-', start);
        fields.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (fields.size() != 7 && fields.size() != 10) return 0;

    DuckTextureKey key{};
    if (fields[0] == "texupload") key.source_kind = 0;
    else if (fields[0] == "texpage") key.source_kind = 1;
    else return 0;

    std::string_view format = fields[1];
    if (format.size() > 2 && format.substr(0, 2) == "ST") {
        key.semi_transparent = 1;
        format.remove_prefix(2);
    }
    if (format == "P4") key.texture_format = 0;
    else if (format == "P8") key.texture_format = 1;
    else if (format == "C16") key.texture_format = 2;
    else return 0;

    if (!hex_field(fields[2], &key.texture_hash)) return 0;
    const bool paletted = key.texture_format != 2;
    if (fields.size() != (paletted ? 10u : 7u)) return 0;
    size_t i = 3;
    if (paletted && !hex_field(fields[i++], &key.palette_hash)) return 0;
    if (!dimensions(fields[i++], &key.source_width, &key.source_height)) return 0;
    if (!number(fields[i++], &key.region_x) || !number(fields[i++], &key.region_y)) return 0;
    if (!dimensions(fields[i++], &key.region_width, &key.region_height)) return 0;
    if (paletted) {
        const std::string_view min_field = fields[i++];
        uint32_t low = 0, high = 0;
        if (min_field.empty() || min_field[0] != 'P' || !number(min_field.substr(1), &low) ||
            !number(fields[i++], &high) || low > 255 || high > 255)
            return 0;
        key.palette_min = static_cast<uint8_t>(low);
        key.palette_max = static_cast<uint8_t>(high);
    }
    if (!valid_key(key)) return 0;
    *out = key;
    return 1;
}

extern "C" int duck_texture_format_name(const DuckTextureKey* key, char* buffer, size_t size) {
    if (key == nullptr || buffer == nullptr || size == 0) return 0;
    if (!duck_texture_names::valid_key(*key)) return 0;
    const char* kind = kKindNames[key->source_kind];
    const char* st = key->semi_transparent ? "ST" : "";
    int n;
    if (key->texture_format == 2) {
        n = std::snprintf(buffer, size, "%s-%s%s-%016llX-%ux%u-%u-%u-%ux%u", kind, st, kFormatNames[2],
                          static_cast<unsigned long long>(key->texture_hash), key->source_width,
                          key->source_height, key->region_x, key->region_y, key->region_width,
                          key->region_height);
    } else {
        n = std::snprintf(buffer, size, "%s-%s%s-%016llX-%016llX-%ux%u-%u-%u-%ux%u-P%u-%u", kind, st,
                          kFormatNames[key->texture_format], static_cast<unsigned long long>(key->texture_hash),
                          static_cast<unsigned long long>(key->palette_hash), key->source_width,
                          key->source_height, key->region_x, key->region_y, key->region_width,
                          key->region_height, key->palette_min, key->palette_max);
    }
    return n >= 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

extern "C" uint64_t duck_texture_hash_words_le(const uint16_t* words, size_t count) {
    if (count > kMaxHashWords || (words == nullptr && count != 0)) return 0;
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    update_words(&state, words, count);
    return XXH3_64bits_digest(&state);
}

extern "C" uint64_t duck_texture_hash_rect(const uint16_t* vram, size_t vram_words, uint32_t x, uint32_t y,
                                           uint32_t w, uint32_t h) {
    if (vram == nullptr || vram_words < kVramWords || w == 0 || h == 0) return 0;
    if (static_cast<uint64_t>(x) + w > 1024 || static_cast<uint64_t>(y) + h > 512) return 0;
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    for (uint32_t row = 0; row < h; ++row) update_words(&state, vram + (y + row) * 1024u + x, w);
    return XXH3_64bits_digest(&state);
}
