// The interpreter's exact-only switch: every fast route off, each instruction and check made in full.
#pragma once

extern "C" {

// Non-zero while only the exact routes run. Starts from PSX_INTERP_EXACT_ONLY (set, non-empty and
// not starting with '0' turns it on).
// The results are the same either way, only slower.
extern int g_interp_exact_only;

}  // extern "C"
