// Instruction watches: exported state that translated code, the dirty-RAM dispatcher and the debug
// server share by name (instruction-log gate and freeze, target snapshot, s3 and ra-load watches).
#pragma once

#include <cstdint>

extern "C" {

extern uint32_t g_insn_gate_lo;  // instruction-log gate window
extern uint32_t g_insn_gate_hi;
extern uint32_t g_insn_freeze_addr;  // physical; freeze the log at its nth execution (0: off)
extern uint32_t g_insn_freeze_nth;
extern uint32_t g_insn_freeze_count;
extern uint64_t g_dirty_ram_insn_log_seq;  // instruction-log sequence; stops while frozen

// The instruction log's single record: only the last marker survives.
struct DirtyRamInsnLogEntry {
    uint64_t seq;
    uint32_t pc, insn, next_pc, target, before_s0, after_s0, sp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, at, k0, k1;
    uint32_t current_tcb, task_ptr, task_mode, task_submode, frame;
    uint8_t transferred;
};
extern DirtyRamInsnLogEntry g_dirty_ram_insn_log;
// Translated code's marker: unless the log is frozen, the record becomes {next sequence, pc,
// target, frame, transferred = value - 56} with every other field 0.
void dirty_ram_log_marker(uint32_t pc, uint32_t target, uint32_t value);

extern uint32_t g_insn_freeze_on_target;  // register snapshot when the target is reached
extern uint32_t g_freeze_snap_valid;
extern uint32_t g_freeze_snap_pc;
extern uint32_t g_freeze_snap_insn;
extern uint32_t g_freeze_snap_tcb;
extern uint32_t g_freeze_snap_gpr[32];

extern uint32_t g_s3_smear_lo;  // a change of s3 inside [lo, hi), except at excl
extern uint32_t g_s3_smear_hi;
extern uint32_t g_s3_smear_excl;
extern uint32_t g_s3_smear_valid;
extern uint32_t g_s3_smear_pc;
extern uint32_t g_s3_smear_insn;
extern uint32_t g_s3_smear_old;
extern uint32_t g_s3_smear_new;
extern uint32_t g_s3_smear_tgt;
extern uint32_t g_s3_smear_frame;

extern uint32_t g_ra_load_watch;  // a load of this value into ra
extern uint32_t g_ra_load_snap_valid;
extern uint32_t g_ra_load_snap_pc;
extern uint32_t g_ra_load_snap_insn;
extern uint32_t g_ra_load_snap_before_ra;
extern uint32_t g_ra_load_snap_srcaddr;
extern uint32_t g_ra_load_snap_gpr[32];

}  // extern "C"
