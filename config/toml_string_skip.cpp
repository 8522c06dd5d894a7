// Skipping one TOML string while scanning source text by hand.
#include "config/toml_string_skip.h"

#include <string_view>

namespace PSXZorvV4 {

size_t skip_toml_string(const std::string& text, size_t at, int& line) {
    const char c = text[at];
    const size_t n = text.size();
    const std::string_view quotes = c == '"' ? "\"\"\"" : "'''";
    const bool triple = text.compare(at, 3, quotes) == 0;
    size_t i = at + (triple ? 3 : 1);
    while (i < n) {
        if (text[i] == '\n') {
            if (!triple) break;
            ++line;
        }
        if (c == '"' && text[i] == '\\') {
            if (i + 1 < n && text[i + 1] == '\n') ++line;
            i += 2;
        } else if (triple ? text.compare(i, 3, quotes) == 0 : text[i] == c) {
            return i + (triple ? 3 : 1);
        } else {
            ++i;
        }
    }
    return i;
}

}  // namespace PSXZorvV4
