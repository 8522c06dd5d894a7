// Launcher window tests around one PlayStation game: its disc image and config.ini in the test's
// folder, the built-in browser's state cleared around each test, and a model of the game with
// that disc.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/window/ui_browser.h"
#include "launcher_window_fixture.h"
#include "support/files.h"

namespace launcher_window_test {

class GameWindowTest : public LauncherWindowTest {
protected:
    GameWindowTest(const char* scratch, const char* title, const char* disc)
        : LauncherWindowTest(scratch), title_(title), disc_name_(disc) {}
    // A derived SetUp calls this first and returns when it failed.
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (HasFatalFailure()) return;
        g_builtin_picker = BuiltinPickerState();
        disc_ = dir_.file(disc_name_);
        const std::string track = std::filesystem::path(disc_name_).stem().string() + ".bin";
        ASSERT_TRUE(testsupport::write_text(disc_, "FILE \"" + track + "\" BINARY\n"));
        game_.title = title_;
        game_.system_name = "PlayStation";
        game_.media_noun = "Disc";
        game_.disc_verify = verified_disc;
        settings_path_ = dir_.file("config.ini");
        game_.settings_path = settings_path_.c_str();
    }
    void TearDown() override {
        g_builtin_picker = BuiltinPickerState();
        LauncherWindowTest::TearDown();
    }
    // The game's disc check: every disc is the right one.
    static int verified_disc(const char*, ZorvLauncherCDiscVerify* out) {
        *out = ZorvLauncherCDiscVerify{};
        std::snprintf(out->serial, sizeof out->serial, "SLUS-00001");
        std::snprintf(out->region, sizeof out->region, "NTSC-U");
        out->serial_found = out->verdict = out->tracks_ok = out->track_count = 1;
        return 1;
    }
    int run(LauncherModel* model, const std::string& script) { return LauncherWindowTest::run(model, script, "psx"); }
    // A model of the game with disc_ as its image.
    std::unique_ptr<LauncherModel> model() {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game_, disc_.c_str());
        return m;
    }

    const char* title_;
    const char* disc_name_;
    std::string disc_;
    std::string settings_path_;
    ZorvLauncherCGameInfo game_{};
};

}  // namespace launcher_window_test
