// Guest cycle clock: the cycle count, the charge batch and the device service pass.
#pragma once

#include <cstdint>

extern "C" {

// Read and written by translated code by name.
extern uint64_t psx_cycle_count;          // cycles charged and folded in
extern uint32_t g_psx_cyc_batch;          // charged, not yet folded in
extern uint32_t g_psx_cyc_batch_limit;    // size at which the batch folds in; 0 = no batch open
extern int g_psx_cyc_bb_defer;            // >= 1: the batch grows without the limit test
extern uint32_t* g_psx_cyc_local_acc;     // running translated function's accumulator, or null
extern uint64_t psx_next_service_cycle;   // 0 = service at the next charge
extern uint32_t psx_in_device_service;    // set during a service pass
extern int g_event_step_conservative;
extern uint64_t g_psx_cycle_fast_limit;   // zeroed by every service pass, reset and freeze
// Non-zero while a mod render pass is active (stores go to the render-pass store).
extern int g_psx_render_pass_active;

// psx_cycle_count + the open batch + the registered local accumulator.
uint64_t psx_get_cycle_count(void);
// Charges n cycles now, folding an open batch in first; services the devices when due.
void psx_advance_cycles(uint32_t n);
// The charge path of lockstep replay, frozen time and conservative stepping.
void psx_advance_cycles_slow(uint32_t n);
// Folds the local accumulator and the batch in.
void psx_cyc_batch_flush(void);
// Brings every device up to the present in the fixed order (ignored during a pass).
void psx_devices_service_to_now(void);

}  // extern "C"
