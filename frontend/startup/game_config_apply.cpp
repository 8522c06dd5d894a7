// Applying game.toml at start-up, group by group, with the environment overrides of each group.
#include "frontend/startup/game_config_apply.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "config/disc_roster.h"
#include "frontend/game_run/start_hooks.h"
#include "runtime/clock_scale.h"
#include "runtime/dirty_ram.h"
#include "runtime/guest_threads.h"

namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kRegionMinimum = 0x10000u;

// Set and with a leading "1".
bool env_flag_on(const char* name, bool fallback) {
    const char* value = std::getenv(name);
    return value ? value[0] == '1' : fallback;
}

void apply_discs(StartupState& state) {
    const PSXZorvV4::GameConfig& config = *state.config;
    std::vector<std::string> set;
    for (const auto& disc : config.discs) set.push_back(disc.string());
    const std::vector<std::string> roster = PSXZorvV4::disc_roster_program_subset(
        set, std::vector<int>(config.program_discs.begin(), config.program_discs.end()));
    if (!config.program_discs.empty()) {
        std::printf("psxzorv: program of a %zu-disc set; this build boots %zu of them (first: set disc %d)\n",
                    config.discs.size(), roster.size(), config.program_discs.front());
    }
    if (!roster.empty()) state.chosen_disc = roster.front();
}

void report_deprecated_load_keys(const PSXZorvV4::RuntimeConfig& runtime) {
    if (!runtime.turbo_loads_set && !runtime.offer_turbo_loads_set) return;
    std::printf("psxzorv: game.toml [runtime] %s%s%s is DEPRECATED and ignored; load acceleration is off unless the "
                "player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
                runtime.turbo_loads_set ? "turbo_loads" : "",
                runtime.turbo_loads_set && runtime.offer_turbo_loads_set ? " / " : "",
                runtime.offer_turbo_loads_set ? "offer_turbo_loads" : "");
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
    if (const char* text = std::getenv("PSX_GUEST_CYCLE_SCALE")) {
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

void apply_overlay_region(const PSXZorvV4::GameConfig& config) {
    const uint32_t load = config.load_address & kPhysicalMask;
    const uint32_t text_end = (config.load_address + config.text_size) & kPhysicalMask;
    if (text_end > kRegionMinimum) g_overlay_region_floor = text_end;
    if (load > kRegionMinimum && load < g_overlay_region_floor) g_text_image_lo = load;
    if (config.runtime.overlay_region_floor_set && (config.runtime.overlay_region_floor & kPhysicalMask) >= kRegionMinimum) {
        g_overlay_region_floor = config.runtime.overlay_region_floor & kPhysicalMask;
    }
    if (const char* text = std::getenv("PSX_OVERLAY_REGION_FLOOR"); text && *text) {
        const uint32_t floor = uint32_t(std::strtoul(text, nullptr, 0)) & kPhysicalMask;
        if (floor >= kRegionMinimum) g_overlay_region_floor = floor;
    }
    std::printf("psxzorv: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                g_overlay_region_floor, g_text_image_lo < kRegionMinimum ? kRegionMinimum : g_text_image_lo);
}

}  // namespace

int apply_game_config(StartupState& state) {
    if (!state.config) return -1;
    const PSXZorvV4::GameConfig& config = *state.config;
    // A resumed replay's disc relocation needs the state-resume digests, which this build cannot
    // compute, so it is always rejected.
    if (std::getenv("PSX_TAS_RESUME_DISC_RELOCATION")) {
        std::fprintf(stderr, "tas-stateio: disc resource relocation rejected\n");
        return 2;
    }
    apply_discs(state);
    report_deprecated_load_keys(config.runtime);
    apply_guest_clock(config.runtime);
    psx_hle_scheduler_set_default(config.runtime.hle_scheduler ? 1 : 0);
    apply_overlay_region(config);
    return -1;
}
