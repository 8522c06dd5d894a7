// Bounds a manifest.toml text must keep before the TOML library parses it. The library's cost
// grows with the square of an inline array's length and faster still with a key's dotted parts.
#include "mods/package_store/manifest_limits.h"

#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/toml_string_skip.h"

namespace PSXZorvV4 {

namespace {

constexpr size_t kMaxInlineEntries = 1000;
constexpr size_t kMaxKeyParts = 64;
constexpr size_t kMaxTablesOfOneName = 10000;

[[noreturn]] void refuse_at(const std::string& what, int line) {
    throw std::runtime_error(what + " (line " + std::to_string(line) + ")");
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

void check_manifest_limits(const std::string& text) {
    struct Frame {
        char open;      // '[' or '{'
        size_t commas;  // entries so far, less one
    };
    std::vector<Frame> frames;
    std::unordered_map<std::string, size_t> table_counts;
    bool key_position = true;  // a key may start here (line start outside values, or in an inline table)
    bool line_start = true;
    size_t key_dots = 0;
    int line = 1;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            if (frames.empty()) {
                key_position = true;
                line_start = true;
                key_dots = 0;
            }
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            i = skip_toml_string(text, i, line);
            line_start = false;
            continue;
        }
        if (line_start && frames.empty() && c == '[') {
            // A table header: count [[name]] tables by name and the header's dotted parts.
            const bool array = text.compare(i, 2, "[[") == 0;
            const size_t start = i + (array ? 2 : 1);
            size_t end = start;
            while (end < n && text[end] != ']' && text[end] != '\n') ++end;
            size_t dots = 0;
            for (size_t k = start; k < end; ++k) dots += text[k] == '.';
            if (dots >= kMaxKeyParts) refuse_at("a key has more than " + std::to_string(kMaxKeyParts) + " dotted parts", line);
            if (array && ++table_counts[std::string(trimmed(std::string_view(text).substr(start, end - start)))] >
                             kMaxTablesOfOneName) {
                refuse_at("more than " + std::to_string(kMaxTablesOfOneName) + " [[" +
                              std::string(trimmed(std::string_view(text).substr(start, end - start))) + "]] tables",
                          line);
            }
            i = end;
            line_start = false;
            key_position = false;
            continue;
        }
        line_start = false;
        if (c == '=') {
            key_position = false;
            key_dots = 0;
        } else if (c == '.' && key_position) {
            if (++key_dots >= kMaxKeyParts) refuse_at("a key has more than " + std::to_string(kMaxKeyParts) + " dotted parts", line);
        } else if ((c == '[' || c == '{') && !key_position) {
            frames.push_back({c, 0});
            key_position = c == '{';
        } else if ((c == ']' || c == '}') && !frames.empty()) {
            frames.pop_back();
            key_position = false;
        } else if (c == ',' && !frames.empty()) {
            if (++frames.back().commas >= kMaxInlineEntries) {
                refuse_at("an inline array or table has more than " + std::to_string(kMaxInlineEntries) + " entries", line);
            }
            key_position = frames.back().open == '{';
            key_dots = 0;
        }
        ++i;
    }
}

}  // namespace PSXZorvV4
