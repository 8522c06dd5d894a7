// The sorted dispatch tables that activation builds and the hook dispatchers search.
#pragma once

#include <cstdint>
#include <vector>

#include "mods/runtime/plugin_registry.h"
#include "mods/package_store/selection/resolution.h"

namespace PSXZorvV4 {

struct ActiveFunctionEntryHook {
    uint32_t address;
    PsxModEntryFn entry;
    PsxModFilterFn filter;
    const ModResolution::Plugin* plugin;
};

struct ActiveInstructionHook {
    uint32_t address;
    uint32_t word;
    PsxModEntryFn instruction;
    const ModResolution::Plugin* plugin;
    PsxModMemoryAddressFn memory_address;
};

std::vector<ActiveFunctionEntryHook>& entry_hook_table();
std::vector<ActiveFunctionEntryHook>& guest_function_table();
std::vector<ActiveInstructionHook>& address_hook_table();
// Rows of the game's own netplay hooks, counted into the function-entry count.
uint32_t game_netplay_hook_count();

// The first row whose address is not below the physical address of `address`.
template <typename Row>
typename std::vector<Row>::const_iterator first_row_at(const std::vector<Row>& table, uint32_t physical) {
    size_t lo = 0, hi = table.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (table[mid].address < physical) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return table.begin() + static_cast<std::ptrdiff_t>(lo);
}

}  // namespace PSXZorvV4
