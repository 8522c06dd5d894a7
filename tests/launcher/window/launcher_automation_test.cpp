// The automation driver without a window: script splitting, one command per step, waits, held
// model commands while a job runs, clamping, and the two-frame key press.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>

#include "launcher/window/launcher_automation.h"
#include "launcher/model/launcher_model.h"
#include "support/scratch_dir.h"

namespace launcher_automation_test {

namespace {

using testsupport::ScopedEnv;

// The next queued event (SDL's poll sentinel aside); false when none waits.
bool next_event(SDL_Event* e) {
    SDL_PumpEvents();
    return SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) == 1;
}

class Automation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        game_.title = "T";
        game_.system_name = "PlayStation";
        model_ = std::make_unique<LauncherModel>();
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    }
    void TearDown() override {
        script_.set(nullptr);
        launcher_debug_init();
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    }
    void start(const char* script) {
        script_.set(script);
        launcher_debug_init();
    }
    int step() { return launcher_debug_step(nullptr, model_.get()); }

    ScopedEnv script_{"ZUZ_SCRIPT", nullptr};
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(Automation, ViewWaitAndEnd) {
    start("view:settings; wait:2;view:setting;;  view:credits");
    EXPECT_EQ(launcher_debug_active(), 1);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(model_->view, 1);
    EXPECT_EQ(step(), 0);  // wait:2
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(step(), 0);  // the near miss does nothing
    EXPECT_EQ(model_->view, 1);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(model_->view, 6);
    EXPECT_EQ(model_->exit_request, 0);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(model_->exit_request, 2);
    EXPECT_EQ(step(), 0);  // the launcher is leaving: nothing more runs
}

TEST_F(Automation, PlayerIsClampedAndNumbersTolerateGarbage) {
    struct Case {
        const char* script;
        int player;
    };
    const Case cases[] = {{"player:12", 7}, {"player:-3", 0}, {"player:4x", 4}, {"player:x", 0}};
    for (const Case& c : cases) {
        start(c.script);
        EXPECT_EQ(step(), 0);
        EXPECT_EQ(model_->config_player, c.player) << c.script;
    }
}

TEST_F(Automation, OnlySixtyFourCommandsCount) {
    std::string script;
    for (int i = 0; i < 64; ++i) script += "wait:0;";
    script += "view:settings";
    start(script.c_str());
    for (int i = 0; i < 64; ++i) EXPECT_EQ(step(), 0);
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(model_->view, 0);
}

TEST_F(Automation, ModelCommandsWaitForABusyJob) {
    start("view:settings;wait:1;quit");
    EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);  // held, not skipped
    EXPECT_EQ(model_->view, 0);
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(model_->view, 1);
    EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);  // wait:1 runs without a model
    EXPECT_EQ(launcher_debug_step_pending(nullptr), 0);
    EXPECT_EQ(launcher_debug_step_pending(nullptr), 1);  // quit
    EXPECT_EQ(model_->exit_request, 0);
}

TEST_F(Automation, KeyPressTakesTwoFramesAndUnknownKeysAreSkipped) {
    start("key:Return;key:NoSuchKey;view:mods");
    EXPECT_EQ(step(), 0);
    SDL_Event e;
    ASSERT_TRUE(next_event(&e));
    EXPECT_EQ(e.type, static_cast<Uint32>(SDL_KEYDOWN));
    EXPECT_EQ(e.key.keysym.sym, SDLK_RETURN);
    EXPECT_EQ(step(), 0);
    ASSERT_TRUE(next_event(&e));
    EXPECT_EQ(e.type, static_cast<Uint32>(SDL_KEYUP));
    testing::internal::CaptureStderr();
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown key: NoSuchKey\n");
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(model_->view, 4);
}

TEST_F(Automation, PadInputOutsideItsRangeIsIgnored) {
    start("padbutton:32;padaxis:6,0;padaxis:1,40000;padbutton:3;padaxis:2,-32768");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(step(), 0);
    SDL_Event e;
    EXPECT_FALSE(next_event(&e));
    EXPECT_EQ(step(), 0);
    ASSERT_TRUE(next_event(&e));
    EXPECT_EQ(e.type, static_cast<Uint32>(SDL_CONTROLLERBUTTONDOWN));
    EXPECT_EQ(e.cbutton.which, 42);
    EXPECT_EQ(e.cbutton.button, 3);
    ASSERT_TRUE(next_event(&e));
    EXPECT_EQ(e.type, static_cast<Uint32>(SDL_CONTROLLERBUTTONUP));
    EXPECT_EQ(step(), 0);
    ASSERT_TRUE(next_event(&e));
    EXPECT_EQ(e.type, static_cast<Uint32>(SDL_CONTROLLERAXISMOTION));
    EXPECT_EQ(e.caxis.value, -32768);
}

TEST_F(Automation, ADragPressesMovesHoldsAndReleasesOverFrames) {
    start("drag:10,20,110,220;drag:1,2,3;view:mods");
    struct Expected {
        Uint32 type;
        int x;
        int y;
    };
    const Expected frames[] = {{SDL_MOUSEMOTION, 10, 20},   {SDL_MOUSEBUTTONDOWN, 10, 20}, {SDL_MOUSEMOTION, 60, 120},
                               {SDL_MOUSEMOTION, 110, 220}, {SDL_MOUSEMOTION, 110, 220},   {SDL_MOUSEBUTTONUP, 110, 220}};
    for (const Expected& f : frames) {
        EXPECT_EQ(step(), 0);
        SDL_Event e;
        ASSERT_TRUE(next_event(&e));
        EXPECT_EQ(e.type, f.type);
        if (e.type == SDL_MOUSEMOTION) {
            EXPECT_EQ(e.motion.x, f.x);
            EXPECT_EQ(e.motion.y, f.y);
        } else {
            EXPECT_EQ(e.button.button, SDL_BUTTON_LEFT);
            EXPECT_EQ(e.button.x, f.x);
            EXPECT_EQ(e.button.y, f.y);
        }
        EXPECT_FALSE(next_event(&e)) << "one event a frame";
        EXPECT_EQ(model_->view, 0) << "the next command waits for the drag's end";
    }
    EXPECT_EQ(step(), 0);  // a drag without its end point does nothing
    SDL_Event e;
    EXPECT_FALSE(next_event(&e));
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(model_->view, 4);
}

TEST_F(Automation, UnknownCommandsAreReportedAndTheScriptGoesOn) {
    start("jump:3;tab:x");
    testing::internal::CaptureStderr();
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dbg] unknown command: jump:3\n");
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(step(), 1);
}

}  // namespace

}  // namespace launcher_automation_test
