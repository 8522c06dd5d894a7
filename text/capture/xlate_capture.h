// String capture and redirection at dispatch: the helpers of the argument-register scan.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the bytes hold no control code other than line feed and 0x10 outside double-byte
// characters.
bool sj_clean_text(const uint8_t* bytes, size_t length);
