// Request fields: the substring scan that finds a quoted key's value anywhere in a request line.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The value of the first `"key"` in the line, or null when the key does not occur. A quoted
// value runs to the next quote (no escapes); a bare one to a space, comma, brace or the end; a
// bare all-digit value comes back as "0x" and upper-case hexadecimal. Always NUL-terminated.
char* json_get_str(const char* line, const char* key, char* out, size_t out_size);
// The number after the first `"key"` (bare or quoted, strtol base 0), or `fallback`.
int64_t json_get_int(const char* line, const char* key, int64_t fallback);
// Hexadecimal text with an optional "0x"/"0X", kept to 32 bits.
uint32_t hex_to_u32(const char* text);

}  // extern "C"

// The request "id": a number after `"id"` (optionally quoted), 0 otherwise.
int32_t debug_request_id(const char* line);
// The command name: the "cmd" value, or the first 63 characters of a bare line without trailing
// blanks and carriage returns. `out` holds at least 64 bytes.
void debug_request_name(const char* line, char out[64]);
// Whether the field scan can use a line that opens with '{': every string is closed and the braces
// and brackets outside strings pair up. Bare words, octal and hex numbers pass.
bool debug_request_scannable(const char* line);
