// Formatted text appended to a buffer that may already be cut at its size.
#pragma once

#include <cstddef>

// Prints after the first `used` characters while room remains; returns the full length the text
// would have (used plus what this part needs).
int text_append(char* buffer, size_t size, int used, const char* format, ...) __attribute__((format(printf, 4, 5)));
