// BIOS high-level emulation: the kernel-call tier (B0 event functions), the boot skip and the
// record ring of the calls the hook sees.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

typedef int (*PsxBiosHleHook)(CPUState* cpu, uint32_t vector);

// Null while neither tier is on; handed to code modules.
extern PsxBiosHleHook g_psx_bios_hle_hook;

// What start-up knows when it plans the BIOS run.
struct PsxBiosHlePlanRequest {
    uint32_t bios_hle;            // kernel-call HLE requested
    uint32_t keep_intro;          // keep the BIOS intro
    uint32_t fast_boot;
    uint32_t has_deliver_event_ret;  // the image has an event-delivery return address
    uint32_t has_shell_entry;        // the image has a shell entry
    uint32_t game_entry_known;       // the title's game code start is known
};

struct PsxBiosHlePlan {
    uint32_t kernel_hle;
    uint32_t boot_skip;
    uint32_t kernel_unavailable;
    uint32_t boot_skip_unavailable;
};

// Turns each tier on only when wanted and the active image supports it; resets boot-skip-done and
// sets the hook when either tier is on.
void psx_bios_hle_configure(uint32_t kernel_hle_wanted, uint32_t boot_skip_wanted);
PsxBiosHlePlan psx_bios_hle_plan(PsxBiosHlePlanRequest request);
uint32_t psx_bios_hle_enabled(void);
uint32_t psx_bios_hle_boot_skip_enabled(void);
// Boot skip on and the game not started yet (the frame loop presents unthrottled).
uint32_t psx_bios_hle_boot_turbo_active(void);
const char* psx_bios_hle_backend_name(void);

// The hook: 1 when the call was performed here (r2 holds its result and the BIOS code must not
// run), 0 when the BIOS code runs as usual. `vector` is 0xA0, 0xB0, 0xC0 or the shell entry.
int bios_hle_dispatch(CPUState* cpu, uint32_t vector);

enum : uint32_t { PSX_HLE_RING_SIZE = 16384 };
enum : uint8_t { PSX_HLE_ROUTE_BIOS = 0, PSX_HLE_ROUTE_PERFORMED = 1, PSX_HLE_ROUTE_BOOT_SKIP = 2 };

struct PsxHleRecord {
    uint64_t seq;
    uint64_t cycle_first;
    uint64_t cycle_last;
    uint32_t vector;
    uint32_t function;  // r9
    uint32_t a[4];      // r4..r7
    uint32_t ra;        // r31
    uint32_t v0;        // result (r2)
    uint32_t repeat;
    uint32_t tcb;       // current TCB address
    uint8_t route;      // PSX_HLE_ROUTE_*
    uint8_t in_exception;
};

uint64_t psx_hle_ring_seq(void);
// The record with that sequence while it is among the last 16,384 written, else null.
const PsxHleRecord* psx_hle_ring_entry(uint64_t seq);

// Tests only: both tiers off, no hook, an empty ring.
void psx_bios_hle_reset_for_test(void);

}  // extern "C"

// Records one call seen by the hook (a repeat of one of the last eight records raises its count).
void bios_hle_record(const CPUState* cpu, uint32_t vector, uint32_t function, uint8_t route, uint32_t result);
// Empties the ring (tests, through psx_bios_hle_reset_for_test).
void bios_hle_ring_clear(void);
// The B0 event function `function` performed on the guest's event table: 1 with r2 set and its
// cycles charged, 0 when it is not one of them or the table is unusable.
int bios_hle_event_call(CPUState* cpu, uint32_t function);
