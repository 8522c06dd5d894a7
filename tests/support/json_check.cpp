// A JSON checker for tests: whether a request or reply line is one well-formed JSON value.
#include "support/json_check.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

// An iterative JSON checker: a line's nesting stack is bounded by its length.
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

bool json_well_formed(const char* line) {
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

}  // namespace testsupport
