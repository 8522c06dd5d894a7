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
