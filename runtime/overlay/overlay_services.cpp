// Overlay runtime services record: the runtime's own slots, the slots handed in by the areas above
// it, and the services that running units call back into.
#include "runtime/overlay/overlay_services.h"

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/clock/latency.h"
#include "runtime/clock/load_timing.h"
#include "runtime/clock/step_boundary.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/traps.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/call_contract.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram_xprobe.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/irq/overlay_irq.h"
#include "runtime/trace/fntrace.h"

namespace {

OverlayLoaderCallbacks s_callbacks;
const void* s_provided[OVERLAY_CALLBACK_SLOTS];

// The slots the runtime fills itself; every other slot but 7 is an upper area's.
template <typename T>
const void* fn(T* f) {
    return reinterpret_cast<const void*>(f);
}

void init_callbacks(void) {
    for (int i = 0; i < OVERLAY_CALLBACK_SLOTS; ++i) s_callbacks.slot[i] = s_provided[i];
    const void** s = s_callbacks.slot;
    s[0] = fn(overlay_dispatch_call_probed);
    s[1] = fn(overlay_ci_wrapper);
    s[2] = fn(overlay_ci_at_wrapper);
    s[3] = fn(overlay_cpu_charge);
    s[5] = fn(psx_syscall);
    s[6] = fn(psx_unknown_dispatch);
    s[7] = nullptr;
    s[8] = fn(psx_restore_state_escape);
    s[9] = &g_psx_call_bail;
    s[10] = &g_psx_bail_first;
    s[11] = &g_psx_bail_resolved;
    s[16] = fn(psx_native_bad_entry);
    s[17] = fn(psx_cyc_load_word_slow);
    s[18] = fn(psx_cyc_load_half_slow);
    s[19] = fn(psx_cyc_load_byte);
    s[20] = fn(psx_cyc_lwc2_read);
    s[21] = fn(psx_icache_fetch_fn);
    s[22] = fn(psx_muldiv_set);
    s[23] = fn(psx_muldiv_stall);
    s[24] = fn(psx_mult_latency_s);
    s[25] = fn(psx_mult_latency_u);
    s[26] = fn(psx_gte_stall);
    s[27] = fn(psx_gte_read);
    s[28] = fn(psx_slice_block_impl);
    s[33] = fn(psx_rfe_mark_escape);
    s[42] = fn(psx_game_text_native_ok);
    s[46] = &g_debug_last_store_pc;
    s[55] = fn(psx_cpu_step_boundary_enabled);
    s[56] = fn(psx_cpu_step_boundary_fn);
    s[57] = fn(psx_game_break);
}

bool runtime_slot(int slot) {
    switch (slot) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 16:
    case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27:
    case 28: case 33: case 42: case 46: case 55: case 56: case 57:
        return true;
    default:
        return false;
    }
}

uint32_t s_bad_entry_address = 0;
uint32_t s_bad_entry_code = 0;
uint64_t s_bad_entry_count = 0;

}  // namespace

int g_native_bad_entry = 0;

extern "C" const OverlayLoaderCallbacks* overlay_loader_callbacks(void) {
    init_callbacks();
    return &s_callbacks;
}

bool overlay_services_provide(int slot, const void* function) {
    if (slot < 0 || slot >= OVERLAY_CALLBACK_SLOTS || runtime_slot(slot)) return false;
    s_provided[slot] = function;
    return true;
}

extern "C" void overlay_dispatch_call_probed(CPUState* cpu, uint32_t target, uint32_t return_address) {
    const uint32_t site_pc = return_address - 8;
    dirty_ram_xprobe_call_note(cpu, target, site_pc, 0);
    const int phase = g_exec_phase;
    g_exec_phase = 3;
    ++g_mixed_depth;
    psx_dispatch_call(cpu, target, return_address);
    --g_mixed_depth;
    g_exec_phase = phase;
    dirty_ram_xprobe_call_note(cpu, target, site_pc, 1);
}


// Charged as the machine core charges translated code.
extern "C" void overlay_cpu_charge(uint32_t cycles) { psx_cpu_charge(cycles); }

extern "C" void psx_native_bad_entry(CPUState*, uint32_t address, uint32_t code) {
    g_native_bad_entry = 1;
    s_bad_entry_address = address;
    s_bad_entry_code = code;
    ++s_bad_entry_count;
}

bool overlay_services_take_bad_entry(void) {
    const bool raised = g_native_bad_entry != 0;
    g_native_bad_entry = 0;
    return raised;
}

void overlay_loader_bad_entry_stats(uint32_t* address, uint32_t* code, uint64_t* count) {
    if (address != nullptr) *address = s_bad_entry_address;
    if (code != nullptr) *code = s_bad_entry_code;
    if (count != nullptr) *count = s_bad_entry_count;
}
