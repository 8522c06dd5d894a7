// Bounded JSON string writer of the post-processing debug reports.
#include "gpu/opengl/postfx/pfx_json.h"

#include <cstdio>
#include <cstring>

namespace {

void append(PfxJsonOut* out, const char* piece, size_t n) {
    if (!out->ok) return;
    if (out->len + n >= out->cap) {
        out->ok = 0;
        return;
    }
    std::memcpy(out->buf + out->len, piece, n);
    out->len += n;
    out->buf[out->len] = '\0';
}

// The quotes need two bytes after the current length: the quote and the terminator.
void append_quote(PfxJsonOut* out) {
    if (!out->ok) return;
    if (out->cap < out->len + 2) {
        out->ok = 0;
        return;
    }
    append(out, "\"", 1);
}

}  // namespace

void pfx_json_text(PfxJsonOut* out, const char* text) { append(out, text, std::strlen(text)); }

void pfx_json_quote(PfxJsonOut* out, const char* s) {
    if (!out->ok) return;
    append_quote(out);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0 && out->ok; ++p) {
        char piece[8];
        if (*p < 32) {
            std::snprintf(piece, sizeof piece, "\\u%04x", *p);
            append(out, piece, 6);
        } else if (*p == '"' || *p == '\\') {
            piece[0] = '\\';
            piece[1] = static_cast<char>(*p);
            append(out, piece, 2);
        } else {
            append(out, reinterpret_cast<const char*>(p), 1);
        }
    }
    append_quote(out);
}
