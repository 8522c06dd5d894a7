// Emoji sequences in UTF-8 texts: single emoji with their selector, skin tone and tags, keycaps,
// regional-indicator pairs, and sequences joined by U+200D.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// The first sequence at or after byte `start`: its offset and byte length. 0 when an argument is
// missing or no sequence lies before the end.
int zorv_emoji_scan(const char* text, size_t length, size_t start, size_t* out_start, size_t* out_length);
}

// One code point at the start of `n` bytes: a broken or truncated sequence gives U+FFFD over one
// byte; no bytes give 0 over 0.
uint32_t utf8_decode(const unsigned char* p, size_t n, size_t* length);
// The byte length of the emoji element at the start of `n` bytes, or 0.
size_t scan_element(const unsigned char* p, size_t n);
// The emoji that are emoji only when U+FE0F follows.
bool is_emoji_text_default(uint32_t cp);
