// Applying game.toml at start-up, group by group, with the environment overrides of each group.
#include "frontend/startup/config_steps/game_config_apply.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/disc_and_bios/bios_for_run.h"
#include "config/disc_and_bios/disc_content.h"
#include "config/disc_and_bios/disc_roster.h"
#include "config/disc_and_bios/tas_disc_relocation.h"
#include "config/settings/player_settings_apply.h"
#include "config/projection_scale.h"
#include "frontend/game_run/start_hooks.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/overlay_worker_inputs.h"
#include "frontend/startup/config_steps/title_presentation.h"
#include "frontend/startup/config_steps/title_widescreen.h"
#include "frontend/startup/env_number.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/clock/vsync_query.h"
#include "runtime/env_switch.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "state/input_routes/input_route_session.h"
#include "state/savestates/source_stateio.h"

namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kRegionMinimum = 0x10000u;
constexpr uint16_t kDefaultDebugPort = 4370;

// Set and with a leading "1".
bool env_flag_on(const char* name, bool fallback) {
    const char* value = env_switch_text(name);
    return value ? value[0] == '1' : fallback;
}

void apply_identity(StartupState& state) {
    const PSXZorvV4::GameConfig& config = *state.config;
    GameRunValues& g = game_run_values();
    g.title_name = config.name;
    g.title_id = config.id;
    g.region = config.region;
    g.players = config.players;
    PSXZorvV4::set_required_disc_lists(config.required_disc_sha256, config.required_disc_fps);
    state.audio_buffer_ms = int32_t(config.runtime.buffer_ms);
    apply_title_local_viewport(config);
    PSXZorvV4::mod_runtime_set_netplay_content_negotiation(config.content_negotiation);
}

// The SHA-256 of a disc asset (a cue sheet with its tracks, or a plain file) as 64 lower-case
// hexadecimal digits, empty when it cannot be computed.
std::string asset_digest_hex(const std::string& path) {
    uint8_t kind = 0;
    uint8_t digest[32];
    if (!input_route_session_asset_digest(path.c_str(), &kind, digest)) return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// A resumed input route's discs at this machine's paths (PSX_TAS_RESUME_DISC_RELOCATION): the
// relocation file must match the configuration's and the route's digests, the roster and the
// digest of every relocated disc; on success `set` holds the relocated paths.
bool relocate_discs(const StartupState& state, std::vector<std::string>* set) {
    const std::string file = env_switch_string("PSX_TAS_RESUME_DISC_RELOCATION");
    if (file.empty() || env_switch_string("PSX_TAS_RESUME_STATE").empty() ||
        env_switch_string("PSX_TAS_RESUME_COMPATIBLE_BUILD") != "1" || !state.options.disc) {
        return false;
    }
    char config_digest[SOURCE_STATEIO_HEX_BYTES];
    char route_digest[SOURCE_STATEIO_HEX_BYTES];
    if (!source_stateio_file_sha256(state.active_config_path.c_str(), config_digest) ||
        !source_stateio_route_sha256(route_digest)) {
        return false;
    }
    std::vector<std::string> relocated;
    if (!psx_tas_disc_relocation::load(file, config_digest, route_digest, *set, *state.options.disc, asset_digest_hex,
                                       &relocated)) {
        return false;
    }
    *set = std::move(relocated);
    return true;
}

void apply_discs(StartupState& state, const std::vector<std::string>& set) {
    const PSXZorvV4::GameConfig& config = *state.config;
    const std::vector<std::string> roster = PSXZorvV4::disc_roster_program_subset(
        set, std::vector<int>(config.program_discs.begin(), config.program_discs.end()));
    if (!config.program_discs.empty()) {
        std::printf("psxzorv: program of a %zu-disc set; this build boots %zu of them (first: set disc %d)\n",
                    config.discs.size(), roster.size(), config.program_discs.front());
    }
    if (!roster.empty()) state.chosen_disc = roster.front();
}

void apply_runtime_values(const PSXZorvV4::RuntimeConfig& runtime) {
    GameRunValues& g = game_run_values();
    g.fast_loading_optout = runtime.fast_loading_optout;
    if (runtime.window_title_set) g.window_title = runtime.window_title;
    g.debug_port = runtime.debug_port_set ? runtime.debug_port : kDefaultDebugPort;
    g.language = runtime.language;
    g.languages = runtime.languages;
}

void report_deprecated_load_keys(const PSXZorvV4::RuntimeConfig& runtime) {
    if (!runtime.turbo_loads_set && !runtime.offer_turbo_loads_set) return;
    std::printf("psxzorv: game.toml [runtime] %s%s%s is DEPRECATED and ignored; load acceleration is off unless the "
                "player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
                runtime.turbo_loads_set ? "turbo_loads" : "",
                runtime.turbo_loads_set && runtime.offer_turbo_loads_set ? " / " : "",
                runtime.offer_turbo_loads_set ? "offer_turbo_loads" : "");
}

void apply_turbo_audio_sink(const PSXZorvV4::RuntimeConfig& runtime) {
    if (!runtime.turbo_audio_sink) return;
    game_run_values().turbo_audio_sink = true;
    std::printf("psxzorv: turbo_audio_sink enabled (opt-in)\n");
}

void apply_idle_skip(const PSXZorvV4::RuntimeConfig& runtime) {
    const bool env_enable = env_switch_set("PSX_IDLE_SKIP");
    const bool env_ext = env_switch_set("PSX_IDLE_SKIP_EXT");
    g_idle_skip_enabled = env_flag_on("PSX_IDLE_SKIP", runtime.idle_skip) ? 1 : 0;
    psx_idle_skip_set_host_writer(psx_host_write_word);
    psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    g_idle_skip_ext = env_flag_on("PSX_IDLE_SKIP_EXT", runtime.idle_skip_store_counters) ? 1 : 0;
    const std::vector<uint32_t>& sites = runtime.idle_skip_store_counter_sites;
    psx_idle_skip_set_store_counter_sites(sites.data(), int(sites.size()));
    const int wait_family = psx_build_idle_wait_configure();
    std::printf("psxzorv: idle_skip %s%s\n", g_idle_skip_enabled ? "enabled" : "disabled",
                wait_family >= 0 ? " (build-selected wait family)" : env_enable ? " (environment override)" : "");
    if (g_idle_skip_enabled && g_idle_skip_ext) {
        const size_t audited = wait_family < 0 ? sites.size() : size_t(wait_family);
        std::printf("psxzorv: idle_skip store-counter loops on%s, %zu audited site(s)%s\n",
                    env_ext ? " (environment override)" : "", audited,
                    audited == 0 ? " -- none listed, so nothing is skipped" : "");
    }
}

void apply_event_horizon_sites(const PSXZorvV4::GameConfig& config) {
    for (const uint32_t site : config.event_horizon_sites) psx_vsync_query_hle_add_event_horizon_site(site);
    for (const uint32_t site : config.event_horizon_extra_sites) psx_vsync_query_hle_add_extra_event_horizon_site(site);
    if (config.vsync_query_func != 0) {
        psx_vsync_query_hle_configure(config.vsync_query_func, config.vsync_query_counter_addr,
                                      config.vsync_query_gpustat_ptr_addr, config.vsync_query_timer1_ptr_addr,
                                      config.vsync_query_timer1_cache_addr);
    }
}

void apply_guest_clock(const PSXZorvV4::RuntimeConfig& runtime) {
    psx_guest_cycle_scale_set_gated(runtime.guest_cycle_scale_gated ? 1 : 0);
    g_psx_gcs_batch = env_flag_on("PSX_GCS_BATCH", runtime.guest_cycle_scale_batch) ? 1 : 0;
    psx_guest_cycle_scale_ram_gate_clear();
    psx_guest_cycle_scale_set_ram_reader(gcs_gate_read_ram);
    for (const auto& gate : runtime.guest_cycle_scale_gate) {
        psx_guest_cycle_scale_ram_gate_add(gate.addr, gate.size, gate.mask, gate.value);
    }
    uint32_t scale = runtime.guest_cycle_scale;
    if (const char* text = env_switch_text("PSX_GUEST_CYCLE_SCALE")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value >= 1) scale = uint32_t(value);
    }
    psx_guest_cycle_scale_set(scale);
    const uint32_t applied = psx_guest_cycle_scale_config();
    if (applied != 1) {
        std::fprintf(stderr,
                     "[timing] guest_cycle_scale %u%s%s (instructions charge 1/%u of their guest cycles; "
                     "VBlank/timers/CD/SPU/DMA unchanged)\n",
                     applied, runtime.guest_cycle_scale_gate.empty() ? "" : ", RAM gate",
                     runtime.guest_cycle_scale_gated ? ", mod gate" : "", applied);
    }
}

void apply_program_and_bios(StartupState& state) {
    const PSXZorvV4::GameConfig& config = *state.config;
    const PSXZorvV4::RuntimeConfig& runtime = config.runtime;
    GameRunValues& g = game_run_values();
    g.forced_cpu_present = env_switch_on("PSX_GL_FORCE_CPU_PRESENT");
    g.program_entry = config.entry_pc;
    g.fast_boot = runtime.fast_boot;
    g.bios_hle = runtime.bios_hle;
    state.bios_hle_keep_intro = runtime.bios_hle_keep_intro;
    PSXZorvV4::mod_runtime_set_hide_hidden_features(runtime.hide_hidden_mod_features);
    g.openbios = runtime.openbios;
    // [runtime] openbios = false: the player's BIOS, never the build's own one in its place.
    set_prefer_builtin_bios(runtime.openbios);
    g.exe_path = config.exe.string();
    g.load_address = config.load_address;
    psx_hle_scheduler_set_default(runtime.hle_scheduler ? 1 : 0);
}

void apply_overlay_region(const PSXZorvV4::GameConfig& config) {
    const uint32_t load = config.load_address & kPhysicalMask;
    const uint32_t text_end = (config.load_address + config.text_size) & kPhysicalMask;
    if (text_end > kRegionMinimum) g_overlay_region_floor = text_end;
    if (load > kRegionMinimum && load < g_overlay_region_floor) g_text_image_lo = load;
    if (config.runtime.overlay_region_floor_set && (config.runtime.overlay_region_floor & kPhysicalMask) >= kRegionMinimum) {
        g_overlay_region_floor = config.runtime.overlay_region_floor & kPhysicalMask;
    }
    // Unset or empty gives 0, below every floor.
    const uint32_t floor = uint32_t(startup_env_number("PSX_OVERLAY_REGION_FLOOR", 0)) & kPhysicalMask;
    if (floor >= kRegionMinimum) g_overlay_region_floor = floor;
    std::printf("psxzorv: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                g_overlay_region_floor, g_text_image_lo);
}

}  // namespace

int apply_game_config(StartupState& state) {
    if (!state.config) return -1;
    const PSXZorvV4::GameConfig& config = *state.config;
    std::vector<std::string> discs;
    for (const auto& disc : config.discs) discs.push_back(disc.string());
    if (env_switch_text("PSX_TAS_RESUME_DISC_RELOCATION") && !relocate_discs(state, &discs)) {
        std::fprintf(stderr, "tas-stateio: disc resource relocation rejected\n");
        return 2;
    }
    apply_identity(state);
    apply_discs(state, discs);
    apply_runtime_values(config.runtime);
    report_deprecated_load_keys(config.runtime);
    apply_turbo_audio_sink(config.runtime);
    apply_idle_skip(config.runtime);
    apply_event_horizon_sites(config);
    apply_title_presentation(config);
    // settings.toml and PSX_GTE_FOV_SCALE may replace the title's scale later; no file, no scale.
    const std::string& path = state.active_config_path;
    player_settings_run_values().fov_scale = path.empty() ? 1.0 : psx_projection_scale_load_config(path.c_str());
    apply_guest_clock(config.runtime);
    apply_title_present_values(config.runtime);
    apply_title_widescreen(config);
    apply_title_host_look(config.runtime);
    apply_title_controller(config.runtime);
    apply_program_and_bios(state);
    apply_overlay_region(config);
    overlay_worker_inputs_store(config);
    return -1;
}
