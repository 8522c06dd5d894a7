// Where guest execution reaches the mod runtime: a record of dispatchers the mod runtime installs,
// and the hook counts that let every caller skip them while they are 0.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct PsxModGuestHooks {
    void (*on_dispatch)(uint32_t target);
    int (*function_entry)(CPUState* cpu, uint32_t address);
    int (*guest_function)(CPUState* cpu, uint32_t address);
    void (*instruction)(CPUState* cpu, uint32_t address, uint32_t word);
    // The effective address a load or store at `address` (holding `word`) uses instead of `effective`.
    uint32_t (*memory_address)(CPUState* cpu, uint32_t address, uint32_t word, uint32_t effective);
    int (*try_replacement)(CPUState* cpu, uint32_t address);
    // Whether a function-entry hook is registered at `address` (native units then leave it alone).
    int (*function_entry_has_hook)(uint32_t address);
};

extern PsxModGuestHooks g_psx_mod_guest_hooks;
// The word the interpreter executes for the word fetched at pc; non-null only while mod immediate
// patching is live, and then every instruction takes the single-step route, never a decoded block.
typedef uint32_t (*PsxModImmediatePatchFn)(uint32_t pc, uint32_t word);
extern PsxModImmediatePatchFn g_psx_mod_immediate_patch;
extern uint32_t g_psx_mod_function_entry_hooks;
extern uint32_t g_psx_mod_guest_functions;
extern uint32_t g_psx_mod_instruction_hooks;
// Entries of the function-replacement table.
extern uint32_t g_psx_mod_function_replacements;

// Whether a transfer needs psx_mod_guest_transfer at all.
inline int psx_mod_transfer_hooked(void) {
    return (g_psx_mod_function_entry_hooks | g_psx_mod_guest_functions | g_psx_mod_function_replacements) != 0;
}
// Transfer targets that may reach a function-entry hook, a guest function, a function replacement
// or a function override: one bit per word address modulo 16 KiB. Bits are only ever set, so a
// clear bit proves that no hook, function, replacement or override is at the target.
extern uint64_t g_psx_transfer_marks[64];
void psx_transfer_mark(uint32_t address);
inline int psx_transfer_marked(uint32_t address) {
    const uint32_t bit = (address >> 2) & 0xFFFu;
    return int((g_psx_transfer_marks[bit >> 6] >> (bit & 63u)) & 1u);
}
// Whether a mod function-entry hook waits at `target`.
inline int psx_mod_entry_hooked(uint32_t target) {
    return g_psx_mod_function_entry_hooks != 0 && g_psx_mod_guest_hooks.function_entry_has_hook != nullptr &&
           g_psx_mod_guest_hooks.function_entry_has_hook(target) != 0;
}
// A transfer of guest control to `target`: function-entry hooks, guest functions and function
// replacements. 1 when one of them handled the call; pc then holds where guest code goes on.
int psx_mod_guest_transfer(CPUState* cpu, uint32_t target);

}  // extern "C"
