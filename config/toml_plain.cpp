// TOML texts in the plain subset that package manifests keep to, read without the TOML library.
#include "config/toml_plain.h"

#include <cstdint>
#include <unordered_set>
#include <utility>

#include "config/toml_read.h"

namespace PSXZorvV4 {

namespace {

// The same nesting bound as the guarded TOML entry; deeper texts go there and are refused.
constexpr int kMaxNesting = 64;

// Thrown where the text leaves the plain subset; never leaves this file.
struct NotPlain {};

[[noreturn]] void not_plain() { throw NotPlain{}; }

bool control_byte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool bare_key_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

struct Reader {
    const std::string& text;
    size_t at = 0;
    int depth = 0;         // arrays and inline tables open around the value being read
    int inline_depth = 0;  // inline tables among them: no line may end inside one

    bool end() const { return at >= text.size(); }
    char peek(size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }

    void skip_blanks() {
        while (!end() && (text[at] == ' ' || text[at] == '\t')) ++at;
    }

    // A comment up to (not past) its line end.
    void skip_comment() {
        while (!end() && text[at] != '\n') {
            if (text[at] == '\r' && peek(1) == '\n') return;
            if (control_byte(static_cast<unsigned char>(text[at]))) not_plain();
            ++at;
        }
    }

    // Whether a line end (\n or \r\n) is here; consumes it.
    bool line_end() {
        if (peek() == '\n') {
            ++at;
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            at += 2;
            return true;
        }
        return false;
    }

    // After a key/value line or a header: blanks, a comment, then the line end or the text's end.
    void finish_line() {
        skip_blanks();
        if (peek() == '#') skip_comment();
        if (!end() && !line_end()) not_plain();
    }

    // Blanks, comments and line ends between array elements.
    void skip_array_space() {
        for (;;) {
            skip_blanks();
            if (peek() == '#') {
                if (inline_depth > 0) not_plain();
                skip_comment();
            }
            if (peek() != '\n' && peek() != '\r') return;
            if (inline_depth > 0 || !line_end()) not_plain();
        }
    }

    std::string basic_string() {
        ++at;  // the opening quote
        if (peek() == '"' && peek(1) == '"') not_plain();  // a multi-line string
        std::string out;
        for (;;) {
            if (end()) not_plain();
            const char c = text[at++];
            if (c == '"') return out;
            if (c == '\\') {
                switch (peek()) {
                    case 'b': out += '\b'; break;
                    case 't': out += '\t'; break;
                    case 'n': out += '\n'; break;
                    case 'f': out += '\f'; break;
                    case 'r': out += '\r'; break;
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    default: not_plain();  // \u, \U and what TOML refuses
                }
                ++at;
            } else if (control_byte(static_cast<unsigned char>(c))) {
                not_plain();
            } else {
                out += c;
            }
        }
    }

    std::string literal_string() {
        ++at;
        if (peek() == '\'' && peek(1) == '\'') not_plain();
        const size_t start = at;
        while (!end() && text[at] != '\'') {
            if (control_byte(static_cast<unsigned char>(text[at]))) not_plain();
            ++at;
        }
        if (end()) not_plain();
        return text.substr(start, at++ - start);
    }

    // One key part; a dotted key is not plain.
    std::string key() {
        std::string out;
        if (peek() == '"') {
            out = basic_string();
        } else if (peek() == '\'') {
            out = literal_string();
        } else {
            const size_t start = at;
            while (!end() && bare_key_byte(text[at])) ++at;
            out = text.substr(start, at - start);
        }
        if (out.empty()) not_plain();
        skip_blanks();
        if (peek() == '.') not_plain();
        return out;
    }

    // A value must end at a blank, a separator, a comment or a line end.
    void check_value_end() const {
        const char c = peek();
        if (!(end() || c == ' ' || c == '\t' || c == ',' || c == ']' || c == '}' || c == '#' || c == '\r' || c == '\n')) {
            not_plain();
        }
    }

    bool word(const char* literal) {
        const std::string_view expected(literal);
        if (text.compare(at, expected.size(), expected) != 0) return false;
        at += expected.size();
        check_value_end();
        return true;
    }

    int64_t integer() {
        const bool negative = peek() == '-';
        if (negative) ++at;
        const size_t start = at;
        while (!end() && text[at] >= '0' && text[at] <= '9') ++at;
        const size_t digits = at - start;
        if (digits == 0 || (digits > 1 && text[start] == '0')) not_plain();
        check_value_end();
        // Values beyond 64 bits are left to the guarded entry, which refuses them.
        const uint64_t limit = negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
        uint64_t value = 0;
        for (size_t i = start; i < at; ++i) {
            const auto digit = static_cast<uint64_t>(text[i] - '0');
            if (value > (limit - digit) / 10) not_plain();
            value = value * 10 + digit;
        }
        return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    }

    toml::value array() {
        ++at;
        toml::array elements;
        for (;;) {
            skip_array_space();
            if (peek() == ']') break;
            elements.push_back(value());
            if (elements.back().type() != elements.front().type()) not_plain();
            skip_array_space();
            if (peek() == ',') {
                ++at;
            } else if (peek() != ']') {
                not_plain();
            }
        }
        ++at;
        return toml::value(std::move(elements));
    }

    toml::value inline_table() {
        ++at;
        ++inline_depth;
        toml::table entries;
        skip_blanks();
        if (peek() == '}') {
            ++at;
        } else {
            for (;;) {
                skip_blanks();
                std::string name = key();
                if (peek() != '=') not_plain();
                ++at;
                skip_blanks();
                if (!entries.emplace(std::move(name), value()).second) not_plain();
                skip_blanks();
                if (peek() == '}') {
                    ++at;
                    break;
                }
                if (peek() != ',') not_plain();
                ++at;
            }
        }
        --inline_depth;
        return toml::value(std::move(entries));
    }

    toml::value value() {
        const char c = peek();
        if (c == '"') return toml::value(toml::string(basic_string(), toml::string_t::basic));
        if (c == '\'') return toml::value(toml::string(literal_string(), toml::string_t::literal));
        if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) not_plain();
            toml::value nested = c == '[' ? array() : inline_table();
            --depth;
            return nested;
        }
        if (word("true")) return toml::value(true);
        if (word("false")) return toml::value(false);
        if (c == '-' || (c >= '0' && c <= '9')) return toml::value(integer());
        not_plain();
    }

    toml::value document() {
        toml::value root(toml::table{});
        toml::table* current = &root.as_table();
        std::unordered_set<std::string> header_arrays;  // arrays of tables made by [[name]]
        while (!end()) {
            skip_blanks();
            if (line_end()) continue;
            if (peek() == '#') {
                skip_comment();
            } else if (peek() == '[') {
                const bool array_header = peek(1) == '[';
                at += array_header ? 2 : 1;
                skip_blanks();
                std::string name = key();
                if (peek() != ']' || (array_header && peek(1) != ']')) not_plain();
                at += array_header ? 2 : 1;
                toml::table& top = root.as_table();
                const auto found = top.find(name);
                if (!array_header) {
                    if (found != top.end()) not_plain();
                    current = &top.emplace(std::move(name), toml::value(toml::table{})).first->second.as_table();
                } else if (found == top.end()) {
                    header_arrays.insert(name);
                    toml::array tables;
                    tables.emplace_back(toml::table{});
                    current = &top.emplace(std::move(name), toml::value(std::move(tables)))
                                   .first->second.as_array().back().as_table();
                } else {
                    if (header_arrays.count(name) == 0) not_plain();
                    toml::array& tables = found->second.as_array();
                    tables.emplace_back(toml::table{});
                    current = &tables.back().as_table();
                }
            } else {
                std::string name = key();
                if (peek() != '=') not_plain();
                ++at;
                skip_blanks();
                if (!current->emplace(std::move(name), value()).second) not_plain();
            }
            finish_line();
        }
        return root;
    }
};

}  // namespace

std::optional<toml::value> parse_plain_toml(const std::string& text) {
    if (text.size() > kTomlMaxBytes || !utf8_valid(text)) return std::nullopt;
    try {
        Reader reader{text};
        return reader.document();
    } catch (const NotPlain&) {
        return std::nullopt;
    }
}

}  // namespace PSXZorvV4
