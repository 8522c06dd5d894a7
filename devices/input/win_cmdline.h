// Windows command lines: quoting arguments so that the Microsoft C runtime splits the line back
// into the same arguments.
#pragma once

#include <cstddef>

extern "C" {

// Quotes one argument (null is empty) into `out` of `size` bytes, writing only what fits with
// its terminating zero; with a null `out` nothing is written. Returns the length of the whole
// quoted form without the zero, whatever fits.
size_t psx_win_cmdline_quote(const char* arg, char* out, size_t size);
// The quoted arguments separated by single spaces, in a new zero-terminated text the caller
// frees; null when no memory is left. A count of 0 or less gives an empty text.
char* psx_win_cmdline_join(int count, const char* const* args);

}  // extern "C"
