// Request fields: the substring scan that finds a quoted key's value anywhere in a request line.
#include "debug/server/request_fields.h"

#include <cctype>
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

namespace {

// An iterative JSON checker: the request line is short, so its nesting stack is bounded by it.
struct JsonCheck {
    const char* p;
    void blanks() {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    }
    bool string() {
        ++p;  // opening quote
        while (*p != '"') {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\0' || c < 0x20) return false;
            if (c == '\\') {
                ++p;
                if (*p == 'u') {
                    for (int i = 1; i <= 4; ++i) {
                        if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
                    }
                    p += 4;
                } else if (std::strchr("\"\\/bfnrt", *p) == nullptr || *p == '\0') {
                    return false;
                }
            }
            ++p;
        }
        ++p;
        return true;
    }
    bool number() {
        if (*p == '-') ++p;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        } else {
            return false;
        }
        if (*p == '.') {
            ++p;
            if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
            while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        }
        if (*p == 'e' || *p == 'E') {
            ++p;
            if (*p == '+' || *p == '-') ++p;
            if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
            while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        }
        return true;
    }
    bool word(const char* w) {
        const size_t n = std::strlen(w);
        if (std::strncmp(p, w, n) != 0) return false;
        p += n;
        return true;
    }
    bool scalar() {
        switch (*p) {
            case '"': return string();
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }
};

}  // namespace

bool debug_request_well_formed(const char* line) {
    const size_t length = std::strlen(line);
    char* stack = static_cast<char*>(std::malloc(length + 1));
    if (stack == nullptr) return false;
    size_t depth = 0;
    JsonCheck c{line};
    bool ok = false;
    // Each step expects a value; containers push their closer and loop back for members.
    for (;;) {
        c.blanks();
        if (*c.p == '{' || *c.p == '[') {
            const char closer = *c.p == '{' ? '}' : ']';
            ++c.p;
            c.blanks();
            if (*c.p == closer) {
                ++c.p;
            } else {
                stack[depth++] = closer;
                if (closer == '}') {
                    if (*c.p != '"' || !c.string()) break;
                    c.blanks();
                    if (*c.p++ != ':') break;
                }
                continue;
            }
        } else if (!c.scalar()) {
            break;
        }
        // After a value: close containers or move to the next member.
        bool next_value = false;
        bool failed = false;
        while (depth > 0) {
            c.blanks();
            if (*c.p == stack[depth - 1]) {
                ++c.p;
                --depth;
                continue;
            }
            if (*c.p != ',') {
                failed = true;
                break;
            }
            ++c.p;
            if (stack[depth - 1] == '}') {
                c.blanks();
                if (*c.p != '"' || !c.string()) {
                    failed = true;
                    break;
                }
                c.blanks();
                if (*c.p++ != ':') {
                    failed = true;
                    break;
                }
            }
            next_value = true;
            break;
        }
        if (failed) break;
        if (next_value) continue;
        c.blanks();
        ok = *c.p == '\0';
        break;
    }
    std::free(stack);
    return ok;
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
