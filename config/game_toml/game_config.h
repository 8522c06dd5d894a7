// The title configuration game.toml: the GameConfig record and its loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_sites.h"
#include "config/game_toml/game_config_widescreen.h"
#include "config/game_toml/runtime_defaults/runtime_config.h"
#include "devices/cdrom/disc_identity.h"  // NetplayDiscExpect, the disc a netplay match expects

namespace PSXZorvV4 {

// One [[recompiler.patch]]: the instruction word at `address` replaced when code is generated.
struct RecompilerPatch {
    std::string id;
    uint32_t address = 0;  // as written
    uint32_t expected = 0;
    uint32_t replacement = 0;
    std::string note;
};

struct GameConfig {
    std::filesystem::path config_path;   // absolute
    std::filesystem::path project_root;

    // [game] (or [program]) and [set]
    std::string name;
    std::string id;
    std::string region;
    int32_t players = 1;
    std::filesystem::path exe;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    uint32_t stack_base = 0;
    std::vector<std::filesystem::path> discs;
    std::vector<std::string> disc_serials;
    std::vector<int32_t> program_discs;  // 1-based positions in `discs`; empty: all
    bool has_disc_crc = false;
    uint32_t disc_crc = 0;
    std::string disc_sha1;
    std::vector<std::string> required_disc_sha256;
    std::vector<std::string> required_disc_fps;

    // [netplay]
    NetplayDiscExpect netplay_disc_expect;
    std::vector<std::string> netplay_required_disc_fps;
    std::string local_viewport;
    std::string local_viewport_aspect;
    std::string local_viewport_renderer;
    std::vector<uint32_t> local_viewport_width_sites;
    uint32_t local_viewport_state_addr = 0;
    std::vector<uint32_t> local_viewport_state_values;
    bool content_negotiation = false;

    // [recompiler]
    std::filesystem::path seeds;
    std::filesystem::path bios_thunks;
    std::filesystem::path bios_config;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string discovery = "whole-image";
    std::string out_stem;
    std::vector<RecompilerPatch> patches;

    RuntimeConfig runtime;

    // [data_shards] and the [recompiler] code lists
    std::vector<uint32_t> data_shard_funcs;
    std::vector<uint32_t> mod_function_entry_funcs;
    std::vector<uint32_t> mod_instruction_sites;
    std::vector<uint32_t> hot_funcs;
    bool load_charge_batch = false;
    std::vector<uint32_t> load_charge_batch_funcs;

    // [load_accel.vsync_query]
    uint32_t vsync_query_func = 0;
    uint32_t vsync_query_counter_addr = 0;
    uint32_t vsync_query_gpustat_ptr_addr = 0;
    uint32_t vsync_query_timer1_ptr_addr = 0;
    uint32_t vsync_query_timer1_cache_addr = 0;
    std::vector<uint32_t> event_horizon_sites;
    std::vector<uint32_t> event_horizon_extra_sites;
    bool event_horizon_any = false;

    // The [widescreen] family
    WidescreenConfig widescreen;
    bool offer_vulkan = false;  // [video] offer_vulkan

    // [[draw_distance.clamp]] and [[mod_immediate.sites]]
    std::vector<DrawDistanceClampSite> draw_distance_clamps;
    std::vector<ModImmediateSite> mod_immediate_sites;
};

// Reads and checks the game.toml at `path` (absolute, or relative to the working folder).
// Throws std::runtime_error with one line of text for the first problem; no partial record.
GameConfig load_game_config(const std::filesystem::path& path);

}  // namespace PSXZorvV4
