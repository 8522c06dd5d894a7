// A game run's replay host reaches the frame loop: a replay's turbo-load, turbo-load wall and
// movie-skip settings take effect while it plays and the player's settings come back afterwards;
// the mod plan it records is the committed one.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frame_loop/frame_loop.h"
#include "frontend/game_run/state_services/replay_run.h"
#include "mods/runtime/runtime_mods.h"
#include "state/replays/replay_host.h"
#include "state_fixture.h"

namespace replay_run_settings_test {

namespace {

class ReplayRunSettings : public ::testing::Test {
protected:
    void SetUp() override {
        statetest::boot_machine();
        frame_loop_reset();
        replay_host_reset_for_test();
        replay_run_start(StartupState{}, "", &cpu_);
    }
    void TearDown() override {
        replay_host_reset_for_test();
        frame_loop_reset();
    }
    static void configure(int turbo, int wall, int skip) {
        FrameLoopConfig c{};
        c.headless = 1;
        c.load_multiplier = wall;
        c.turbo_loads = turbo;
        c.movie_skip.auto_skip_fmv = skip;
        c.movie_skip.no_xa_hold = 90;
        frame_loop_init(&c);
    }
    static std::string capture() {
        char text[4097];
        replay_host_settings_capture(text, sizeof text);
        return text;
    }
    CPUState cpu_{};
};

TEST_F(ReplayRunSettings, AReplaysSettingsApplyAndThePlayersComeBack) {
    const struct {
        int recorded_turbo, recorded_wall, recorded_skip, player_turbo, player_wall, player_skip;
    } cases[] = {{1, 8, 1, 0, 1, 0}, {0, 1, 0, 1, 4, 1}, {1, 0, 0, 0, 3, 1}};
    for (const auto& c : cases) {
        configure(c.recorded_turbo, c.recorded_wall, c.recorded_skip);
        const std::string recorded = capture();
        EXPECT_NE(recorded.find("\nturbo_loads=" + std::to_string(c.recorded_turbo) + "\n"), std::string::npos);
        EXPECT_NE(recorded.find("\nturbo_load_wall=" + std::to_string(c.recorded_wall) + "\n"), std::string::npos);
        EXPECT_NE(recorded.find("\nauto_skip_fmv=" + std::to_string(c.recorded_skip) + "\n"), std::string::npos);

        configure(c.player_turbo, c.player_wall, c.player_skip);
        char differences[256];
        replay_host_settings_apply(recorded.c_str(), differences, sizeof differences);
        EXPECT_STREQ(differences, "");
        const FrameLoopConfig* config = frame_loop_config();
        EXPECT_EQ(config->turbo_loads, c.recorded_turbo);
        EXPECT_EQ(config->load_multiplier, c.recorded_wall);
        EXPECT_EQ(config->movie_skip.auto_skip_fmv, c.recorded_skip);
        EXPECT_EQ(capture(), recorded);
        // The rest of the configuration stays as the run set it.
        EXPECT_EQ(config->headless, 1);
        EXPECT_EQ(config->movie_skip.no_xa_hold, 90);

        replay_host_settings_restore();
        EXPECT_EQ(config->turbo_loads, c.player_turbo);
        EXPECT_EQ(config->load_multiplier, c.player_wall);
        EXPECT_EQ(config->movie_skip.auto_skip_fmv, c.player_skip);
        EXPECT_EQ(config->headless, 1);
    }
}

TEST_F(ReplayRunSettings, TheRecordedModPlanIsTheCommittedOne) {
    PSXZorvV4::RuntimeMods& mods = PSXZorvV4::runtime_mods();
    EXPECT_NE(capture().find("\nmods=none\n"), std::string::npos) << "no plan committed";
    const std::string fingerprint(64, 'c');
    mods.plan.fingerprint = fingerprint;
    mods.plan_committed = true;
    const std::string recorded = capture();
    mods.plan_committed = false;
    mods.plan.fingerprint.clear();
    EXPECT_NE(recorded.find("\nmods=" + fingerprint + "\n"), std::string::npos) << recorded;
}

}  // namespace

}  // namespace replay_run_settings_test
