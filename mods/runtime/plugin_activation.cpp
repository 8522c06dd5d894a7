// Session-start activation of the committed plan's plugins, the tables the hook dispatchers search,
// and the calls made every vertical blank, audio block and frame.
#include "mods/runtime/plugin_activation.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gpu/opengl/presenting/host_hud_draw.h"
#include "devices/spu/spu_output_ring.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/widescreen/ws_scene.h"
#include "mods/runtime/disc/disc_request.h"
#include "mods/runtime/hooks/function_overrides.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/hooks/hook_tables.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "mods/runtime/views/projection_recorders.h"
#include "mods/runtime/mod_services.h"
#include "mods/runtime/resident_packs/resident_packs.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/trace/fntrace.h"

namespace PSXZorvV4 {

namespace {

struct ActivePCMHook {
    PsxModPcmFn pcm;
    const ModResolution::Plugin* plugin;
};

std::vector<ActivePCMHook> s_pcm_hooks;
std::vector<const ModResolution::Plugin*> s_disabled;
std::string s_activation_error;
uint64_t s_vblank_count = 0;

void mix_plugin_pcm(int16_t* samples, int frames) {
    for (const ActivePCMHook& hook : s_pcm_hooks) {
        run_in_plugin_context(hook.plugin, nullptr, [&] { hook.pcm(samples, static_cast<uint32_t>(frames)); });
    }
}

template <typename Row>
void sort_by_address(std::vector<Row>& table) {
    std::stable_sort(table.begin(), table.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
}

void build_tables(const ModResolution& plan) {
    for (const ModResolution::Plugin& plugin : plan.plugins) {
        for (const ModFunctionEntryHook& hook : mod_function_entry_hooks(plugin.id))
            entry_hook_table().push_back({hook.address & 0x1FFFFFFFu, hook.entry, hook.filter, &plugin});
        for (const ModFunctionEntryHook& hook : mod_guest_functions(plugin.id))
            guest_function_table().push_back({hook.address, hook.entry, nullptr, &plugin});
        for (const ModInstructionHook& hook : mod_instruction_hooks(plugin.id))
            address_hook_table().push_back({hook.address, hook.word, hook.instruction, &plugin, hook.memory_address});
        if (PsxModPcmFn pcm = mod_pcm_callback(plugin.id)) s_pcm_hooks.push_back({pcm, &plugin});
    }
    for (const ActiveFunctionEntryHook& row : entry_hook_table()) psx_transfer_mark(row.address);
    for (const ActiveFunctionEntryHook& row : guest_function_table()) psx_transfer_mark(row.address);
    sort_by_address(entry_hook_table());
    sort_by_address(guest_function_table());
    sort_by_address(address_hook_table());
    g_psx_mod_function_entry_hooks = static_cast<uint32_t>(entry_hook_table().size()) + game_netplay_hook_count();
    g_psx_mod_guest_functions = static_cast<uint32_t>(guest_function_table().size());
    g_psx_mod_instruction_hooks = static_cast<uint32_t>(address_hook_table().size());
    if (!s_pcm_hooks.empty()) spu_set_pcm_overlay(mix_plugin_pcm);
}

}  // namespace

std::vector<ActiveFunctionEntryHook>& entry_hook_table() {
    static std::vector<ActiveFunctionEntryHook> table;
    return table;
}

std::vector<ActiveFunctionEntryHook>& guest_function_table() {
    static std::vector<ActiveFunctionEntryHook> table;
    return table;
}

std::vector<ActiveInstructionHook>& address_hook_table() {
    static std::vector<ActiveInstructionHook> table;
    return table;
}

void clear_function_entry_hooks() {
    entry_hook_table().clear();
    guest_function_table().clear();
    address_hook_table().clear();
    if (!s_pcm_hooks.empty()) spu_set_pcm_overlay(nullptr);
    s_pcm_hooks.clear();
    g_psx_mod_function_entry_hooks = game_netplay_hook_count();
    g_psx_mod_guest_functions = 0;
    g_psx_mod_instruction_hooks = 0;
}

bool plugin_disabled(const ModResolution::Plugin* plugin) {
    return plugin != nullptr && std::find(s_disabled.begin(), s_disabled.end(), plugin) != s_disabled.end();
}

void disable_plugin(const ModResolution::Plugin* plugin, const char* what) {
    if (plugin == nullptr || plugin_disabled(plugin)) return;
    std::fprintf(stderr, "psxzorv: mod plugin %s (%s) failed: %s; plugin disabled for this session\n",
                 plugin->id.c_str(), plugin->package.c_str(), what);
    s_disabled.push_back(plugin);
}

void clear_disabled_plugins() { s_disabled.clear(); }

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

namespace {

// Activation after the session resets; false when an override could not be armed.
bool activate_plan() {
    RuntimeMods& mods = runtime_mods();
    if (!plan_active()) return true;
    if (!arm_function_overrides(mods.plan, mods.netplay_view, s_activation_error)) {
        mods.last_error = s_activation_error;
        mods.plan.ok = false;
        disarm_function_overrides();
        clear_function_entry_hooks();
        return false;
    }
    func_override_install();
    mods.activating = true;
    psx_mod_immediate_begin_activation();
    for (const ModResolution::Plugin& plugin : mods.plan.plugins) {
        mod_timed_call(ModTimedStage::plugin_callback, plugin.package, plugin.feature, [&] {
            run_in_plugin_context(&plugin, nullptr, [&] { mod_invoke_activation_plugin(plugin.id); });
            return true;
        });
    }
    psx_mod_immediate_end_activation();
    mods.activating = false;
    clear_function_entry_hooks();
    if (plan_active()) build_tables(mods.plan);
    return true;
}

}  // namespace

extern "C" void mod_runtime_activate_plugins(void) {
    mod_timed_call(ModTimedStage::plugin_activation, "", "", [] {
        psx_host_set_hud_draw_cb(nullptr, nullptr);
        mod_reset_plugin_sessions();
        s_activation_error.clear();
        clear_disabled_plugins();
        disarm_function_overrides();
        forget_disc_request_provider();
        psx_projection_reset_session();
        gpu_ws_set_native_scene_predicate(nullptr);
        psx_ram_reset_size_request();
        psx_mod_clear_function_replacements();
        clear_disc_additions(runtime_mods());
        gpu_hd_textures_shutdown();
        resident_packs_session_reset();
        return activate_plan();
    });
}

extern "C" const char* mod_runtime_activation_error(void) {
    return s_activation_error.empty() ? nullptr : s_activation_error.c_str();
}

extern "C" void mod_runtime_on_vblank(void) {
    ++s_vblank_count;
    const RuntimeMods& mods = runtime_mods();
    if (!plan_active() || mods.netplay_view) return;
    for (const ModResolution::Plugin& plugin : mods.plan.plugins) {
        if (!mod_plugin_has_vblank(plugin.id)) continue;
        run_in_plugin_context(&plugin, nullptr, [&] { mod_invoke_vblank_plugin(plugin.id); });
    }
}

extern "C" uint64_t mod_runtime_vblank_count(void) { return s_vblank_count; }

extern "C" int psx_mod_game_started(void) { return fntrace_is_game_started(); }
