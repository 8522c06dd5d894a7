// Input routes of a game run, in the start-up order: product and roster, executor, admission, and
// later the identity check once the BIOS backend is known.
#include "frontend/game_run/state_services/input_route_start.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "debug/commands/traces/freeze_dumps.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/disc_identity.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/startup/reports/crash_trace.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/env_switch.h"
#include "state/savestates/disc_digest.h"
#include "state/input_routes/input_route_observer.h"
#include "state/input_routes/input_route_session.h"
#include "state/replays/replay_identity.h"

namespace {

std::string disc_serial(const StartupState& state, const std::string& mounted) {
    if (mounted.empty()) return std::string();
    const std::string expected = state.config ? state.config->id : std::string();
    const bool has_crc = state.config && state.config->has_disc_crc;
    const uint32_t crc = state.config ? state.config->disc_crc : 0;
    return PSXZorvV4::identify_disc(mounted, expected, crc, has_crc, false).boot_serial;
}

// The game's discs as the drive's roster holds them, or the mounted disc alone.
void set_roster(const std::string& mounted) {
    std::vector<const char*> paths;
    for (int n = 1; n <= cdrom_disc_roster_count(); ++n) {
        if (const char* path = cdrom_disc_roster_path(n)) paths.push_back(path);
    }
    if (paths.empty() && !mounted.empty()) paths.push_back(mounted.c_str());
    if (!input_route_session_set_disc_roster(paths.data(), int(paths.size()))) {
        std::fprintf(stderr, "input route disc roster setup failed\n");
    }
}

// The route product and the replay identity, with the disc digest computed ahead.
void set_product(const StartupState& state, const std::string& mounted) {
    replay_digest_thread_join();
    disc_digest_cache_cancel(0);
    const std::string serial = disc_serial(state, mounted);
    {
        std::lock_guard<std::mutex> lock(replay_identity_mutex());
        input_route_session_set_product(serial.c_str(), mounted.c_str(), psx_bios_image.image_id);
        replay_identity_set_product(serial.c_str(), mounted.c_str(), psx_bios_image.image_id);
    }
    disc_digest_cache_set_path(state.memcard_dir.empty() ? nullptr : (state.memcard_dir + "/disc_digests.tsv").c_str());
    replay_digest_prefetch_start();
}

}  // namespace

int input_route_start_for_run(const StartupState& state, const std::string& mounted) {
    set_product(state, mounted);
    set_roster(mounted);
    input_route_session_set_event_executor(input_route_apply_event);
    input_route_observer_set_exit_origin_sink(psx_crash_trace_set_exit_origin);
    const InputRouteObserverHooks observer = {[]() -> const CPUState* { return psx_crash_trace_cpu(); },
                                              debug_server_dump_watched_writes};
    input_route_observer_set_hooks(&observer);
    if (const char* record = env_switch_text("PSX_INPUT_ROUTE_RECORD")) {
        input_route_session_record_begin(record);
        return 2;
    }
    const char* route = env_switch_text("PSX_INPUT_ROUTE_FILE");
    if (route == nullptr) return -1;
    if (route[0] == '\0' || presentation_state().netplay || !input_route_session_admit(route)) {
        std::fprintf(stderr, "psxzorv: prestart input route rejected\n");
        return 2;
    }
    return -1;
}

bool input_route_verify_for_run(void) {
    if (!env_switch_set("PSX_INPUT_ROUTE_FILE")) return true;
    if (input_route_session_verify_identity(int(psx_bios_hle_enabled()), int(psx_bios_hle_boot_skip_enabled()))) {
        return true;
    }
    std::fflush(stdout);
    return false;
}

void input_route_fill_services(FrameLoopServices* s) {
    s->input_route_boundary = input_route_session_boundary;
    s->input_route_release_override = input_route_session_release_override;
}

void input_route_fill_host_hooks(InputHostHooks* h) {
    h->input_route_preserves_ports = input_route_session_preserves_ports_on_refresh;
    h->input_route_recording = input_route_session_recording;
    h->input_route_release_dualshock = input_route_session_release_dualshock;
    h->input_route_owns_ports = input_route_session_owns_ports;
    h->input_route_release_port2 = input_route_session_release_port2;
    h->input_from_environment = [] { return env_switch_set("PSX_INPUT_ROUTE_FILE") ? 1 : 0; };
}
