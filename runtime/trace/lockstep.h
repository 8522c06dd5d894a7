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
// Bracket the debug server's own memory accesses, which are never recorded (the depth stays >= 0).
void ls_suppress_begin(void);
void ls_suppress_end(void);

}  // extern "C"

// Divergence kinds of a replay.
enum { LS_DIV_NONE = 0, LS_DIV_READ = 1, LS_DIV_WRITE = 2, LS_DIV_WRITE_VALUE = 3 };

struct LsOp {
    uint8_t is_write;
    uint8_t size;
    uint32_t address;
    uint32_t value;
};

struct LsTraceState {
    const LsOp* ops;
    uint32_t count;
    uint32_t replayed;
    bool overflow;
    bool unreplayable;
    bool exhausted;
    int div_kind;
    uint32_t div_pc, div_address, div_expected, div_actual;
};

// The trace for the block and function comparisons: cleared and recording (mode 1), replaying from
// the first operation (mode 2, replay active), stopped; the replay's current PC for divergences.
// Only the lockstep comparison runs it, from translated code's block and function calls.
void ls_trace_record(void);
void ls_trace_replay(void);
void ls_trace_stop(void);
void ls_trace_set_replay_pc(uint32_t pc);
LsTraceState ls_trace_state(void);
