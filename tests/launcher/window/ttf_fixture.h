// A small TrueType font made for tests: one square glyph for each code point asked for, and the
// means to spoil one field of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace launcher_fonts_test {

// The character map is format 12, or format 4 (code points up to 0xFFFE only) when asked for.
std::vector<uint8_t> make_ttf(const std::vector<uint32_t>& code_points, int cmap_format = 12);

// Where the directory record of table `tag` starts (tag, checksum, offset, length); 0 when absent.
size_t table_record(const std::vector<uint8_t>& font, const char* tag);
// Where table `tag` starts in the file.
size_t table_offset(const std::vector<uint8_t>& font, const char* tag);
uint32_t get32(const std::vector<uint8_t>& font, size_t at);
void put16(std::vector<uint8_t>& font, size_t at, uint32_t v);
void put32(std::vector<uint8_t>& font, size_t at, uint32_t v);

}  // namespace launcher_fonts_test
