// Instruction-watch state; the captures are filled by translated code.
#include "runtime/interpreter/insn_watch.h"

#include "runtime/clock/host_frame.h"
#include "runtime/trace/fntrace.h"

extern "C" {

uint32_t g_insn_gate_lo = 0;
uint32_t g_insn_gate_hi = 0;
uint32_t g_insn_freeze_addr = 0;
uint32_t g_insn_freeze_nth = 0;
uint32_t g_insn_freeze_count = 0;
uint64_t g_dirty_ram_insn_log_seq = 0;
DirtyRamInsnLogEntry g_dirty_ram_insn_log = {};

uint32_t g_insn_freeze_on_target = 0;
uint32_t g_freeze_snap_valid = 0;
uint32_t g_freeze_snap_pc = 0;
uint32_t g_freeze_snap_insn = 0;
uint32_t g_freeze_snap_tcb = 0;
uint32_t g_freeze_snap_gpr[32] = {};

uint32_t g_s3_smear_lo = 0;
uint32_t g_s3_smear_hi = 0;
uint32_t g_s3_smear_excl = 0;
uint32_t g_s3_smear_valid = 0;
uint32_t g_s3_smear_pc = 0;
uint32_t g_s3_smear_insn = 0;
uint32_t g_s3_smear_old = 0;
uint32_t g_s3_smear_new = 0;
uint32_t g_s3_smear_tgt = 0;
uint32_t g_s3_smear_frame = 0;

uint32_t g_ra_load_watch = 0;
uint32_t g_ra_load_snap_valid = 0;
uint32_t g_ra_load_snap_pc = 0;
uint32_t g_ra_load_snap_insn = 0;
uint32_t g_ra_load_snap_before_ra = 0;
uint32_t g_ra_load_snap_srcaddr = 0;
uint32_t g_ra_load_snap_gpr[32] = {};

void dirty_ram_log_marker(uint32_t pc, uint32_t target, uint32_t value) {
    if (g_insn_log_frozen != 0) return;
    g_dirty_ram_insn_log = DirtyRamInsnLogEntry{};
    g_dirty_ram_insn_log.seq = g_dirty_ram_insn_log_seq++;
    g_dirty_ram_insn_log.pc = pc;
    g_dirty_ram_insn_log.target = target;
    g_dirty_ram_insn_log.frame = uint32_t(psx_host_frame_count());
    g_dirty_ram_insn_log.transferred = uint8_t(value - 56);
}

}  // extern "C"
