// The diagnostic traces a game run arms just before the guest starts.
#pragma once

#include <cstdint>

// PSX_PARITY_WATCH's list: comma-separated numbers read with strtoul base 0, empty items skipped,
// at most six; returns how many were read into `out`.
int parse_parity_watch(const char* text, uint32_t out[6]);

// PSX_PARITY_TRACE arms the parity trace (with PSX_PARITY_TCB, PSX_PARITY_TRIGGER and
// PSX_PARITY_WATCH); PSX_PARITY_TRACE or PSX_DEVTRACE arms the device trace. Prints a line for
// each trace armed.
void arm_run_traces(void);
