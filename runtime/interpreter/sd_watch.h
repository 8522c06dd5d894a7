// Single-PC watch: the interrupt state at one guest PC named by SD_WATCH_PC, printed a few times.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// When SD_WATCH_PC (hexadecimal, read at start-up) names pc, prints one "[sd-watch]" line with
// the label, the interrupt state and result to standard error; at most 8 lines per process.
void sd_watch(const char* label, CPUState* cpu, uint32_t pc, int result);

}  // extern "C"

// The watched PC, or 1 (never an instruction's PC) when SD_WATCH_PC is unset or 0.
extern const uint32_t g_sd_watch_pc;

// The per-instruction test before calling sd_watch.
inline bool sd_watch_at(uint32_t pc) { return __builtin_expect(pc == g_sd_watch_pc, 0); }
