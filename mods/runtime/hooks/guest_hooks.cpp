// The hook dispatchers: function entries and filters, guest functions, instruction and
// memory-address hooks, the game's own netplay hooks and the saved hook context.
#include "gpu/widescreen/views/ws_render_pass.h"
#include "mods/runtime/hooks/guest_hooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mods/runtime/guest_access.h"
#include "mods/runtime/hooks/hook_tables.h"
#include "mods/runtime/mod_counters.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/env_switch.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/mod_guest_hooks.h"
#include "state/netplay.h"

namespace PSXZorvV4 {

uint32_t g_function_entry_depth = 0;

namespace {

std::vector<ActiveFunctionEntryHook>& game_netplay_table() {
    static std::vector<ActiveFunctionEntryHook> table;
    return table;
}

int s_offline_probe = -1;

bool game_netplay_dispatch_on() {
    if (game_netplay_table().empty()) return false;
    if (s_offline_probe < 0) {
        s_offline_probe = env_switch_is("PSX_GAME_FILTER_OFFLINE_PROBE", "1") ? 1 : 0;
    }
    return psx_netplay_active() || s_offline_probe == 1;
}

int game_netplay_dispatch(CPUState* cpu, uint32_t address) {
    if (!game_netplay_dispatch_on()) return 0;
    const std::vector<ActiveFunctionEntryHook>& table = game_netplay_table();
    const uint32_t physical = address & 0x1FFFFFFFu;
    for (auto row = first_row_at(table, physical); row != table.end() && row->address == physical; ++row) {
        if (row->entry) row->entry(cpu, address);
        if (row->filter && row->filter(cpu, address)) {
            cpu->pc = cpu->r[31];
            return 1;
        }
    }
    return 0;
}

int register_game_netplay_hook(uint32_t address, PsxModEntryFn entry, PsxModFilterFn filter) {
    if (address == 0 || (entry == nullptr && filter == nullptr)) return 0;
    std::vector<ActiveFunctionEntryHook>& table = game_netplay_table();
    const uint32_t physical = address & 0x1FFFFFFFu;
    for (const ActiveFunctionEntryHook& row : table) {
        if (row.address == physical && row.entry == entry && row.filter == filter) return 1;
    }
    table.push_back({physical, entry, filter, nullptr});
    psx_transfer_mark(physical);
    std::stable_sort(table.begin(), table.end(),
                     [](const ActiveFunctionEntryHook& a, const ActiveFunctionEntryHook& b) { return a.address < b.address; });
    g_psx_mod_function_entry_hooks = static_cast<uint32_t>(entry_hook_table().size() + table.size());
    return 1;
}

// A match's own view, outside a local-view render pass: the guest's plugin hooks stay silent.
bool match_view_only() { return runtime_mods().netplay_view && psx_mod_local_view_scope() == 0; }

// Host-output plugins observe entries on a copy whose stores are dropped.
void host_output_entries(CPUState* cpu, uint32_t address) {
    const std::vector<ActiveFunctionEntryHook>& table = entry_hook_table();
    const uint32_t physical = address & 0x1FFFFFFFu;
    for (auto row = first_row_at(table, physical); row != table.end() && row->address == physical; ++row) {
        if (!row->plugin->netplay_host_output || row->entry == nullptr) continue;
        CPUState copy = *cpu;
        copy.read_word = ho_peek_word;
        copy.write_word = ho_drop_word;
        copy.read_half = ho_peek_half;
        copy.write_half = ho_drop_half;
        copy.read_byte = ho_peek_byte;
        copy.write_byte = ho_drop_byte;
        ++g_mod_host_output_depth;
        run_in_plugin_context(row->plugin, &copy, [&] { row->entry(&copy, address); });
        runtime_mods().function_finished = false;
        --g_mod_host_output_depth;
    }
}

}  // namespace

uint32_t game_netplay_hook_count() { return static_cast<uint32_t>(game_netplay_table().size()); }

void install_guest_hooks() {
    PsxModGuestHooks& hooks = g_psx_mod_guest_hooks;
    hooks.function_entry = psx_mod_function_entry;
    hooks.guest_function = psx_mod_dispatch_guest_function;
    hooks.instruction = psx_mod_instruction;
    hooks.memory_address = psx_mod_memory_address;
    hooks.try_replacement = psx_mod_try_function_replacement;
    hooks.function_entry_has_hook = psx_mod_function_entry_has_hook;
}

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" void mod_runtime_function_entry_context_save(ModHookContext* saved) {
    const RuntimeMods& mods = runtime_mods();
    saved->function_entry_depth = g_function_entry_depth;
    saved->replacement_depth = static_cast<uint32_t>(psx_mod_function_replacement_depth());
    saved->current_plugin = mods.current_plugin;
    saved->current_cpu = mods.current_cpu;
    saved->function_finished = mods.function_finished ? 1 : 0;
}

extern "C" void mod_runtime_function_entry_context_restore(const ModHookContext* saved) {
    RuntimeMods& mods = runtime_mods();
    g_function_entry_depth = saved->function_entry_depth;
    mods.current_plugin = static_cast<const ModResolution::Plugin*>(saved->current_plugin);
    mods.current_cpu = saved->current_cpu;
    mods.function_finished = saved->function_finished != 0;
    psx_mod_function_replacement_restore_depth(static_cast<int32_t>(saved->replacement_depth));
}

extern "C" int psx_mod_function_entry(CPUState* cpu, uint32_t address) {
    if (cpu == nullptr || g_psx_mod_function_entry_hooks == 0) return 0;
    // A match's own view feeds only the host-output plugins; inside a local-view pass the rows
    // run as in a game of one's own.
    if (match_view_only()) {
        host_output_entries(cpu, address);
        return game_netplay_dispatch(cpu, address);
    }
    const std::vector<ActiveFunctionEntryHook>& table = entry_hook_table();
    const uint32_t physical = address & 0x1FFFFFFFu;
    for (auto row = first_row_at(table, physical); row != table.end() && row->address == physical; ++row) {
        bool handled = false;
        run_in_plugin_context(row->plugin, cpu, [&] {
            ++g_function_entry_depth;
            if (row->entry) {
                row->entry(cpu, address);
                handled = runtime_mods().function_finished;
            } else if (row->filter) {
                handled = row->filter(cpu, address) != 0;
            }
        });
        if (handled) {
            cpu->pc = cpu->r[31];
            return 1;
        }
    }
    return game_netplay_dispatch(cpu, address);
}

extern "C" int psx_mod_finish_function(CPUState* cpu) {
    RuntimeMods& mods = runtime_mods();
    if ((g_mod_host_output_depth > 0 && mods.netplay_view) || cpu == nullptr || cpu != mods.current_cpu ||
        mods.current_plugin == nullptr) {
        return 0;
    }
    mods.function_finished = true;
    return 1;
}

extern "C" int psx_mod_function_entry_has_hook(uint32_t address) {
    if (g_psx_mod_function_entry_hooks == 0) return 0;
    const uint32_t physical = address & 0x1FFFFFFFu;
    const auto& table = entry_hook_table();
    const auto row = first_row_at(table, physical);
    if (row != table.end() && row->address == physical) return 1;
    const auto& game = game_netplay_table();
    const auto game_row = first_row_at(game, physical);
    return game_row != game.end() && game_row->address == physical && game_netplay_dispatch_on() ? 1 : 0;
}

extern "C" int psx_mod_function_entry_active(void) {
    return g_function_entry_depth != 0 || func_override_active() != 0 || psx_mod_function_replacement_depth() != 0
               ? 1
               : 0;
}

extern "C" int psx_mod_dispatch_guest_function(CPUState* cpu, uint32_t address) {
    if (address >= 0xC0000000u || cpu == nullptr || g_psx_mod_guest_functions == 0) return 0;
    if (match_view_only()) return 0;
    const auto& table = guest_function_table();
    const uint32_t physical = address & 0x1FFFFFFFu;
    const auto row = first_row_at(table, physical);
    if (row == table.end() || row->address != physical) return 0;
    run_in_plugin_context(row->plugin, cpu, [&] { row->entry(cpu, address); });
    cpu->pc = cpu->r[31];
    return 1;
}

extern "C" void psx_mod_instruction(CPUState* cpu, uint32_t address, uint32_t word) {
    if (address >= 0xC0000000u || cpu == nullptr || g_psx_mod_instruction_hooks == 0) return;
    if (match_view_only()) return;
    const auto& table = address_hook_table();
    const uint32_t physical = address & 0x1FFFFFFFu;
    for (auto row = first_row_at(table, physical); row != table.end() && row->address == physical; ++row) {
        if (row->instruction == nullptr || row->word != word || psx_mod_read_word(address) != word) continue;
        const uint32_t pc = cpu->pc;
        run_in_plugin_context(row->plugin, nullptr, [&] { row->instruction(cpu, address); });
        if (cpu->pc != pc) std::abort();
        cpu->r[0] = 0;
    }
}

extern "C" uint32_t psx_mod_memory_address(CPUState* cpu, uint32_t address, uint32_t word, uint32_t effective) {
    if (address >= 0xC0000000u || cpu == nullptr || g_psx_mod_instruction_hooks == 0) return effective;
    if (match_view_only()) return effective;
    const auto& table = address_hook_table();
    const uint32_t physical = address & 0x1FFFFFFFu;
    for (auto row = first_row_at(table, physical); row != table.end() && row->address == physical; ++row) {
        if (row->memory_address == nullptr || row->word != word || psx_mod_read_word(address) != word) continue;
        uint32_t result = effective;
        if (!run_in_plugin_context(row->plugin, nullptr,
                                   [&] { result = row->memory_address(cpu, address, word, effective); })) {
            continue;
        }
        if ((result & 3u) != (effective & 3u)) {
            psx_mod_counter_add("mod.memory_address.bad_alignment", 1);
            continue;
        }
        effective = result;
    }
    return effective;
}

extern "C" int psx_game_register_netplay_function_entry(uint32_t address, PsxModEntryFn entry) {
    return entry == nullptr ? 0 : register_game_netplay_hook(address, entry, nullptr);
}

extern "C" int psx_game_register_netplay_function_filter(uint32_t address, PsxModFilterFn filter) {
    return filter == nullptr ? 0 : register_game_netplay_hook(address, nullptr, filter);
}
