// Overlay runtime services record: the 59-slot table of runtime services that code modules and
// overlay units call through, in the slot order the code generator indexes.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

enum { OVERLAY_CALLBACK_SLOTS = 59 };

// Every slot holds a function pointer, except slot 7 (always null), slots 9, 10, 11 and 46 (the
// addresses of g_psx_call_bail, g_psx_bail_first, g_psx_bail_resolved and g_debug_last_store_pc)
// and slot 43 (the address of the constant five-hook precise-geometry table).
struct OverlayLoaderCallbacks {
    const void* slot[OVERLAY_CALLBACK_SLOTS];
};
static_assert(sizeof(OverlayLoaderCallbacks) == OVERLAY_CALLBACK_SLOTS * sizeof(void*), "59 pointer slots");

// Fills the table (the same values every time) and returns its address, valid for the process.
const OverlayLoaderCallbacks* overlay_loader_callbacks(void);

// Services for running units (slots 0, 3 and 16; the interrupt checks of slots 1 and 2 are in
// runtime/overlay/irq/overlay_irq.h).
void overlay_dispatch_call_probed(CPUState* cpu, uint32_t target, uint32_t return_address);
void overlay_cpu_charge(uint32_t cycles);
void psx_native_bad_entry(CPUState* cpu, uint32_t address, uint32_t code);
// Raised by a unit's bad-entry report during its call; the dispatcher clears it and interprets.
extern int g_native_bad_entry;

}  // extern "C"

// An upper area's service for one of its slots (GPU, widescreen, mods), handed in before the
// table is first filled; slots the runtime fills itself are refused (returns false).
bool overlay_services_provide(int slot, const void* function);
// Bad entries reported by units: raised flag (cleared by taking it), last address, code, count.
bool overlay_services_take_bad_entry(void);
void overlay_loader_bad_entry_stats(uint32_t* address, uint32_t* code, uint64_t* count);
