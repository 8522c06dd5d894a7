// The PSX_EXIT_AFTER_MS value: a whole number of milliseconds, or no limit.
#pragma once

// The limit in milliseconds for the variable's text, or 0 for no limit. Unset, empty and "0" mean
// no limit without a word; text that is not a whole number from 0 up (such as "abc", "-5" or "10ms")
// also means no limit, after one warning line on standard error.
long long exit_after_ms_value(const char* text);
