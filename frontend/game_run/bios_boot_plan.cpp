// The BIOS boot plan of a game run and the check that the BIOS routine table fits the runtime.
#include "frontend/game_run/bios_boot_plan.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/launcher_warning.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/startup/options.h"
#include "frontend/startup/reports/start_refusal.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/kernel_bless.h"
#include "runtime/env_switch.h"
#include "state/netplay/netplay_agreement.h"

namespace {

// The environment's switch when the variable is set, else the fallback.
bool env_switch(const char* name, bool fallback) { return env_switch_set(name) ? env_switch_on(name) : fallback; }

const char* image_name() { return psx_bios_image.image_id ? psx_bios_image.image_id : "?"; }

}  // namespace

bool settle_bios_boot_plan(const StartupState& state) {
    const bool title_hle = state.config && state.config->runtime.bios_hle;
    const bool title_fast_boot = state.config && state.config->runtime.fast_boot;
    NetplayBootSwitches run{title_hle, state.bios_hle_keep_intro, title_fast_boot};
    if (state.settings.has_bios_hle) run.bios_hle = state.settings.bios_hle;
    if (state.settings.has_fast_boot) run.fast_boot = state.settings.fast_boot;
    // Every peer of a match boots as the title is configured, whatever each player chose.
    if (state.options.netplay.enabled != 0) {
        const NetplayBootSwitches title{title_hle, 0, title_fast_boot};
        if (netplay_boot_mode_settle(&title, &run) != 0) {
            const char* const text = "Netplay: this match uses the game's own BIOS setting.";
            std::printf("psxzorv: %s\n", text);
            host_osd_push(text, 8000);
        }
    }
    PsxBiosHlePlanRequest request = {};
    request.bios_hle = env_switch("PSX_BIOS_HLE", run.bios_hle != 0) ? 1 : 0;
    request.keep_intro = env_switch("PSX_BIOS_HLE_KEEP_INTRO", run.keep_intro != 0) ? 1 : 0;
    request.fast_boot = run.fast_boot != 0 ? 1 : 0;
    request.has_deliver_event_ret = psx_bios_image.deliver_event_ret != 0 ? 1 : 0;
    request.has_shell_entry = psx_bios_image.shell_entry_phys != 0 ? 1 : 0;
    request.game_entry_known = state.config && state.config->entry_pc != 0 ? 1 : 0;
    const PsxBiosHlePlan plan = psx_bios_hle_plan(request);
    if (plan.kernel_unavailable) {
        std::printf("psxzorv: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel calls stay "
                    "LLE\n",
                    image_name());
    }
    if (plan.boot_skip_unavailable) {
        std::printf("psxzorv: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n",
                    image_name());
    }
    psx_bios_hle_configure(plan.kernel_hle, plan.boot_skip);
    std::printf("psxzorv: bios_backend=%s  bios_boot=%s  image=%s\n", psx_bios_hle_backend_name(),
                psx_bios_hle_boot_skip_enabled() ? "HLE (shell skipped)" : "LLE (real intro)", image_name());

    uint32_t rows = 0;
    uint32_t capacity = 0;
    if (psx_kernel_bless_table_fits(&rows, &capacity)) return true;
    std::fprintf(stderr,
                 "psxzorv: FATAL: kernel-bless table of %s has %u rows; the runtime holds %u (PSX_KBLESS_MAX_ENTRIES, "
                 "PS1B-306)\n",
                 image_name(), rows, capacity);
    refuse_start("build_defect", "This build cannot start",
                 "This build is faulty and cannot start: its table of BIOS routines has " + std::to_string(rows) +
                     " rows and the program holds " + std::to_string(capacity) +
                     ". Report it to the people who made the build.",
                 launcher_warning_generation());
    return false;
}
