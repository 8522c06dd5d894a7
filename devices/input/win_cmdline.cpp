// Windows command lines, as the Microsoft C runtime splits them: backslashes are literal except
// in a run that ends at a double quote or at the end of a quoted argument, where they are doubled.
#include "devices/input/win_cmdline.h"

#include <cstdlib>
#include <cstring>

namespace {

bool needs_quotes(const char* arg) {
    return arg[0] == '\0' || std::strpbrk(arg, " \t\n\v\"") != nullptr;
}

// Counts every character and stores those that fit before the last byte of the buffer.
struct Writer {
    char* out;
    size_t size;
    size_t length = 0;

    void put(char c) {
        if (out != nullptr && length + 1 < size) out[length] = c;
        ++length;
    }
    void repeat(char c, size_t n) {
        for (size_t i = 0; i < n; ++i) put(c);
    }
};

}  // namespace

extern "C" size_t psx_win_cmdline_quote(const char* arg, char* out, size_t size) {
    if (arg == nullptr) arg = "";
    Writer w{out, size};
    if (!needs_quotes(arg)) {
        for (const char* p = arg; *p != '\0'; ++p) w.put(*p);
    } else {
        w.put('"');
        const char* p = arg;
        for (;;) {
            size_t slashes = 0;
            while (*p == '\\') {
                ++slashes;
                ++p;
            }
            if (*p == '\0') {
                w.repeat('\\', 2 * slashes);  // the closing quote must not be escaped
                break;
            }
            if (*p == '"') {
                w.repeat('\\', 2 * slashes + 1);
            } else {
                w.repeat('\\', slashes);
            }
            w.put(*p++);
        }
        w.put('"');
    }
    if (out != nullptr && size > 0) out[w.length < size ? w.length : size - 1] = '\0';
    return w.length;
}

extern "C" char* psx_win_cmdline_join(int count, const char* const* args) {
    if (count < 0 || args == nullptr) count = 0;
    size_t total = 1;
    for (int i = 0; i < count; ++i) total += psx_win_cmdline_quote(args[i], nullptr, 0) + 1;
    char* line = static_cast<char*>(std::malloc(total));
    if (line == nullptr) return nullptr;
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) line[at++] = ' ';
        at += psx_win_cmdline_quote(args[i], line + at, total - at);
    }
    line[at] = '\0';
    return line;
}
