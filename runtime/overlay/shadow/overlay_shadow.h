// Native-versus-interpreter shadow comparison: a native call is interpreted for real, the unit then
// runs on a copy of the starting state with its memory accesses replayed, and the end states are
// compared; a diverging candidate never runs natively again.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/overlay/overlay_candidate.h"

extern "C" {

// 1 when the candidate may be shadowed: every candidate without a diff address; with one, its
// entry, a range holding it, or a range overlapping one of a candidate entered there.
int cand_selected_for_diff(const OverlayCandidate* candidate);
// Interprets the call on the live state (which keeps the result), runs the unit on a copy and
// records any divergence.
void run_shadow_diff(CPUState* cpu, OverlayCandidate* candidate, uint32_t target);
void overlay_loader_set_diff_mode(int on);
// Shadow calls, divergences and the first diverging address (0 when none); each may be null.
void overlay_loader_get_shadow_summary(uint64_t* shadow_calls, uint64_t* divergences, uint32_t* first_address);
int overlay_loader_dump_shadow(char* buffer, int size);
int overlay_loader_dump_shadow_detail(char* buffer, int size);

}  // extern "C"

// The diff address (0 = every candidate; stored AND 0x1FFFFFFF).
void overlay_shadow_set_address(uint32_t address);
// Whether the dispatcher shadows this candidate now (diff mode, selection, no run in progress,
// target from 64 KiB up, passes below 32 unless an address is set).
bool overlay_shadow_wanted(const OverlayCandidate& candidate, uint32_t target);
// The candidate in the native half of a shadow run, or null.
const OverlayCandidate* overlay_shadow_candidate(void);
void overlay_shadow_count_interior_gated(void);
// Diff mode and address off, every counter and record gone.
void overlay_shadow_reset(void);

// The GTE's side-effect replay and precision speculation, which live above the runtime. Unset,
// the GTE has nothing to replay.
struct OverlayShadowGteOps {
    int (*replay_begin)(void);
    void (*replay_end)(void);
    void (*speculative_end)(void);
};
void overlay_shadow_set_gte_ops(const OverlayShadowGteOps* ops);
