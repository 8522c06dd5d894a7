// The end of a game run: exit trace, end lines and the shutdown in its fixed order.
#include "frontend/game_run/guest_run_end.h"

#include <cstdio>
#include <string>

#include "frontend/game_run/exit_trace.h"
#include "frontend/game_run/game_window.h"
#include "frontend/game_run/guest_boot_failure.h"
#include "frontend/game_run/launcher_services/boot_refusal.h"
#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/game_run/state_services/run_load_note.h"
#include "frontend/startup/options.h"
#include "frontend/startup/shutdown.h"
#include "frontend/startup/reports/start_refusal.h"
#include "mods/runtime/mod_commit.h"
#include "runtime/clock/scheduler.h"
#include "runtime/coherence/precise_slice.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/interpreter/interp.h"
#include "state/netplay.h"
#include "state/replays/replay_host.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_session.h"

namespace {

void stop_replay(void) {
    replay_session_shutdown();
    replay_overlay_unpin_if_idle();
    replay_digest_thread_join();
}

void print_end_lines(const CPUState* cpu) {
    std::printf("psxzorv runtime: execution completed, PC=0x%08X\n", cpu->pc);
    // A developer's line: printed with the runtime's diagnostics only.
    if (!env_switch_on("PSX_RUNTIME_PERF_DIAG")) return;
    std::printf("psxzorv runtime: [slice diag] slice_fired=%llu slice_irq_taken=%llu dirty_insns=%llu exit_pc=0x%08X "
                "reason=%u iter=%u dispatchable=%u dirty=%u in_text=%u want=%u\n",
                static_cast<unsigned long long>(g_slice_fired), static_cast<unsigned long long>(g_slice_irq_taken),
                static_cast<unsigned long long>(g_dirty_ram_insns_run), g_slice_exit_pc, g_slice_exit_reason,
                g_slice_exit_iter, g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text,
                g_slice_exit_want);
}

// The BIOS ended the run because it could not boot the disc: the reason on standard error and in
// the last-run report, with the savestate load that likely led there when the run had one. A run
// that PLAY in the launcher window started goes back to that launcher, which shows the reason.
int report_boot_failure(const StartupState& state, const std::string& reason) {
    std::fprintf(stderr, "psxzorv: the BIOS could not boot the disc: %s\n", reason.c_str());
    std::string box = "The BIOS could not start this disc:\n\n" + reason;
    std::string report = reason;
    const std::string load = run_load_note_text();
    if (!load.empty()) {
        std::fprintf(stderr, "psxzorv: %s\n", load.c_str());
        box += "\n\nNote: " + load + ".";
        report += "; " + load;
    }
    if (state.played_from_launcher && !state.chosen_disc.empty()) {
        return_to_launcher_refusing(state.chosen_disc, report);
    }
    refuse_start_reported("disc_not_bootable", "The disc could not be started", box, report);
    return 1;
}

}  // namespace

bool lobby_return_pending(const StartupState& state) {
    return state.return_to_lobby && psx_return_to_lobby_requested() != 0;
}

int end_guest_run(const StartupState& state, CPUState* cpu) {
    if (lobby_return_pending(state)) {
        if (!netplay_exit_text().empty()) std::fprintf(stderr, "psxzorv: %s\n", netplay_exit_text().c_str());
        stop_replay();
        teardown_game_session_keep_lobby();
        PSXZorvV4::mod_runtime_end_netplay();
        psx_lobby_disconnect();
        close_game_window();
        return 0;
    }
    write_exit_trace(cpu);
    if (env_switch_on("PSX_EXIT_HALT")) {
        psx_fatal_halt("top-level dispatch returned PC=0 (abnormal boot exit \u2014 inspect live)");
    }
    print_end_lines(cpu);
    stop_replay();
    shutdown_runtime();
    close_game_window();
    const std::string failure = guest_boot_failure();
    return failure.empty() ? 0 : report_boot_failure(state, failure);
}
