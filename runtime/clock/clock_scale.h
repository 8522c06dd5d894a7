// Guest clock scale: the divisor applied to guest charges, its reciprocal and the gates.
#pragma once

#include <cstdint>

extern "C" {

extern uint32_t g_psx_gcs_recip_q16;  // 0x10000 = no scaling
extern uint32_t g_psx_gcs_frac;       // fraction of a cycle carried between charges
extern int g_psx_gcs_batch;           // scaled charges use the cycle batch

typedef uint32_t (*PsxGcsRamReader)(uint32_t address, uint32_t width);

void psx_guest_cycle_scale_set(uint32_t divisor);
void psx_guest_cycle_scale_set_gated(int gated);
void psx_guest_cycle_scale_gate_open(int open);
int psx_mod_set_guest_cycle_scale_gate(int open);
void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReader reader);
// 1 added; 0 for a full table, a width other than 1, 2 or 4, a misaligned or out-of-RAM address.
int psx_guest_cycle_scale_ram_gate_add(uint32_t address, uint32_t width, uint32_t mask, uint32_t value);
void psx_guest_cycle_scale_ram_gate_clear(void);
// Evaluates the RAM predicates (called at every vertical-blank edge).
void psx_guest_cycle_scale_vblank(void);
uint32_t psx_guest_cycle_scale(void);
uint32_t psx_mod_guest_cycle_scale(void);
uint32_t psx_guest_cycle_scale_config(void);
// out[0] fraction, out[1] gate open, out[2] RAM-gate match.
void psx_guest_cycle_scale_snapshot(uint32_t* out);
void psx_guest_cycle_scale_restore(const uint32_t* record);
// Scales n charged cycles by the effective divisor, carrying the fraction; the whole cycles.
uint32_t psx_guest_cycle_scale_apply(uint32_t n);

// Registers the mod host-output scope query; while it answers non-zero mods cannot move the gate.
void psx_guest_cycle_scale_set_mod_scope_hook(int (*in_scope)(void));
// Tests only: no scaling, no gates, no predicates, no reader or scope hook.
void psx_guest_cycle_scale_reset_for_test(void);

}  // extern "C"
