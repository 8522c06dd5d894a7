// Typed look-ups in parsed TOML documents, shared by the configuration readers.
#include "config/toml_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>

#include "config/config_values.h"
#include "config/toml_string_skip.h"
#include "runtime/bounded_file.h"

namespace PSXZorvV4 {

namespace {

// The TOML reader recurses once per nested array or inline table; deeper documents would exhaust
// the stack, so they are refused before parsing.
constexpr int kMaxNesting = 64;

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Whether `token` is an integer literal that no signed 64-bit value holds. The TOML reader would
// silently saturate it. Only tokens made of digits (after a sign, a base prefix and underscores)
// are integers: floats such as 1e400 or 100000000000000000000.0, dates and words pass.
bool integer_overflows(std::string token) {
    token.erase(std::remove(token.begin(), token.end(), '_'), token.end());
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.erase(0, 1);
    }
    int base = 10;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'o' || token[1] == 'b')) {
        base = token[1] == 'x' ? 16 : token[1] == 'o' ? 8 : 2;
        token.erase(0, 2);
    }
    if (token.empty()) return false;
    for (const char c : token) {
        if (digit_value(c) >= base) return false;
    }
    const uint64_t limit = negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
    uint64_t value = 0;
    for (const char c : token) {
        const auto digit = static_cast<uint64_t>(digit_value(c));
        if (value > (limit - digit) / static_cast<uint64_t>(base)) return true;
        value = value * static_cast<uint64_t>(base) + digit;
    }
    return false;
}

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one (overlong forms,
// surrogates and code points above U+10FFFF included).
size_t utf8_sequence_length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// Refuses a text that is not UTF-8, naming the line of the first bad byte. The TOML reader reads
// past its buffer on some such bytes, so none may reach it.
void check_utf8(const std::string& text) {
    int line = 1;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\n') ++line;
        const size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[i]));
            throw TomlSyntaxError("byte " + std::string(byte) + " is not UTF-8 (line " + std::to_string(line) + ")");
        }
        i += length;
    }
}

}  // namespace

bool utf8_valid(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8_sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

// Refuses what the TOML reader cannot take safely: nesting deeper than kMaxNesting, and integer
// values beyond 64 bits. Strings and comments are skipped.
void check_before_parsing(const std::string& text) {
    int depth = 0;
    std::vector<char> values;  // the arrays and inline tables open in value position
    char previous = '\n';      // the last significant character
    int line = 1;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            if (values.empty()) previous = '\n';  // arrays may span lines
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
            i = skip_toml_string(text, i, line);
            previous = '"';
        } else if (c == '[' || c == '{' || c == ']' || c == '}' || c == ',' || c == '=') {
            const bool in_array = !values.empty() && values.back() == '[';
            if (c == '[' || c == '{') {
                if (++depth > kMaxNesting) {
                    throw TomlSyntaxError("arrays or inline tables nested deeper than " + std::to_string(kMaxNesting) +
                                          " levels (line " + std::to_string(line) + ")");
                }
                if (c == '{' || previous == '=' || (in_array && (previous == '[' || previous == ','))) values.push_back(c);
            } else if (c == ']' || c == '}') {
                if (depth > 0) --depth;
                if (!values.empty() && values.back() == (c == ']' ? '[' : '{')) values.pop_back();
            }
            previous = c;
            ++i;
        } else {
            const size_t start = i;
            while (i < n && std::string_view(" \t\r\n#\"',[]{}=").find(text[i]) == std::string_view::npos) ++i;
            const bool in_array = !values.empty() && values.back() == '[';
            const bool value = previous == '=' || (in_array && (previous == '[' || previous == ','));
            const std::string token = text.substr(start, i - start);
            if (value && integer_overflows(token)) {
                throw TomlSyntaxError("integer " + token + " does not fit 64 bits (line " + std::to_string(line) + ")");
            }
            previous = 'v';
        }
    }
}

}  // namespace

toml::value parse_toml_text(const std::string& text, const std::string& name) {
    if (text.size() > kTomlMaxBytes) {
        throw TomlSyntaxError("the text is larger than " + std::to_string(kTomlMaxBytes >> 20) + " MiB");
    }
    check_utf8(text);
    check_before_parsing(text);
    std::istringstream stream(text);
    try {
        return toml::parse(stream, name);
    } catch (const toml::syntax_error& e) {
        throw TomlSyntaxError(toml_error_line(e));
    }
}

std::string read_toml_source(const std::filesystem::path& path) {
    std::string text;
    std::string reason;
    if (bounded_file_read_text(path.string(), kTomlMaxBytes, &text, &reason)) return text;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || reason == "it is a folder") {
        throw std::runtime_error("toml::parse: file open error -> " + path.string());
    }
    if (reason.rfind("it is larger than", 0) == 0) {
        throw TomlFileTooLarge(path.string() + ": file is larger than " + std::to_string(kTomlMaxBytes >> 20) +
                               " MiB; a configuration file cannot be this large");
    }
    throw std::runtime_error(path.string() + ": " + reason);
}

toml::value parse_toml_file(const std::filesystem::path& path) {
    return parse_toml_text(read_toml_source(path), path.string());
}

std::string toml_error_line(const std::exception& error) {
    std::istringstream lines(error.what());
    std::string message;
    std::string file;
    std::string places;  // "line N" or "line N: note" for each source line the reader points at
    std::string rest;    // hints and any other text, kept whole
    std::string line_number;
    bool first = true;
    for (std::string line; std::getline(lines, line);) {
        if (first) {
            message = line.rfind("[error] ", 0) == 0 ? line.substr(8) : line;
            first = false;
            continue;
        }
        if (file.empty() && line.rfind(" --> ", 0) == 0) {
            file = line.substr(5);
            continue;
        }
        const size_t bar = line.find(" | ");
        const size_t bare_bar = line.find_first_not_of(' ');
        const std::string head = bar == std::string::npos ? std::string() : line.substr(0, bar);
        const size_t digit = head.find_first_not_of(' ');
        if (bar != std::string::npos && digit != std::string::npos &&
            head.find_first_not_of("0123456789", digit) == std::string::npos) {
            // " 12 | source text": the line that the following marker line annotates.
            line_number = head.substr(digit);
            places += (places.empty() ? "line " : ", line ") + line_number;
            continue;
        }
        if (bare_bar != std::string::npos && line[bare_bar] == '|') {
            // "    |   ^--- note": the note of the line above.
            const size_t note = line.find_first_not_of(" ^~-", bare_bar + 1);
            if (note != std::string::npos && !line_number.empty()) places += ": " + line.substr(note);
            continue;
        }
        if (bare_bar == std::string::npos || line.compare(bare_bar, 3, "...") == 0) continue;
        rest += (rest.empty() ? "" : " ") + line.substr(bare_bar);
    }
    std::string out = message;
    if (!file.empty()) out += " (" + file + (places.empty() ? "" : " " + places) + ")";
    if (!rest.empty()) out += " " + rest;
    return out;
}

const toml::value* toml_find(const toml::value& table, const std::string& key) {
    const toml::table& entries = table.as_table();
    const auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

const toml::value* toml_table(const toml::value& table, const std::string& key) {
    const toml::value* entry = toml_find(table, key);
    if (entry) entry->as_table();
    return entry;
}

std::string toml_string(const toml::value& table, const std::string& key) {
    return toml::find(table, key).as_string().str;
}

bool toml_bool(const toml::value& table, const std::string& key) { return toml::find(table, key).as_boolean(); }

int64_t toml_int(const toml::value& table, const std::string& key) { return toml::find(table, key).as_integer(); }

std::vector<std::string> toml_strings(const toml::value& table, const std::string& key) {
    std::vector<std::string> out;
    for (const toml::value& element : toml::find(table, key).as_array()) out.push_back(element.as_string().str);
    return out;
}

std::vector<int64_t> toml_ints(const toml::value& table, const std::string& key) {
    std::vector<int64_t> out;
    for (const toml::value& element : toml::find(table, key).as_array()) out.push_back(element.as_integer());
    return out;
}

const toml::array& toml_tables(const toml::value& table, const std::string& key) {
    const toml::array& elements = toml::find(table, key).as_array();
    for (const toml::value& element : elements) element.as_table();
    return elements;
}

uint32_t toml_hex(const toml::value& table, const std::string& key, const std::string& label) {
    return parse_hex32(toml_string(table, key), label);
}

std::vector<uint32_t> toml_hex_list(const toml::value& table, const std::string& key, const std::string& label) {
    std::vector<uint32_t> out;
    for (const std::string& text : toml_strings(table, key)) out.push_back(parse_hex32(text, label));
    return out;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace PSXZorvV4
