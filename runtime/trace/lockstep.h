// Lockstep recorder: the memory hooks of guest accessors and the shadow record/replay brackets.
#pragma once

#include <cstdint>

extern "C" {

extern int32_t g_ls_mode;             // 0 off, 1 record, 2 replay
extern int32_t g_ls_replay_active;    // the interpreter's lockstep replay flag
extern int32_t g_ls_suppress_record;  // while non-zero memory accesses are not recorded

// Record mode: appends the access. Replay mode: the read hook returns the recorded value of the
// matching next read (0 on a mismatch or past the end); the write hook checks the store.
uint32_t ls_read_hook(uint32_t address, uint32_t size, uint32_t value);
void ls_write_hook(uint32_t address, uint32_t size, uint32_t value);
// A store that bypassed the hooks (cache-isolated): the recording cannot be replayed.
void ls_shadow_record_unreplayable(uint32_t address, uint32_t value);
void ls_note_exception_entry(void);

// 1 when a shadow recording started (refused while any shadow or lockstep mode is active).
int ls_shadow_record_begin(void);
// Stops recording; 1 when the recording is replayable (no overflow, no unreplayable store).
int ls_shadow_record_end(uint32_t* out_count, int* out_broken_by_exception);
// 1 when a replay of a replayable recording started.
int ls_shadow_replay_begin(void);
// Stops replaying; 1 when every recorded operation replayed with no divergence and no exhaustion.
int ls_shadow_replay_end(uint32_t* out_replayed, int* out_kind, uint32_t* out_pc, uint32_t* out_address,
                         uint32_t* out_expected, uint32_t* out_actual);
void ls_shadow_abort(void);

}  // extern "C"
