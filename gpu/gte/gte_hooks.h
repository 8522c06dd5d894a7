// Which enhancement layers want the GTE's per-command calls. The GTE tests this one word
// inline and skips the calls to layers whose bit is clear.
#pragma once

#include <cstdint>

extern "C" {

enum : uint32_t {
    GTE_HOOKS_PGXP = 1u << 0,        // pgxp_gte_* record precise geometry
    GTE_HOOKS_WIDESCREEN = 1u << 1,  // gpu_ws_note_gte_sxy / psx_ws_note_gte_project record
    GTE_HOOKS_FG_SOURCE = 1u << 2,   // the frame-generation source table exists
    GTE_HOOKS_PROJECTION = 1u << 3,  // an aspect or field-of-view ratio other than 1:1
    GTE_HOOKS_ALL = 15u,
};

// A layer sets its bit while its hooks record anything and clears it when they stop; bits
// outside GTE_HOOKS_ALL are ignored.
extern uint32_t g_gte_hooks;
void gte_hooks_set(uint32_t bits, int on);

}  // extern "C"
