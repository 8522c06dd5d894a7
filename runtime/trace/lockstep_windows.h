// Block and function lockstep: the frame windows and record-only switches the debug server sets,
// the calls translated code makes at block leaders and function entries and exits, and the first
// divergence as JSON.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Non-zero: block leaders arm no recording (interpreted code is being observed instead).
extern int32_t g_ls_dirty_observe;

// Frames first..last are compared; a last frame of 0 turns the comparison off.
void ls_set_window(uint32_t first, uint32_t last);
// Non-zero: segments are recorded and counted as checked without a replay.
void ls_set_record_only(int flag);
// At every block leader: replays the block recorded since the previous leader and arms a new
// recording here; inside an armed function the first leader starts the function's recording.
void ls_at_leader(uint32_t pc, CPUState* cpu);
// The block result; returns the length written (the text is always terminated).
int ls_get_diverge_json(char* buffer, size_t size);

void ls_func_set_window(uint32_t first, uint32_t last);
void ls_func_set_record_only(int flag);
// Arms the function at `entry` (conflicts, exceptions and frames outside the window are counted).
void ls_func_enter(uint32_t entry, CPUState* cpu);
// Ends the armed function's recording and compares it unless it must be skipped.
void ls_func_exit(uint32_t entry, CPUState* cpu, int valid);
// Replays the function snapshot from `start_pc` and compares the end with `exit_state`.
void lsf_replay_and_compare(const CPUState* exit_state, uint32_t frame, uint32_t start_pc);
// The function result; returns the length written.
int ls_get_func_json(char* buffer, size_t size);

}  // extern "C"

// Windows off, record-only off, nothing armed or found (tests).
void ls_windows_reset(void);
// An exception was taken: an armed function is broken.
void ls_func_note_exception(void);
// Whether a function or a block recording is armed.
bool ls_windows_armed(void);
