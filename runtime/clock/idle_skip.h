// Idle skip: proves a polling loop from its interrupt check points and skips whole passes of it up
// to the next event that can raise an enabled interrupt.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// PSX_IDLE_SKIP and PSX_IDLE_SKIP_EXT starting with "1"; -1 until start-up sets them or the first
// use reads the variables.
extern int g_idle_skip_enabled;
extern int g_idle_skip_ext;
// Non-zero turns the check off.
extern int g_idle_note_suppress;
extern uint64_t g_idle_skip_count;
extern uint64_t g_idle_skip_cycles;
extern uint32_t g_idle_skip_last_pc;
extern uint32_t g_idle_skip_last_quantum;

typedef void (*PsxIdleHostWriter)(uint32_t address, uint32_t value);

// 0 during netplay or the self-check, else the enabled switch.
int psx_idle_skip_is_enabled(void);
void psx_idle_skip_set_host_writer(PsxIdleHostWriter writer);
// The bus's last-store tracker; null arguments select a private tracker that records no store.
void psx_idle_skip_set_store_tracker(int* tracker, const uint32_t* last_address, const uint32_t* last_value);
// Copies min(count, 16) check-point PCs whose loops count down a RAM word; none for a negative
// count or a null array.
void psx_idle_skip_set_store_counter_sites(const uint32_t* pcs, int count);
// Only store-counter sites are considered while set; resets the detector.
void psx_idle_skip_set_audited_only(int flag);
// A check with nothing deliverable at resume PC `pc`; may advance guest time by whole loop passes.
void psx_idle_note_check(CPUState* cpu, uint32_t pc);
// Forgets the observed loop (savestate loads, tests).
void psx_idle_skip_reset_detector(void);

}  // extern "C"
