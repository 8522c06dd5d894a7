// Vsync-query replacement: the mode -1 path of the title's vertical-sync query run by the host with
// the same guest-visible effects and charges, and event-horizon skipping while the CD loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Routine address (0 = replacement off), the vertical-blank counter, the GPUSTAT and timer-1
// pointer variables and the timer-1 cache word (guest addresses).
void psx_vsync_query_hle_configure(uint32_t routine, uint32_t counter_address, uint32_t gpustat_ptr_address,
                                   uint32_t timer1_ptr_address, uint32_t timer1_cache_address);
// 1 when the routine at `pc` was replaced (the CPU then stands at its return), 0 when the guest
// must run it.
int psx_vsync_query_hle_try(CPUState* cpu, uint32_t pc);
// The replacement with explicit addresses: 1 handled, 0 fallback.
int psx_vsync_query_hle_enter(CPUState* cpu, uint32_t pc, uint32_t counter_address, uint32_t gpustat_ptr_address,
                              uint32_t timer1_ptr_address, uint32_t timer1_cache_address);
void psx_vsync_query_hle_set_enabled(int flag);
void psx_vsync_query_hle_set_horizon_enabled(int flag);
void psx_vsync_query_hle_set_extra_horizon_enabled(int flag);
void psx_vsync_query_hle_set_horizon_any(int flag);
// Return addresses of calls that may skip to the event horizon; 0, duplicates and additions
// beyond 48 are ignored.
void psx_vsync_query_hle_add_event_horizon_site(uint32_t return_address);
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t return_address);
// Formats the switches and counters as JSON members into `buffer`; returns the formatted length.
int psx_vsync_query_hle_stats_json(char* buffer, size_t size);
// Hits and cycles of both site lists together, through non-null pointers.
void psx_vsync_query_hle_horizon_totals(uint64_t* out_hits, uint64_t* out_cycles);

// The CD drive's "a load is in progress" query, registered by the drive (absent = no load).
typedef int (*PsxVsyncQueryLoadFn)(void);
void psx_vsync_query_hle_set_load_query(PsxVsyncQueryLoadFn fn);
// Tests only: configuration, switches, site lists and counters back to their start values.
void psx_vsync_query_hle_reset_for_test(void);

}  // extern "C"
