// JSON text of replies.
#include "debug/server/json_text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

std::string debug_json_escaped(const char* text) { return debug_json_escaped(text, SIZE_MAX); }

std::string debug_json_escaped(const char* text, size_t cap) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        char piece[8] = {'\\', char(c), '\0'};
        if (c < 0x20) {
            std::snprintf(piece, sizeof piece, "\\u%04X", c);
        } else if (c != '"' && c != '\\') {
            piece[0] = char(c);
            piece[1] = '\0';
        }
        const size_t length = std::char_traits<char>::length(piece);
        if (out.size() + length > cap) break;
        out.append(piece, length);
    }
    return out;
}

void debug_text_append(std::string* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        const size_t at = text->size();
        text->resize(at + size_t(length) + 1);
        std::vsnprintf(text->data() + at, size_t(length) + 1, format, args);
        text->resize(at + size_t(length));
    }
    va_end(args);
}

std::string debug_reply_head(int32_t id) { return "{\"id\":" + std::to_string(id) + ",\"ok\":true"; }
