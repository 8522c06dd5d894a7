// The mod runtime's single state object and the plugin context that callbacks run in.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mods/package_store/package_manager.h"
#include "mods/package_store/selection/resolution.h"
#include "runtime/cpu_state.h"

namespace PSXZorvV4 {

struct RuntimeMods {
    RuntimeMods() : manager(std::filesystem::path()) {}

    // Sectors appended after the disc's end: 2,336-byte mode-2 sectors (subheader twice, user data,
    // EDC, ECC) owned by a plan resource or by `replacement_sectors`.
    struct DiscExtent {
        uint32_t start_lba = 0;
        uint32_t sector_count = 0;
        const uint8_t* sectors = nullptr;
    };
    // Bytes laid over the user-data space (LBA x 2,048 + byte) by a file replacement.
    struct DerivedDiscPatch {
        uint64_t offset = 0;
        std::vector<uint8_t> bytes;
    };
    // An added CD-audio track: PCM sectors of a resource, or a disc track (pcm null) at source_lba.
    struct AudioTrack {
        uint32_t start_lba = 0;
        uint32_t sector_count = 0;
        uint32_t source_lba = 0;
        const uint8_t* pcm = nullptr;
    };

    ModPackageManager manager;
    // The player's own store while a netplay commit replaced `manager`.
    std::optional<ModPackageManager> saved_manager;
    ModResolution plan;
    ModResolution last_plan;
    std::map<uint32_t, std::vector<size_t>> raw_write_index;
    std::map<uint32_t, std::vector<size_t>> user_write_index;
    std::map<uint32_t, std::vector<size_t>> raw_overlay_index;
    std::map<uint32_t, std::vector<size_t>> user_overlay_index;
    std::vector<DiscExtent> disc_extents;
    std::vector<DerivedDiscPatch> derived_disc_patches;
    std::vector<std::vector<uint8_t>> replacement_sectors;
    std::vector<AudioTrack> cdda_tracks;
    uint32_t base_sector_count = 0;
    std::string game_id;
    std::string last_error;
    std::string disc_sha256;
    std::string measured_disc_sha256;
    std::string disc_path;
    std::string effective_disc_path;
    uint32_t main_entry = 0;
    bool initialized = false;
    bool plan_committed = false;
    bool main_writes_decided = false;
    bool main_writes_rejected = false;  // the first dispatch found a guard mismatch
    bool netplay_view = false;
    bool launcher_netplay_context = false;  // the launcher lists mods for a netplay match
    bool disc_patches_enabled = false;   // the drive sees the disc additions and patches
    bool disc_overlay_disabled = false;  // a disc guard failed: no byte patching until initialisation
    bool activating = false;  // plugin activation callbacks are running
    // The launcher's view of the stored selection: marked by every change of it and counted by
    // generation; a netplay vanilla clear takes the mark and counts a generation of its own.
    bool launcher_selection_changed = false;
    uint64_t launcher_selection_generation = 0;
    const ModResolution::Plugin* current_plugin = nullptr;
    CPUState* current_cpu = nullptr;
    bool function_finished = false;
};

// The one state object, built before main and destroyed at exit.
extern RuntimeMods g_runtime_mods;
inline RuntimeMods& runtime_mods() { return g_runtime_mods; }

// initialized and the plan's status flag.
bool plan_active();

// Empties the extents, derived patches, replacement buffers and CD-audio tracks.
void clear_disc_additions(RuntimeMods& mods);

// Empties the activation tables, removes the PCM mix and resets the hook counts.
void clear_function_entry_hooks();

// Runs `call` in the plugin context of `plugin` with `cpu` as the finishable CPU state. A callback
// that throws is reported, its plugin is switched off for the rest of the session, `cpu` is put
// back as it was and false is returned; the context is restored either way.
template <typename Call>
bool run_in_plugin_context(const ModResolution::Plugin* plugin, CPUState* cpu, Call&& call);

// Plugins switched off after their callback threw; emptied at every activation.
bool plugin_disabled(const ModResolution::Plugin* plugin);
void disable_plugin(const ModResolution::Plugin* plugin, const char* what);
void clear_disabled_plugins();

}  // namespace PSXZorvV4

extern "C" {

// The 28-byte saved form of the hook context.
#pragma pack(push, 4)
struct ModHookContext {
    uint32_t function_entry_depth;
    uint32_t replacement_depth;
    const void* current_plugin;
    CPUState* current_cpu;
    uint32_t function_finished;
};
#pragma pack(pop)
static_assert(sizeof(ModHookContext) == 28);

void mod_runtime_function_entry_context_save(ModHookContext* saved);
void mod_runtime_function_entry_context_restore(const ModHookContext* saved);

}  // extern "C"

namespace PSXZorvV4 {

extern uint32_t g_function_entry_depth;

template <typename Call>
bool run_in_plugin_context(const ModResolution::Plugin* plugin, CPUState* cpu, Call&& call) {
    if (plugin_disabled(plugin)) return false;
    ModHookContext saved;
    mod_runtime_function_entry_context_save(&saved);
    RuntimeMods& mods = runtime_mods();
    mods.current_plugin = plugin;
    mods.current_cpu = cpu;
    mods.function_finished = false;
    // A callback that throws leaves the CPU state it was handed as it found it.
    CPUState entry_state;
    if (cpu != nullptr) entry_state = *cpu;
    bool ok = true;
    try {
        call();
    } catch (const std::exception& e) {
        disable_plugin(plugin, e.what());
        ok = false;
    } catch (...) {
        disable_plugin(plugin, "unknown exception");
        ok = false;
    }
    if (!ok && cpu != nullptr) *cpu = entry_state;
    mod_runtime_function_entry_context_restore(&saved);
    return ok;
}

}  // namespace PSXZorvV4
