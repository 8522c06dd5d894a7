// Disc choice after the launcher: the remembered number selects a disc, another program's disc is replaced.
#include "frontend/startup/disc_choice_step.h"

#include <gtest/gtest.h>

#include "config/disc_and_bios/disc_roster_run.h"

namespace disc_choice_step_test {

namespace {

class DiscChoiceStep : public ::testing::Test {
protected:
    void SetUp() override {
        state.config.emplace();
        state.config->discs = {"/set/a.cue", "/set/b.cue", "/set/c.cue"};
        state.config->program_discs = {2, 3};
        DiscRosterRun roster;
        roster.paths = {"/set/a.cue", "/set/b.cue", "/set/c.cue"};
        roster.booted = {2, 3};
        set_front_end_disc_roster(roster);
    }
    void TearDown() override { set_front_end_disc_roster({}); }
    std::string settle() {
        testing::internal::CaptureStdout();
        settle_disc_choice(state);
        return testing::internal::GetCapturedStdout();
    }
    StartupState state;
};

const char* const kOtherProgramLine =
    "psxzorv: the remembered disc belongs to another program of this set; mounting this program's own disc instead\n";

TEST_F(DiscChoiceStep, TheRememberedNumberSelectsADiscOfThisProgram) {
    state.chosen_disc = "/set/b.cue";
    state.settings.has_disc_selected = true;
    state.settings.disc_selected = 2;
    EXPECT_EQ(settle(), "");
    EXPECT_EQ(state.chosen_disc, "/set/c.cue");
}

TEST_F(DiscChoiceStep, AnotherProgramsDiscIsReplacedByThisProgramsOwn) {
    state.chosen_disc = "/set/a.cue";
    EXPECT_EQ(settle(), kOtherProgramLine);
    EXPECT_EQ(state.chosen_disc, "/set/b.cue");

    state.chosen_disc = "/set/a.cue";
    state.settings.has_disc_selected = true;
    state.settings.disc_selected = 9;  // clamped to this program's last disc, which it selects
    EXPECT_EQ(settle(), "");
    EXPECT_EQ(state.chosen_disc, "/set/c.cue");
}

TEST_F(DiscChoiceStep, ADiscOnTheCommandLineIsLeftAlone) {
    state.options.disc = "/set/a.cue";
    state.chosen_disc = "/set/a.cue";
    EXPECT_EQ(settle(), "");
    EXPECT_EQ(state.chosen_disc, "/set/a.cue");
}

}  // namespace

}  // namespace disc_choice_step_test
