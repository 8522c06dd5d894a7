// TOML texts in the plain subset that package manifests keep to, read without the TOML library.
#pragma once

#include <optional>
#include <string>

#include <toml.hpp>

namespace PSXZorvV4 {

// The document of `text` when the text keeps to the plain subset: `key = value` lines of one bare
// or quoted key, [name] and [[name]] headers of one such key, one-line basic strings (escapes
// \b \t \n \f \r \" \\) and literal strings, decimal integers without a sign or underscores
// but for a leading minus, booleans, arrays whose elements share one type, one-line inline tables
// and comments. The document equals what the TOML library's parser gives for the same text, less
// the source positions. Any other text, valid TOML or not, gives nullopt: parse_toml_text reads it
// and words its errors. Costs a few dozen instructions a byte, where the library costs thousands.
std::optional<toml::value> parse_plain_toml(const std::string& text);

}  // namespace PSXZorvV4
