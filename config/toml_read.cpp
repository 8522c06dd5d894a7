// Typed look-ups in parsed TOML documents, shared by the configuration readers.
#include "config/toml_read.h"

#include <fstream>
#include <sstream>

#include "config/config_values.h"

namespace PSXZorvV4 {

namespace {

// The TOML reader recurses once per nested array or inline table; deeper documents would exhaust
// the stack, so they are refused before parsing.
constexpr int kMaxNesting = 64;

// The deepest nesting of arrays and inline tables, skipping strings and comments.
int nesting_depth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
            const bool triple = text.compare(i, 3, std::string(3, c)) == 0;
            i += triple ? 3 : 1;
            while (i < n) {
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
        } else {
            if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
            if ((c == ']' || c == '}') && depth > 0) --depth;
            ++i;
        }
    }
    return deepest;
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
    if (nesting_depth(text) > kMaxNesting) {
        throw TomlSyntaxError("arrays or inline tables nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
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
    return static_cast<uint32_t>(parse_hex(toml_string(table, key), label));
}

std::vector<uint32_t> toml_hex_list(const toml::value& table, const std::string& key, const std::string& label) {
    std::vector<uint32_t> out;
    for (const std::string& text : toml_strings(table, key)) out.push_back(static_cast<uint32_t>(parse_hex(text, label)));
    return out;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace PSXZorvV4
