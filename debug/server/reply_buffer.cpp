// Reply buffer: the lines a command handler appends, sent by the I/O thread when it finishes.
#include "debug/server/reply_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char* s_text = nullptr;
size_t s_capacity = 0;
size_t s_length = 0;
bool s_open = false;      // a handler is running
bool s_overflow = false;  // a line did not fit under the cap
size_t s_cap = kDebugReplyCap;

void append(const char* text, size_t n) {
    if (!s_open || s_overflow) return;
    const size_t needed = s_length + n + 2;
    if (needed > s_cap) {
        s_overflow = true;
        return;
    }
    if (needed > s_capacity) {
        size_t grown = s_capacity == 0 ? 65536 : s_capacity;
        while (grown < needed && grown <= s_cap / 2) grown *= 2;
        if (needed > grown) {
            s_overflow = true;
            return;
        }
        char* bigger = static_cast<char*>(std::realloc(s_text, grown));
        if (bigger == nullptr) {
            s_overflow = true;
            return;
        }
        s_text = bigger;
        s_capacity = grown;
    }
    std::memcpy(s_text + s_length, text, n);
    s_text[s_length + n] = '\n';
    s_text[s_length + n + 1] = '\0';
    s_length += n + 1;
}

}  // namespace

extern "C" void debug_server_send_line(const char* text) { append(text, std::strlen(text)); }

extern "C" void debug_server_send_fmt(const char* format, ...) {
    if (!s_open) return;
    static char scratch[65536];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (n >= 0 && size_t(n) < sizeof scratch) {
        append(scratch, size_t(n));
    } else if (n >= 0) {
        char* big = static_cast<char*>(std::malloc(size_t(n) + 1));
        if (big != nullptr) {
            std::vsnprintf(big, size_t(n) + 1, format, again);
            append(big, size_t(n));
            std::free(big);
        } else {
            s_overflow = true;
        }
    }
    va_end(again);
}

extern "C" void send_ok(int32_t id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

extern "C" void send_error(int32_t id, const char* error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

bool debug_reply_begin(void) {
    if (s_text == nullptr) {
        s_text = static_cast<char*>(std::malloc(65536));
        if (s_text == nullptr) return false;
        s_capacity = 65536;
    }
    s_length = 0;
    s_text[0] = '\0';
    s_overflow = false;
    s_open = true;
    return true;
}

void debug_reply_end(int32_t id) {
    s_open = false;
    if (!s_overflow) return;
    s_length = size_t(std::snprintf(s_text, s_capacity, "{\"id\":%d,\"ok\":false,\"error\":\"reply too large\"}\n", id));
    s_overflow = false;
}

const char* debug_reply_text(void) { return s_text != nullptr ? s_text : ""; }
size_t debug_reply_length(void) { return s_length; }

void debug_reply_release(void) {
    std::free(s_text);
    s_text = nullptr;
    s_capacity = 0;
    s_length = 0;
    s_open = false;
    s_overflow = false;
}

void debug_reply_set_cap_for_tests(size_t cap) { s_cap = cap == 0 ? kDebugReplyCap : cap; }
