// Determinism self-check: windows that snapshot the machine, record a span of frames, re-simulate
// it from the snapshot with the recorded input and compare the device digests of every frame.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Reads PSX_RB_SELFCHECK and its settings once; nothing happens unless it is enabled.
void psx_selfcheck_init(CPUState* cpu, uint32_t integrity, uint32_t entry);
// Once per frame, after the pads were sampled; a non-zero skip keeps a window from starting.
void psx_selfcheck_finish_frame(int skip);
// At interrupt checks: takes the window's snapshot, or loads it when the load is not made at
// present time. A load restarts the guest and does not return.
void psx_selfcheck_poll(CPUState* cpu, uint32_t hint);
// At present time: the pending load of the next re-simulation pass.
void psx_selfcheck_flush_load(void);
// The input chain's pad of `slot` for this frame (kept while snapshotting and recording).
void psx_selfcheck_note_pad(int slot, uint16_t buttons, const uint8_t sticks[4], int type);
// 1 with port 1's mash buttons (active low) while mashing, else 0.
int psx_selfcheck_mash_override(uint16_t* buttons);

int psx_selfcheck_enabled(void);
// 1 from a window's snapshot request to its end.
int psx_selfcheck_defer_present(void);
// 1 while the self-check re-simulates a window.
int psx_selfcheck_resim_active(void);
int psx_selfcheck_input_locked(void);
// 1 while the recorded input drives the pads (a load pending or re-simulating): host sampling stops.
int psx_selfcheck_replay_input(void);

// Notices to the front end; each may be null.
struct SelfcheckHostHooks {
    void (*snap_loaded)(void);  // after a window's snapshot was loaded
    void (*stopped)(void);      // once netplay has switched the check off for good
};
void psx_selfcheck_set_host_hooks(const SelfcheckHostHooks* hooks);

// Tests only: off with nothing held; `resume` replaces the restart after a snapshot or load
// (null: psx_scheduler_resume_at).
void psx_selfcheck_reset_for_test(void);
void psx_selfcheck_set_resume_for_test(void (*resume)(uint32_t pc));
// Tests only: puts the check in `state` without a window (for the queries' callers).
void psx_selfcheck_set_state_for_test(int state);

}  // extern "C"
