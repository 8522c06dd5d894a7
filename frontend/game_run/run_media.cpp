// Disc, mods and BIOS of a game run: the disc resolution and its refusals, the mod commit, the
// BIOS resolution, the mounted disc, the required-disc check, and the BIOS activated and loaded.
#include "frontend/game_run/run_media.h"

#include <cstdio>

#include "config/disc_and_bios/bios_for_run.h"
#include "config/disc_and_bios/disc_content.h"
#include "config/disc_and_bios/disc_for_run.h"
#include "config/launcher_warning.h"
#include "frontend/game_run/netplay/netplay_mods.h"
#include "frontend/startup/reports/launch_timing.h"
#include "frontend/startup/reports/start_refusal.h"
#include "mods/runtime/mod_commit.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/starvation.h"

namespace {

uint64_t s_session_counter = 0;

// False after a refusal; an empty result without a refusal goes on without a disc.
bool settle_disc(const StartupState& state, std::string* disc) {
    const StartupOptions& o = state.options;
    const bool disc_wanted = o.disc || state.config || state.launcher_unavailable;
    if (!disc_wanted && state.chosen_disc.empty()) return true;
    const unsigned generation = launcher_warning_generation();
    const std::string expected = state.config ? state.config->id : std::string();
    *disc = resolve_disc_for_runtime(state.chosen_disc, o.disc ? o.disc->c_str() : nullptr, expected, state.argv[0])
                .string();
    if (!disc->empty()) return true;
    if (!disc_verification_message().empty()) {
        refuse_start("wrong_disc", "Disc verification failed", disc_verification_message(), generation);
        return false;
    }
    // A --disc that cannot be used, or a launcher that could not open to choose one, refuses the
    // start too, so the BIOS never boots an empty drive the player did not ask for.
    if (disc_wanted) {
        std::fprintf(stderr, "psxzorv: no disc image selected; exiting.\n");
        refuse_start("no_disc", "No disc selected", "No disc image was selected, so the game cannot start.",
                     generation);
        return false;
    }
    return true;
}

bool commit_mods(const std::string& disc, bool netplay) {
    PSXZorvV4::HostLaunchTimingScope scope(PSXZorvV4::runtime_commit, nullptr, nullptr);
    std::string error;
    if (netplay) {
        if (!netplay_commit_mods(disc, &error)) {
            std::fprintf(stderr,
                         PSXZorvV4::mod_runtime_netplay_content_negotiation()
                             ? "psxzorv: cannot apply netplay mods: %s\n"
                             : "psxzorv: cannot clear mods for netplay: %s\n",
                         error.c_str());
            refuse_start("mods", "Mods could not be switched off",
                         "A netplay match runs without mods, and they could not be switched off, so the match "
                         "cannot start.\n\n" +
                             error,
                         launcher_warning_generation());
            return false;
        }
    } else if (!PSXZorvV4::mod_runtime_commit(disc, &error, true)) {
        std::fprintf(stderr, "psxzorv: cannot launch with selected mods: %s\n", error.c_str());
        refuse_start("mods", "Mods could not be applied", "The game cannot start with the selected mods.\n\n" + error,
                     launcher_warning_generation());
        return false;
    }
    scope.set_ok();
    return true;
}

std::string settle_bios(const StartupState& state) {
    const unsigned generation = launcher_warning_generation();
    const StartupOptions& o = state.options;
    const std::string bios = resolve_bios_for_runtime(o.bios_path.c_str(), state.argv[0], o.bios_given).string();
    if (bios.empty()) {
        std::fprintf(stderr, "psxzorv: no BIOS selected; exiting.\n");
        refuse_start(psx_bios_registry_at(0) == nullptr ? "setup_program" : "no_bios", "No PlayStation BIOS selected",
                     "No PlayStation BIOS was selected, so the game cannot start.", generation);
    }
    return bios;
}

bool activate_bios(const std::string& bios) {
    const unsigned generation = launcher_warning_generation();
    if (validate_bios_for_launch(bios)) return true;
    std::fprintf(stderr, "psxzorv: BIOS activate failed for %s%s\n", bios.c_str(), "");
    refuse_start("bios_mismatch", "PlayStation BIOS could not be used",
                 "The PlayStation BIOS could not be made active, so the game cannot start.\n\n" + bios, generation);
    return false;
}

}  // namespace

uint64_t next_session_counter(uint64_t counter) {
    const uint64_t next = counter + 1;
    return next == 0 ? 1 : next;
}

int settle_run_media(const StartupState& state, RunMedia* media) {
    if (!settle_disc(state, &media->disc)) return 1;
    if (!commit_mods(media->disc, state.options.netplay.enabled != 0)) return 1;
    media->bios = settle_bios(state);
    if (media->bios.empty()) return 1;

    media->mounted = session_disc_path(media->disc).string();
    s_session_counter = next_session_counter(s_session_counter);
    if (std::string error; !PSXZorvV4::required_original_disc_matches(media->disc, &error)) {
        std::fprintf(stderr, "psxzorv: %s\n", error.c_str());
        return 1;
    }

    std::printf("psxzorv runtime: loading BIOS from %s%s\n", media->bios.c_str(), "");
    psx_cycles_reset_for_boot();
    starvation_ring_reset();
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    g_call_unit_depth = 0;
    g_psx_dispatch_depth = 0;
    if (!activate_bios(media->bios)) return 1;
    memory_init(media->bios.c_str());
    return -1;
}
