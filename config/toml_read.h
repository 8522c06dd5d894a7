// Typed look-ups in parsed TOML documents, shared by the configuration readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <toml.hpp>

namespace PSXZorvV4 {

// A TOML syntax error (including documents nested too deeply to read safely).
struct TomlSyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The largest TOML text the program reads.
constexpr size_t kTomlMaxBytes = size_t(8) << 20;

// The one entry to the TOML library for every TOML text the program reads: refuses, as
// TomlSyntaxError with a one-line reason, a text larger than kTomlMaxBytes, bytes that are not
// UTF-8, nesting too deep to read safely, integers beyond 64 bits and the library's own syntax
// errors. `name` is the source the library's messages name.
toml::value parse_toml_text(const std::string& text, const std::string& name);

// A TOML file larger than kTomlMaxBytes, refused before it is read.
struct TomlFileTooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bytes of the regular file at `path`, at most kTomlMaxBytes. Opening never waits (a FIFO is
// refused, not read) and a device such as /dev/zero is never read. Throws std::runtime_error
// "toml::parse: file open error -> {path}" when nothing (or a folder) is there, "{path}: it is not a
// regular file" (or the system's reason) when it cannot be read, and TomlFileTooLarge "{path}: file
// is larger than 8 MiB; a configuration file cannot be this large" above the cap.
std::string read_toml_source(const std::filesystem::path& path);

// parse_toml_text of the file's contents; throws what read_toml_source throws.
toml::value parse_toml_file(const std::filesystem::path& path);

// Whether `text` is UTF-8 throughout (no overlong forms, surrogates or code points past U+10FFFF).
bool utf8_valid(const std::string& text);

// The TOML library's multi-line error text as one line, kept whole: its message, then the file with
// each line it points at and the note there, then its hints.
std::string toml_error_line(const std::exception& error);

// The entry `key` of `table`, or null when absent; throws the type error when `table` is no table.
const toml::value* toml_find(const toml::value& table, const std::string& key);
// As toml_find, but a present entry must be a table.
const toml::value* toml_table(const toml::value& table, const std::string& key);

// Required values: throw the TOML library's key-not-found or type error.
std::string toml_string(const toml::value& table, const std::string& key);
bool toml_bool(const toml::value& table, const std::string& key);
int64_t toml_int(const toml::value& table, const std::string& key);
std::vector<std::string> toml_strings(const toml::value& table, const std::string& key);
std::vector<int64_t> toml_ints(const toml::value& table, const std::string& key);
const toml::array& toml_tables(const toml::value& table, const std::string& key);
// A hexadecimal text read by parse_hex under `label`, its low 32 bits.
uint32_t toml_hex(const toml::value& table, const std::string& key, const std::string& label);
std::vector<uint32_t> toml_hex_list(const toml::value& table, const std::string& key, const std::string& label);

// ASCII letters folded to lower case.
std::string ascii_lower(std::string text);

}  // namespace PSXZorvV4
