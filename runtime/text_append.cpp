// Formatted text appended to a buffer that may already be cut at its size.
#include "runtime/text_append.h"

#include <cstdarg>
#include <cstdio>

int text_append(char* buffer, size_t size, int used, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool room = buffer != nullptr && used >= 0 && size_t(used) < size;
    const int n = std::vsnprintf(room ? buffer + used : nullptr, room ? size - size_t(used) : 0, format, args);
    va_end(args);
    return used + (n > 0 ? n : 0);
}
