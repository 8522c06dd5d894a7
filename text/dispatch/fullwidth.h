// Guest RAM addressing and the UTF-8 to full-width Shift-JIS conversion shared by every writer of
// translated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" uint16_t fw_sjis_for_ascii(uint32_t c);

// Whether a guest address lies in main RAM (physical address below 8 MiB).
inline bool xlate_in_ram(uint32_t address) { return (address & 0x1F800000u) == 0; }

// The next character of `text` from `*at` by the lenient reading of the translation writers: a
// stray or four-byte lead, or a sequence cut short, is one space and consumes one byte.
uint32_t xlate_utf8_next(const std::string& text, size_t* at);

// The full-width Shift-JIS code of one code point (first byte in the high half).
uint16_t xlate_fullwidth(uint32_t code_point);
