// How the start-up sequence and the frame loop begin and end a netplay match and which disc it
// expects.
#include "frontend/game_run/netplay/netplay_glue.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/shutdown.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "runtime/clock/scheduler.h"
#include "runtime/env_switch.h"
#include "runtime/overlay/hold/overlay_tier_hold.h"
#include "state/netplay/netplay_agreement.h"

namespace {

// The word of a join record after its slot, session, bind and peer: non-zero for an ICE hub session.
constexpr size_t kJoinIceHubOffset = 140;
static_assert(kJoinIceHubOffset + sizeof(int32_t) <= sizeof(ZorvLauncherCNetplayLaunch));

// The local viewport's aspect selections of the title.
enum { kAspect169 = 1, kAspect219 = 2, kAspectAdaptive = 3, kAspectFixed = 4 };

bool s_lobby_run = false;
std::string s_exit_text;
PSXZorvV4::NetplayDiscExpect s_session_expect;
bool s_cadence_forced = false;
bool s_pinned = false;
int s_pin_veto = -1;  // -1 not read yet

bool pin_vetoed() {
    if (s_pin_veto < 0) s_pin_veto = env_switch_starts("PSX_NETPLAY_NO_OVERLAY_PIN", '1') ? 1 : 0;
    return s_pin_veto != 0;
}

}  // namespace

void netplay_release_cadence(void) {
    if (!s_cadence_forced) return;
    s_cadence_forced = false;
    present_set_netplay_match(0);
    apply_present_cadence();
}

void netplay_release_pin(void) {
    if (!s_pinned) return;
    s_pinned = false;
    overlay_loader_tier_release(1);
}

bool netplay_launch_joins_ice_hub(const ZorvLauncherCNetplayLaunch* launch, const ZorvLauncherCNetplayLaunch* join) {
    if (launch == nullptr || join == nullptr || launch->active == 0 || join->active == 0) return false;
    int32_t ice_hub = 0;
    std::memcpy(&ice_hub, reinterpret_cast<const uint8_t*>(join) + kJoinIceHubOffset, sizeof ice_hub);
    return ice_hub != 0;
}

extern "C" int ae_np_launch_is_ice_hub(const ZorvLauncherCNetplayLaunch* launch) {
    return netplay_launch_joins_ice_hub(launch, psx_lobby_join_info()) ? 1 : 0;
}

extern "C" void netplay_overlay_pin(void) {
    if (pin_vetoed() || s_pinned) return;
    s_pinned = overlay_loader_tier_hold(1) != 0;
}

extern "C" void apply_netplay_local_viewport_aspect(int enable) {
    const GameRunValues& g = game_run_values();
    const int32_t selection = g.local_viewport_aspect;
    if (enable == 0 || !g.local_viewport_split || selection < kAspect169 || selection > kAspectFixed) {
        gpu_ws_set_netplay_local_viewport(0, 0);
        return;
    }
    gpu_ws_set_netplay_local_viewport(1, psx_netplay_local_port());
    switch (selection) {
    case kAspect219: psx_mod_set_fixed_display_aspect(21, 9); break;
    case kAspectFixed:
        if (int64_t(g.aspect_width) * 9 == int64_t(g.aspect_height) * 21) {
            psx_mod_set_fixed_display_aspect(21, 9);
        } else {
            psx_mod_set_fixed_display_aspect(16, 9);
        }
        break;
    case kAspectAdaptive:
        psx_mod_set_fixed_display_aspect(16, 9);
        psx_mod_set_adaptive_display_aspect(21, 9);
        break;
    default: psx_mod_set_fixed_display_aspect(16, 9); break;
    }
}

void netplay_match_begin(void) {
    if (!s_cadence_forced) {
        s_cadence_forced = true;
        present_set_netplay_match(1);
        apply_present_cadence();
    }
    netplay_overlay_pin();
    apply_netplay_local_viewport_aspect(1);
    netplay_barrier_admit(-1);
}

void netplay_glue_reset(void) {
    netplay_release_cadence();
    netplay_release_pin();
    s_pin_veto = -1;
    s_lobby_run = false;
    s_exit_text.clear();
}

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
    netplay_release_cadence();
    psx_netplay_shutdown();
    netplay_release_pin();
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
