// The function-trace filter range from PSX_FN_FILTER.
#pragma once

#include <cstdint>

// Reads PSX_FN_FILTER: lo, one separator (',', '-', ':' or ';', blanks and tabs around it), hi;
// base prefixes allowed. Active only when both parse and hi > lo.
void debug_fn_filter_apply_env(void);
// The range; returns whether the filter is active.
bool debug_fn_filter(uint32_t* lo, uint32_t* hi);
// Sets the range and whether the filter is active (debug commands).
void debug_fn_filter_set(uint32_t lo, uint32_t hi, bool active);
