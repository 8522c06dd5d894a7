// How the start-up sequence and the frame loop end a netplay match and which disc it expects.
#include "frontend/game_run/netplay/netplay_glue.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/shutdown.h"
#include "runtime/clock/scheduler.h"
#include "state/netplay.h"
#include "state/netplay/netplay_agreement.h"

namespace {

bool s_lobby_run = false;
std::string s_exit_text;
PSXZorvV4::NetplayDiscExpect s_session_expect;

}  // namespace

void netplay_set_lobby_run(bool from_lobby) { s_lobby_run = from_lobby; }
const std::string& netplay_exit_text(void) { return s_exit_text; }
void netplay_set_exit_text(const std::string& text) { s_exit_text = text; }

void netplay_set_session_expect(const PSXZorvV4::NetplayDiscExpect& expect) { s_session_expect = expect; }

PSXZorvV4::NetplayDiscExpect netplay_expect_for_disc(const std::string&) {
    // Without a lobby no per-disc fingerprint list is ever agreed: every disc gets the session's.
    return s_session_expect;
}

extern "C" void netplay_soft_exit(const char* reason) {
    std::string key = reason != nullptr ? reason : "";
    if (key == "netplay_peer_disconnect" && psx_netplay_rb_boot_dig0_mismatch_since_ms() != 0) {
        key = "netplay_boot_mismatch";
    }
    const char* text = netplay_exit_reason_text(key.c_str());
    s_exit_text = text != nullptr ? text : "";
    psx_crash_trace_set_exit_origin(reason != nullptr ? key.c_str() : nullptr);
    psx_netplay_shutdown();
    if (s_lobby_run) {
        std::printf("psxzorv: netplay ended (%s) \u2014 returning to lobby\n", reason != nullptr ? key.c_str() : "?");
        std::fflush(stdout);
        psx_request_return_to_lobby();
        return;
    }
    if (!s_exit_text.empty()) std::fprintf(stderr, "psxzorv: %s\n", s_exit_text.c_str());
    shutdown_runtime();
    std::exit(0);
}

// No netplay library: no session is ever admitted or waited for.
extern "C" void netplay_barrier_admit(int) {}
