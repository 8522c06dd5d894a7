// Emoji in the launcher's texts: each rendered sequence is swapped for one private-use code point
// whose glyph the shell adds to the font atlas.
#include "launcher/emoji/emoji_display.h"

#include <cstring>

#include "launcher/emoji/emoji_flags.h"
#include "launcher/emoji/emoji_scan.h"

namespace {

EmojiSpriteCache s_cache;

// Appends bytes while the output keeps room for its terminating zero.
void append(char* out, size_t size, size_t* at, const char* bytes, size_t length) {
    const size_t room = size - 1 - *at;
    const size_t n = length < room ? length : room;
    std::memcpy(out + *at, bytes, n);
    *at += n;
}

size_t utf8_encode(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// The code point of the sequence's rendered sprite, making the sprite when the cache has room; 0
// when it has none.
uint32_t sprite_for(const char* bytes, size_t length) {
    const std::string key(bytes, length);
    if (const auto found = s_cache.index.find(key); found != s_cache.index.end()) {
        const EmojiSprite& sprite = s_cache.sprites[found->second];
        return sprite.rendered ? sprite.code_point : 0;
    }
    if (s_cache.sprites.size() >= kEmojiSpriteLimit || s_cache.pixel_bytes >= kEmojiPixelByteLimit) return 0;
    EmojiSprite sprite;
    sprite.key = key;
    sprite.code_point = kEmojiFirstCodePoint + uint32_t(s_cache.sprites.size());
    EmojiImage image{};
    if (zorv_emoji_render(bytes, length, s_cache.sprite_size, &image) != 0) {
        const size_t count = size_t(image.width) * size_t(image.height) * 4;
        sprite.pixels.assign(image.pixels, image.pixels + count);
        sprite.width = image.width;
        sprite.height = image.height;
        sprite.rendered = true;
        zorv_emoji_free(&image);
        s_cache.pixel_bytes += count;
        s_cache.dirty = true;
    }
    s_cache.index.emplace(key, s_cache.sprites.size());
    s_cache.sprites.push_back(std::move(sprite));
    return s_cache.sprites.back().rendered ? s_cache.sprites.back().code_point : 0;
}

}  // namespace

EmojiSpriteCache& emoji_sprite_cache(void) { return s_cache; }
void emoji_sprite_cache_reset(void) { s_cache = EmojiSpriteCache(); }

void emoji_display(const char* text, char* out, size_t size) {
    if (out == nullptr) return;
    if (size > 0) out[0] = '\0';
    if (text == nullptr || text[0] == '\0' || size <= 1) return;
    const size_t length = std::strlen(text);
    size_t in = 0;
    size_t at = 0;
    while (in < length && at + 1 < size) {
        size_t start = 0;
        size_t span = 0;
        if (zorv_emoji_scan(text, length, in, &start, &span) == 0) {
            append(out, size, &at, text + in, length - in);
            break;
        }
        append(out, size, &at, text + in, start - in);
        const uint32_t cp = s_cache.sprite_size > 0 ? sprite_for(text + start, span) : 0;
        if (cp != 0) {
            char encoded[4];
            const size_t n = utf8_encode(cp, encoded);
            if (at + n >= size) break;
            std::memcpy(out + at, encoded, n);
            at += n;
        } else {
            append(out, size, &at, text + start, span);
        }
        in = start + span;
    }
    out[at] = '\0';
}
