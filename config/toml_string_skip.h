// Skipping one TOML string (basic, literal or multi-line) while scanning source text by hand.
#pragma once

#include <cstddef>
#include <string>

namespace PSXZorvV4 {

// `at` is the opening quote; returns the position just past the closing quote (or where an
// unterminated single-line string ends: its line feed, or the end of the text). Adds the line
// feeds it passes over to `line`.
size_t skip_toml_string(const std::string& text, size_t at, int& line);

}  // namespace PSXZorvV4
