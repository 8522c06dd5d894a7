// Bounded JSON text for the post-processing debug reports.
#pragma once

#include <cstddef>

// A bounded output: text in buf (kept NUL-terminated), its length, and ok, which drops to 0 the first
// time a piece does not fit; after that nothing more is appended.
struct PfxJsonOut {
    char* buf;
    size_t cap;
    size_t len;
    int ok;
};

// Appends text as it is, when it fits with room for the terminator.
void pfx_json_text(PfxJsonOut* out, const char* text);
// Appends s as a quoted JSON string: control bytes as \u00XX, quote and backslash escaped, other
// bytes as they are. Each piece is appended only when it fits with room for the terminator.
void pfx_json_quote(PfxJsonOut* out, const char* s);
