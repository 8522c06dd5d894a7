// The PSX_EXIT_AFTER_MS value: a whole number of milliseconds, or no limit.
#include "frontend/frame_loop/pacing/exit_after_value.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

long long exit_after_ms_value(const char* text) {
    if (text == nullptr || text[0] == 0) return 0;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    const bool whole = text[0] >= '0' && text[0] <= '9' && *end == 0 && errno == 0;
    if (whole) return value;
    std::fprintf(stderr,
                 "psxzorv: warning: PSX_EXIT_AFTER_MS='%s' is not a whole number of milliseconds; running without the "
                 "limit\n",
                 text);
    return 0;
}
