// Backdrop recognition of the interpreter: finds the title's backdrop range adjustments in the code
// around an ADDI/ADDIU/ADDU/OR and caches the answer per site.
#pragma once

#include <cstdint>

extern "C" {

// Guest address bounds of the backdrop data, set at recognised sites.
extern uint32_t g_ws_backdrop_lo;
extern uint32_t g_ws_backdrop_hi;

// Traces a register backwards from word `index` of the recognition window to a constant.
int psx_ws_bd_constant(int index, uint32_t start, uint32_t reg, int depth, uint32_t* out);
// Traces a register backwards to a half-word load of the title's camera half-word.
int psx_ws_bd_camera(int index, uint32_t start, uint32_t reg, int depth);

}  // extern "C"

namespace interp {

struct BdSite {
    uint32_t pc;
    uint8_t kind;  // 0 no site, 1 lower bound, 2 upper bound
    uint16_t magnitude;
};

// Candidate sites in a window of code starting at guest address `start`, for the camera half-word at
// `camera`; returns how many (at most 32).
int bd_scan(const uint32_t* words, int count, uint32_t start, uint32_t camera, BdSite* sites);
// The cached answer for pc, recognising again when the code or the word changed.
BdSite bd_site_at(uint32_t pc);

}  // namespace interp
