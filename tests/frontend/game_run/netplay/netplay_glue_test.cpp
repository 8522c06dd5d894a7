// Beginning and ending a netplay match: the ICE hub launch, the overlay pin and the present cadence
// a match holds, the local viewport aspect, the reason's sentence and exit origin, the return to the
// lobby of a lobby run with its teardown, and the orderly exit with status 0 otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "runtime/overlay/hold/overlay_tier_hold.h"
#include "support/scratch_dir.h"

#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/game_run/netplay/netplay_start.h"
#include "frontend/startup/reports/start_refusal.h"
#include "frontend/startup/shutdown.h"
#include "state/netplay.h"
#include "state/start_refusal_record.h"
#include "frontend/startup/reports/crash_trace.h"
#include "runtime/clock/scheduler.h"

namespace netplay_glue_test {

namespace {

class NetplayGlue : public testing::Test {
protected:
    void SetUp() override {
        netplay_glue_reset();
        present_cadence_reset();
        psx_clear_return_to_lobby();
    }
    void TearDown() override {
        netplay_glue_reset();
        present_cadence_reset();
        psx_clear_return_to_lobby();
        psx_start_refusal_reset();
    }

    // Ends a lobby run's match, its line on standard output taken.
    static void soft_exit_to_lobby(const char* reason) {
        netplay_set_lobby_run(true);
        testing::internal::CaptureStdout();
        netplay_soft_exit(reason);
        testing::internal::GetCapturedStdout();
    }
};

// Whether the present cadence paces by the wall clock although vsync is wanted, as it does while a
// match holds the cadence.
bool match_paces_the_cadence() {
    present_set_vsync_setting(1);
    testing::internal::CaptureStdout();
    log_present_cadence();
    const std::string line = testing::internal::GetCapturedStdout();
    present_set_vsync_setting(0);
    char expected[96];
    std::snprintf(expected, sizeof expected, "psxzorv: present cadence: wall-clock pacer (%.4f ms/frame)\n",
                  present_pacer_period_ms());
    return line == expected;
}

uint32_t netplay_holds() {
    OverlayTierWitness witness{};
    overlay_loader_tier_witness(&witness, sizeof witness);
    return witness.netplay_holds;
}

ZorvLauncherCNetplayLaunch launch_record(int32_t active, int32_t ice_hub) {
    ZorvLauncherCNetplayLaunch record{};
    record.active = active;
    std::memcpy(reinterpret_cast<uint8_t*>(&record) + 140, &ice_hub, sizeof ice_hub);
    return record;
}

TEST_F(NetplayGlue, ALaunchIsAnIceHubLaunchOnlyWhenTheLobbysJoinNamesOne) {
    struct Case {
        const char* name;
        ZorvLauncherCNetplayLaunch launch, join;
        bool hub;
    } cases[] = {
        {"both active, the join a hub", launch_record(1, 0), launch_record(1, 1), true},
        {"an inactive launch", launch_record(0, 0), launch_record(1, 1), false},
        {"an inactive join", launch_record(1, 0), launch_record(0, 1), false},
        {"a join of no hub", launch_record(1, 1), launch_record(1, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(netplay_launch_joins_ice_hub(&c.launch, &c.join), c.hub) << c.name;
    const ZorvLauncherCNetplayLaunch hub = launch_record(1, 1);
    EXPECT_FALSE(netplay_launch_joins_ice_hub(nullptr, &hub));
    EXPECT_FALSE(netplay_launch_joins_ice_hub(&hub, nullptr));
    // The lobby's join information stays empty here.
    EXPECT_EQ(ae_np_launch_is_ice_hub(&hub), 0);
    ZorvLauncherCNetplaySession session{};
    session.active = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&session) + 140, &hub.active, sizeof hub.active);
    StartupState state;
    state.options.netplay.ice_hub_session = 7;
    netplay_take_launcher_session(state, session);
    EXPECT_EQ(state.options.netplay.ice_hub_session, 0);
}

TEST_F(NetplayGlue, AMatchHoldsTheOverlayPinAndTheCadenceUntilItEnds) {
    ASSERT_EQ(netplay_holds(), 0u);
    netplay_match_begin();
    EXPECT_TRUE(match_paces_the_cadence());
    EXPECT_EQ(netplay_holds(), 1u);
    netplay_overlay_pin();
    EXPECT_EQ(netplay_holds(), 1u) << "held once";
    soft_exit_to_lobby("netplay_peer_disconnect");
    EXPECT_FALSE(match_paces_the_cadence());
    EXPECT_EQ(netplay_holds(), 0u);

    // The return's teardown gives them back too, with the renderers' netplay authorities.
    netplay_match_begin();
    sw_set_faithful_authority(1);
    gl_renderer_set_cpu_auth_dual(1);
    presentation_state().software_authority = 1;
    presentation_state().dual_raster = 1;
    teardown_game_session_keep_lobby();
    EXPECT_FALSE(match_paces_the_cadence());
    EXPECT_EQ(netplay_holds(), 0u);
    EXPECT_EQ(sw_faithful_authority(), 0);
    EXPECT_EQ(gl_renderer_cpu_auth_dual(), 0);
    EXPECT_EQ(presentation_state().software_authority, 0);
    EXPECT_EQ(presentation_state().dual_raster, 0);
}

TEST_F(NetplayGlue, ThePinVetoIsReadOnceAtTheFirstPin) {
    struct Case {
        const char* veto;
        bool pinned;
    } cases[] = {{"1", false}, {"10", false}, {"0", true}, {"", true}, {nullptr, true}};
    for (const Case& c : cases) {
        netplay_glue_reset();
        testsupport::ScopedEnv veto("PSX_NETPLAY_NO_OVERLAY_PIN", c.veto);
        netplay_overlay_pin();
        EXPECT_EQ(netplay_holds(), c.pinned ? 1u : 0u) << (c.veto ? c.veto : "unset");
    }
    netplay_glue_reset();
    {
        testsupport::ScopedEnv veto("PSX_NETPLAY_NO_OVERLAY_PIN", "1");
        netplay_overlay_pin();
    }
    netplay_overlay_pin();
    EXPECT_EQ(netplay_holds(), 0u) << "the veto stays for the run";
}

TEST_F(NetplayGlue, TheLocalViewportSelectsItsDisplayAspect) {
    const GameRunValues saved_values = game_run_values();
    const PresentationState saved_presentation = presentation_state();
    const std::string fixed169 = "psxzorv: mod selected fixed display aspect 16:9\n";
    const std::string fixed219 = "psxzorv: mod selected fixed display aspect 21:9\n";
    struct Case {
        const char* name;
        int enable;
        bool split;
        int32_t selection;
        int32_t match_w, match_h;
        std::string lines;
        int aspect_w, aspect_h;
    } cases[] = {
        {"disabled", 0, true, 1, 4, 3, "", 4, 3},
        {"no vertical split", 1, false, 1, 4, 3, "", 4, 3},
        {"no selection", 1, true, 0, 4, 3, "", 4, 3},
        {"an unknown selection", 1, true, 5, 4, 3, "", 4, 3},
        {"16:9", 1, true, 1, 4, 3, fixed169, 16, 9},
        {"21:9", 1, true, 2, 4, 3, fixed219, 21, 9},
        {"fixed, a 21:9 match", 1, true, 4, 21, 9, fixed219, 21, 9},
        {"fixed, a 4:3 match", 1, true, 4, 4, 3, fixed169, 16, 9},
        {"adaptive", 1, true, 3, 4, 3,
         fixed169 + "psxzorv: mod selected adaptive display aspect (initial 16:9, range 4:3 through 21:9)\n", 16, 9},
    };
    for (const Case& c : cases) {
        frame_adaptive_aspect_reset();
        GameRunValues& g = game_run_values();
        g.local_viewport_split = c.split;
        g.local_viewport_aspect = c.selection;
        g.aspect_width = c.match_w;
        g.aspect_height = c.match_h;
        testing::internal::CaptureStdout();
        apply_netplay_local_viewport_aspect(c.enable);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines) << c.name;
        int w = 0, h = 0;
        frame_display_aspect(&w, &h);
        EXPECT_EQ(w, c.aspect_w) << c.name;
        EXPECT_EQ(h, c.aspect_h) << c.name;
    }
    frame_adaptive_aspect_reset();
    game_run_values() = saved_values;
    presentation_state() = saved_presentation;
}

TEST_F(NetplayGlue, ALobbyRunReturnsToTheLobbyWithTheReasonsSentence) {
    netplay_set_lobby_run(true);
    testing::internal::CaptureStdout();
    netplay_soft_exit("netplay_peer_disconnect");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: netplay ended (netplay_peer_disconnect) \u2014 returning to lobby\n");
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    EXPECT_EQ(netplay_exit_text(), "The match ended: the other player left or stopped responding.");
    psx_clear_return_to_lobby();
    testing::internal::CaptureStdout();
    netplay_soft_exit(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psxzorv: netplay ended (?) \u2014 returning to lobby\n");
    EXPECT_EQ(netplay_exit_text(), "");
    testing::internal::CaptureStdout();
    netplay_soft_exit("netplay_start_failed");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(netplay_exit_text(), "") << "a start failure carries the start-failure text instead";
}

TEST_F(NetplayGlue, OutsideALobbyRunTheProgramEndsWithStatusZero) {
    EXPECT_EXIT(netplay_soft_exit("netplay_link_stall"), testing::ExitedWithCode(0),
                "psxzorv: The match ended: could not connect to the other player in time.\n");
}

TEST_F(NetplayGlue, WithoutASessionTheBarrierNeverWaits) {
    netplay_barrier_admit(-1);
    netplay_barrier_admit(0xFFFF);
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);
}

// A session that asks for this player's pad gets the word given, released during its first ticks,
// or the test script's; the layer admits the frame and the barrier lets the heartbeat run again.
TEST_F(NetplayGlue, TheBarrierStagesThisPlayersPadUntilTheFrameIsAdmitted) {
    PsxNetplayTestSession session{};
    session.active = 1;
    session.local_port = -1;
    session.needs_local_sample = 1;
    session.sim_tick = 100;
    psx_netplay_set_session_for_test(&session);
    netplay_barrier_admit(0xFFEF);
    EXPECT_EQ(psx_netplay_session_for_test().staged.buttons, 0xFFEF);
    session.sim_tick = 10;
    psx_netplay_set_session_for_test(&session);
    netplay_barrier_admit(0xFFEF);
    EXPECT_EQ(psx_netplay_session_for_test().staged.buttons, 0xFFFF) << "the first ticks are neutral";
    psx_netplay_set_session_for_test(nullptr);
}

TEST_F(NetplayGlue, AFailedStartOfALauncherMatchReturnsToTheLobbyWithItsFailure) {
    StartupState state;
    std::snprintf(state.options.netplay.bind, sizeof state.options.netplay.bind, "0.0.0.0:7777");
    std::snprintf(state.options.netplay.peer, sizeof state.options.netplay.peer, "192.0.2.4:7777");
    const NetplayStartFailure expected = [&] {
        testing::internal::CaptureStderr();
        NetplayStartFailure f = netplay_start_failure(psx_netplay_start(), state.options.netplay);
        testing::internal::GetCapturedStderr();
        return f;
    }();
    ASSERT_FALSE(expected.text.empty());
    // Without the lobby the start is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(netplay_start_transport(state), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);
    char json[2048];
    ASSERT_GT(psx_start_refusal_json(json, sizeof json), 0);
    EXPECT_NE(std::string(json).find("netplay_start"), std::string::npos) << json;

    // A match the launcher started ends in the lobby, with the failure's sentence.
    psx_start_refusal_reset();
    ZorvLauncherCNetplaySession session{};
    session.active = 1;
    session.local_slot = 1;
    session.session_id = 77;
    std::memcpy(session.product_data, "0.0.0.0:7778", 13);
    std::memcpy(session.product_data + 64, "198.51.100.2:7777", 18);
    StartupState from_launcher;
    netplay_take_launcher_session(from_launcher, session);
    EXPECT_TRUE(from_launcher.return_to_lobby);
    EXPECT_EQ(from_launcher.options.netplay.enabled, 1);
    EXPECT_EQ(from_launcher.options.netplay.local_slot, 1);
    EXPECT_EQ(from_launcher.options.netplay.session_id, 77u);
    EXPECT_STREQ(from_launcher.options.netplay.bind, "0.0.0.0:7778");
    EXPECT_STREQ(from_launcher.options.netplay.peer, "198.51.100.2:7777");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(netplay_start_transport(from_launcher), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: netplay ended (netplay_start_failed) \u2014 returning to lobby\n");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    EXPECT_EQ(netplay_exit_text(), expected.text) << "the start failure's own sentence";
    psx_start_refusal_json(json, sizeof json);
    EXPECT_EQ(std::string(json).find("netplay_start"), std::string::npos) << "nothing was refused: " << json;
    // The return's teardown ends with the request cleared.
    teardown_game_session_keep_lobby();
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);

    // A launcher that hands back no match leaves the run alone.
    StartupState plain;
    netplay_take_launcher_session(plain, ZorvLauncherCNetplaySession{});
    EXPECT_FALSE(plain.return_to_lobby);
    EXPECT_EQ(plain.options.netplay.enabled, 0);
}

}  // namespace

}  // namespace netplay_glue_test
