// Input routing in the running launcher under Xvfb: a hotkey captured through the frame loop lands
// in config.ini, a press on an SDL2 virtual gamepad binds a pad button, and closing the window with
// an unsaved memory-card draft keeps the launcher open.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/setup/memcard_format.h"
#include "launcher/card_manager/card_manager.h"
#include "launcher/card_manager/card_service.h"
#include "launcher_window_fixture.h"
#include "support/eventually.h"
#include "support/files.h"
#include "tests/launcher/model/model_fixture.h"

namespace launcher_input_window_test {

namespace {

using launcher_window_test::LauncherWindowTest;

class LauncherInputWindow : public LauncherWindowTest {
protected:
    LauncherInputWindow() : LauncherWindowTest("launcher_input_window") {}
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        config_ = dir_.file("config.ini");
        game_.title = "Input Test";
        model_ = launcher_model_fixture::make_two_player_model(&game_, config_, dir_.file("keybinds.ini"));
    }
    void TearDown() override {
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        LauncherWindowTest::TearDown();
    }
    int run(const std::string& script) { return LauncherWindowTest::run(model_.get(), script, "psx"); }

    std::string config_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(LauncherInputWindow, HotkeyCaptureWritesTheKeyMap) {
    ASSERT_EQ(run("view:settings;wait:2;caphk:14;wait:1;key:F2;wait:3"), 2);
    EXPECT_FALSE(model_->hotkey_capture);
    EXPECT_NE(testsupport::read_text(config_).find("[KeyMap]\nRewind = F2\n"), std::string::npos)
        << testsupport::read_text(config_);
}

TEST_F(LauncherInputWindow, VirtualGamepadPressBindsThePadButton) {
    // The hidden test window never has focus, and SDL drops gamepad presses of unfocused programs.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    char guid[40] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    launcher_model_set_source(model_.get(), 0, 2, index, "Virtual", guid);
    launcher_model_begin_pad_capture(model_.get(), 6);  // cross
    ASSERT_TRUE(model_->capture_fresh);
    // The press comes while the loop runs, once the capture has seen the pad at rest (however
    // slowly the window opens).
    LauncherModel* watched = model_.get();
    std::thread presser([pad, watched] {
        const auto give_up = std::chrono::steady_clock::now() + testsupport::kProductWait;
        while (std::atomic_ref<bool>(watched->capture_fresh).load() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, 1);
    });
    const int result = run("wait:90");
    presser.join();
    SDL_JoystickClose(pad);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(model_->capture_active);
    EXPECT_EQ(model_->settings.pad_binds[0][6], SDL_CONTROLLER_BUTTON_X + 1);
}

TEST_F(LauncherInputWindow, TheFrameLoopRemembersAPlayersGamepad) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    char guid[40] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    launcher_model_set_source(model_.get(), 0, 2, -1, "Old name", guid);
    ASSERT_EQ(run("wait:3"), 2);
    EXPECT_STREQ(model_->gamepad_name[0], "Virtual Controller");
    EXPECT_EQ(model_->settings.gamepad_slot[0], SDL_JoystickGetDeviceInstanceID(index) + 1);
    const std::string input = testsupport::read_text(dir_.file("input.ini"));
    EXPECT_NE(input.find("[gamepads]\n" + std::string(guid) + " = Virtual Controller\n"), std::string::npos) << input;
}

TEST_F(LauncherInputWindow, ConnectedGamepadIsChosenFromTheSourceCombo) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    char guid[40] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    // Open player 1's source combo on the Controller view and pick the pad below None and Keyboard.
    ASSERT_EQ(run("view:controller;wait:3;click:525,248;wait:2;click:284,350;wait:2"), 2);
    EXPECT_EQ(model_->settings.source[0], 2);
    EXPECT_STREQ(model_->settings.gamepad_guid[0], guid);
    EXPECT_STREQ(model_->gamepad_name[0], "Virtual Controller");
    EXPECT_EQ(model_->settings.gamepad_slot[0], SDL_JoystickGetDeviceInstanceID(index) + 1);
}

TEST_F(LauncherInputWindow, ClosingWithAnUnsavedCardKeepsTheLauncherOpen) {
    const std::string card = dir_.file("card1.mcd");
    ASSERT_EQ(zorvui_memcard_format_file(card.c_str()), 0);
    ASSERT_TRUE(card_manager_ui::open_manager(psx_card_service(), card.c_str(), card.c_str()));
    card_manager_ui::state().views[0].dirty = true;
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    const std::string shot = dir_.file("unsaved.png");
    const int result = run("wait:60;view:settings;shot:" + shot);
    closer.join();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(model_->view, 1) << "the loop went on after the close request";
    EXPECT_FALSE(card_manager_ui::is_open()) << "reset when the loop ended";
}

}  // namespace

}  // namespace launcher_input_window_test
