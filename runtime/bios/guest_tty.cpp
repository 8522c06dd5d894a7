// Guest text output: every character goes into a 64 KiB ring that any thread may read; complete
// lines (or 256 characters) are echoed to standard error as "tty: <line>".
#include "runtime/bios/guest_tty.h"

#include <atomic>
#include <cstdio>

enum : uint32_t { TTY_RING_BYTES = 65536, TTY_LINE_MAX = 256 };

static char s_guest_tty_ring[TTY_RING_BYTES];
static std::atomic<uint64_t> s_total{0};
static char s_line[TTY_LINE_MAX + 1];
static uint32_t s_line_length = 0;

static void echo_line(void) {
    s_line[s_line_length] = '\0';
    std::fprintf(stderr, "tty: %s\n", s_line);
    s_line_length = 0;
}

extern "C" void psx_guest_tty_putchar(int ch) {
    const char c = static_cast<char>(ch);
    const uint64_t total = s_total.load(std::memory_order_relaxed);
    s_guest_tty_ring[total & (TTY_RING_BYTES - 1)] = c;
    s_total.store(total + 1, std::memory_order_release);
    if (c == '\n' || s_line_length == TTY_LINE_MAX) {
        echo_line();
        if (c == '\n' || c == '\r') return;
    } else if (c == '\r') {
        return;
    }
    s_line[s_line_length++] = c;
}

extern "C" size_t psx_guest_tty_snapshot(char* buffer, size_t capacity, uint64_t* total) {
    const uint64_t t = s_total.load(std::memory_order_acquire);
    if (total != nullptr) *total = t;
    uint64_t count = capacity < t ? capacity : t;
    if (count > TTY_RING_BYTES) count = TTY_RING_BYTES;
    if (buffer != nullptr) {
        for (uint64_t i = 0; i < count; ++i) buffer[i] = s_guest_tty_ring[(t - count + i) & (TTY_RING_BYTES - 1)];
    }
    return static_cast<size_t>(count);
}

extern "C" void psx_guest_tty_reset(void) {
    s_total.store(0, std::memory_order_release);
    s_line_length = 0;
}
