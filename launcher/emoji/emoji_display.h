// Emoji in the launcher's texts: each rendered sequence is swapped for one private-use code point
// whose glyph the shell adds to the font atlas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct EmojiSprite {
    std::string key;            // the sequence's UTF-8 bytes
    uint32_t code_point = 0;    // 0xF0000 + index
    int32_t width = 0;          // 0 when not rendered
    int32_t height = 0;
    std::vector<unsigned char> pixels;  // RGBA
    bool rendered = false;
    int glyph_id = -1;          // set by the shell
};

// The sprite cache shared with the shell. Entries are never removed.
struct EmojiSpriteCache {
    std::vector<EmojiSprite> sprites;
    std::unordered_map<std::string, size_t> index;
    int32_t sprite_size = 0;    // pixels; 0 until the shell sets it
    uint64_t pixel_bytes = 0;   // held by rendered sprites
    bool dirty = false;         // the shell must rebuild its font atlas
};

constexpr size_t kEmojiSpriteLimit = 1024;
constexpr uint64_t kEmojiPixelByteLimit = 8u * 1024 * 1024;
constexpr uint32_t kEmojiFirstCodePoint = 0xF0000;

EmojiSpriteCache& emoji_sprite_cache(void);
// Back to an empty cache (tests).
void emoji_sprite_cache_reset(void);

// Writes `text` into `out` (size bytes, always NUL-terminated) with each rendered sequence as its
// sprite's code point and every other sequence as it stands; nothing beyond size - 1 bytes.
void emoji_display(const char* text, char* out, size_t out_size);
