// Guest cycle clock: the cycle count, the charge batch, the device service pass and the
// special time modes (conservative stepping, lockstep replay, frozen and uncharged time).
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
extern int g_psx_guest_time_frozen;
extern uint64_t g_psx_cycle_fast_limit;   // zeroed by every service pass, reset and freeze
// Non-zero while a mod render pass is active (stores go to the render-pass store).
extern int g_psx_render_pass_active;

typedef void (*PsxCycleSampleHook)(uint64_t cycle, uint32_t weight);
extern uint32_t psx_cycle_sample_period;
extern PsxCycleSampleHook psx_cycle_sample_hook;

extern int g_plp_cycle_diag;
extern uint64_t g_plp_svc_calls;

typedef void (*PsxFreezeOverrunFn)(void);

// Caller-owned record of a freeze or uncharged window.
struct PsxCycleFreezeRecord {
    uint64_t count;
    uint64_t next_service;
    uint64_t fast_limit;
    uint32_t batch;
    uint32_t batch_limit;
    uint32_t* local_acc;
    uint32_t local_acc_value;
    uint32_t in_service;
    int32_t bb_defer;
    uint32_t gcs_frac;
    uint32_t gcs_gate_open;
    uint32_t gcs_ram_match;
};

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
// Recalculates psx_next_service_cycle only (never more than 16,384 cycles ahead).
void psx_devices_recompute_deadline(void);
// Called before every device register access.
void psx_devices_mmio_sync(void);
// Called before a read of a register whose value changes only at device events (the CD-ROM's):
// the devices are left behind the present while no device event lies between them and it, and are
// brought up to date otherwise.
void psx_devices_mmio_sync_event_driven(void);
void psx_cycles_reset_for_boot(void);
void psx_cycles_resync_after_restore(void);
void psx_event_step_conservative_env_init(void);
// Tests only: forgets the environment switches read so far; the next use reads them again.
void psx_clock_env_reset_for_test(void);
int psx_cycle_replay_begin(uint64_t count);
uint64_t psx_cycle_replay_end(void);
int psx_cycle_freeze_begin(PsxCycleFreezeRecord* record, uint64_t timeout, PsxFreezeOverrunFn callback);
void psx_cycle_freeze_end(const PsxCycleFreezeRecord* record);
int psx_cycle_uncharged_begin(PsxCycleFreezeRecord* record, uint64_t budget);
uint64_t psx_cycle_uncharged_counted(void);
int psx_cycle_uncharged_end(const PsxCycleFreezeRecord* record);
// Cycles until the next event the guest can observe through an enabled interrupt; at least 1.
uint32_t psx_idle_cycles_to_next_observable_event(void);
void psx_cycles_watchdog_fire(void);
void psx_cycles_pc_sample_fire(void);

// The device time: the cycle up to which every device has been advanced.
uint64_t psx_cycles_device_time(void);

}  // extern "C"
