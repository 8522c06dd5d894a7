// Request fields: the substring scan that finds a quoted key's value anywhere in a request line.
#include "debug/server/request_fields.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The character after `"key"` and the spaces and colons that follow it (tabs are not skipped),
// or null when the key does not occur.
const char* value_start(const char* line, const char* key) {
    char pattern[80];
    const int n = std::snprintf(pattern, sizeof pattern, "\"%s\"", key);
    if (n <= 0 || size_t(n) >= sizeof pattern) return nullptr;
    const char* at = std::strstr(line, pattern);
    if (at == nullptr) return nullptr;
    at += n;
    while (*at == ' ' || *at == ':') ++at;
    return at;
}

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

extern "C" char* json_get_str(const char* line, const char* key, char* out, size_t out_size) {
    const char* at = value_start(line, key);
    if (at == nullptr || out == nullptr || out_size == 0) return nullptr;
    size_t n = 0;
    const bool quoted = *at == '"';
    if (quoted) {
        ++at;
        while (at[n] != '\0' && at[n] != '"') ++n;
    } else {
        while (at[n] != '\0' && at[n] != ' ' && at[n] != ',' && at[n] != '}') ++n;
    }
    const size_t kept = n < out_size - 1 ? n : out_size - 1;
    std::memcpy(out, at, kept);
    out[kept] = '\0';
    // A bare decimal number becomes hexadecimal text, so address readers accept decimal too.
    if (!quoted && kept > 0 && std::strspn(out, "0123456789") == kept) {
        const unsigned long long value = std::strtoull(out, nullptr, 10);
        std::snprintf(out, out_size, "0x%llX", value);
    }
    return out;
}

extern "C" int64_t json_get_int(const char* line, const char* key, int64_t fallback) {
    const char* at = value_start(line, key);
    if (at == nullptr) return fallback;
    if (*at == '"' && starts_number(at[1])) ++at;
    if (!starts_number(*at)) return fallback;
    return std::strtoll(at, nullptr, 0);
}

extern "C" uint32_t hex_to_u32(const char* text) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    return uint32_t(std::strtoul(text, nullptr, 16));
}

int32_t debug_request_id(const char* line) {
    const char* at = value_start(line, "id");
    if (at == nullptr) return 0;
    if (*at == '"' && starts_number(at[1])) ++at;
    if (!starts_number(*at)) return 0;
    return int32_t(std::strtol(at, nullptr, 0));
}

void debug_request_name(const char* line, char out[64]) {
    if (json_get_str(line, "cmd", out, 64) != nullptr) return;
    size_t n = std::strlen(line);
    if (n > 63) n = 63;
    std::memcpy(out, line, n);
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\r')) --n;
    out[n] = '\0';
}

bool debug_request_scannable(const char* line) {
    int64_t depth = 0;
    bool in_string = false;
    for (const char* p = line; *p != '\0'; ++p) {
        if (in_string) {
            if (*p == '\\' && p[1] != '\0') {
                ++p;
            } else if (*p == '"') {
                in_string = false;
            }
        } else if (*p == '"') {
            in_string = true;
        } else if (*p == '{' || *p == '[') {
            ++depth;
        } else if (*p == '}' || *p == ']') {
            if (--depth < 0) return false;
        }
    }
    return !in_string && depth == 0;
}
