// Typed look-ups in parsed TOML documents, shared by the configuration readers.
#include "config/toml_read.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

#include "config/config_values.h"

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
// silently saturate it; other tokens (floats, dates, booleans) are not integers and pass.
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
    const uint64_t limit = negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
    uint64_t value = 0;
    for (const char c : token) {
        const int digit = digit_value(c);
        if (digit >= base) return false;
        if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return true;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return false;
}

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
            const bool triple = text.compare(i, 3, std::string(3, c)) == 0;
            i += triple ? 3 : 1;
            while (i < n) {
                if (triple && text[i] == '\n') ++line;
                if (c == '"' && text[i] == '\\') {
                    i += 2;
                } else if (triple ? text.compare(i, 3, std::string(3, c)) == 0 : text[i] == c) {
                    i += triple ? 3 : 1;
                    break;
                } else if (!triple && text[i] == '\n') {
                    break;
                } else {
                    ++i;
                }
            }
            previous = '"';
        } else if (c == '[' || c == '{' || c == ']' || c == '}' || c == ',' || c == '=') {
            const bool in_array = !values.empty() && values.back() == '[';
            if (c == '[' || c == '{') {
                if (++depth > kMaxNesting) {
                    throw TomlSyntaxError("arrays or inline tables nested deeper than " + std::to_string(kMaxNesting) +
                                          " levels");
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

toml::value parse_toml_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(path, ec)) {
        throw std::runtime_error("toml::parse: file open error -> " + path.string());
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    check_before_parsing(text);
    std::istringstream stream(text);
    try {
        return toml::parse(stream, path.string());
    } catch (const toml::syntax_error& e) {
        throw TomlSyntaxError(toml_error_line(e));
    }
}

std::string toml_error_line(const std::exception& error) {
    const std::string text = error.what();
    std::istringstream lines(text);
    std::string first;
    std::getline(lines, first);
    if (first.rfind("[error] ", 0) == 0) first.erase(0, 8);
    std::string file;
    std::string line_number;
    for (std::string line; std::getline(lines, line);) {
        if (file.empty() && line.rfind(" --> ", 0) == 0) {
            file = line.substr(5);
            continue;
        }
        // Source lines read " 12 | text": the first one names the line.
        const size_t bar = line.find(" | ");
        if (!file.empty() && line_number.empty() && bar != std::string::npos) {
            const std::string head = line.substr(0, bar);
            const size_t digit = head.find_first_not_of(' ');
            if (digit != std::string::npos && head.find_first_not_of("0123456789", digit) == std::string::npos) {
                line_number = head.substr(digit);
            }
        }
    }
    if (file.empty()) return first;
    return first + " (" + file + (line_number.empty() ? "" : " line " + line_number) + ")";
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
