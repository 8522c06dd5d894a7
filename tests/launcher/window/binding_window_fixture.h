// The Controller view's window tests: a game (two players unless a test names another count) whose
// config.ini and keybinds.ini lie in the test's folder, the product's keyboard store installed, and a
// model read from those files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/input/keybinds.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher_window_fixture.h"

namespace launcher_window_test {

class BindingWindowTest : public LauncherWindowTest {
protected:
    BindingWindowTest(const char* scratch, const char* title, int32_t players = 2)
        : LauncherWindowTest(scratch), title_(title), players_(players) {}
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (HasFatalFailure()) return;
        keybinds_reset();
        game_.title = title_;
        game_.system_name = "PlayStation";
        game_.player_count = players_;
        settings_ = dir_.file("config.ini");
        game_.settings_path = settings_.c_str();
    }
    void TearDown() override {
        LauncherWindowTest::TearDown();
        keybinds_reset();
    }
    // A model of the game with the bindings of its files as they are now.
    std::unique_ptr<LauncherModel> model() {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game_, nullptr);
        launcher_binds_load(m.get(), settings_.c_str(), keybinds_.c_str());
        return m;
    }

    const char* title_;
    int32_t players_;
    std::string settings_;
    std::string keybinds_ = dir_.file("keybinds.ini");
    ZorvLauncherCGameInfo game_{};
};

}  // namespace launcher_window_test
