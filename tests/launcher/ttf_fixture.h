// A small TrueType font made for tests: one square glyph for each code point asked for.
#pragma once

#include <cstdint>
#include <vector>

namespace launcher_fonts_test {

std::vector<uint8_t> make_ttf(const std::vector<uint32_t>& code_points);

}  // namespace launcher_fonts_test
