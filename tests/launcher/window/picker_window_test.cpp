// The file pickers in the launcher window under Xvfb, driven by automation scripts: the game
// panel's Browse through a fake zenity on PATH, and without zenity the built-in browser (list,
// enter a folder, go up, choose, cancel, a folder that cannot be read).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game_window_fixture.h"
#include "launcher/window/launcher_theme.h"
#include "support/files.h"
#include "support/permission_bound.h"
#include "support/scratch_dir.h"

namespace picker_window_test {

namespace {

using launcher_window_test::GameWindowTest;
using launcher_window_test::load_shot;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

class PickerWindow : public GameWindowTest {
protected:
    PickerWindow() : GameWindowTest("picker_window", "Picker Test", "start.cue") {}
    void SetUp() override {
        native_picker_failed = false;
        GameWindowTest::SetUp();
    }
    void TearDown() override {
        native_picker_failed = false;
        GameWindowTest::TearDown();
    }

    ScopedEnv hint_{"ZORV_DISC_HINT", nullptr};
    ScopedEnv appimage_{"ZORV_APPIMAGE_PATH", nullptr};
};

// Screen places of the game panel (without zenity, with its built-in row) and the built-in browser
// in the 1,100 x 880 window.
constexpr const char* kBrowse = "click:224,543;wait:3;";
constexpr const char* kRow1 = "click:300,360;wait:2;";
constexpr const char* kRow2 = "click:300,386;wait:2;";
constexpr const char* kUp = "click:254,305;wait:2;";
constexpr const char* kUse = "click:304,708;wait:2;";
constexpr const char* kCancel = "click:464,708;wait:2;";

// A games folder: the folder inner (with deep.cue), a.CUE, b.cue and notes.txt.
class BuiltinBrowserWindow : public PickerWindow {
protected:
    void SetUp() override {
        PickerWindow::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(std::filesystem::create_directory(games_.file("inner")));
        for (const char* name : {"inner/deep.cue", "a.CUE", "b.cue", "notes.txt"}) {
            ASSERT_TRUE(testsupport::write_text(games_.file(name), "FILE \"x.bin\" BINARY\n"));
        }
        disc_ = games_.file("b.cue");  // the browser opens the games folder, b.cue preselected
    }
    ScratchDir games_{"picker_games"};
    ScopedEnv path_{"PATH", dir_.path().c_str()};  // no zenity there
};

TEST_F(BuiltinBrowserWindow, BrowseWithoutZenityChoosesThroughTheBuiltInBrowser) {
    struct Case {
        const char* name;
        std::string clicks;
        const char* chosen;  // null: the start disc (b.cue) stays
    };
    const Case cases[] = {
        {"choose a listed file", std::string(kRow2) + kUse, "a.CUE"},
        {"enter a folder", std::string(kRow1) + kRow1 + kUse, "inner/deep.cue"},
        {"enter and go up", std::string(kRow1) + kUp + kRow2 + kUse, "a.CUE"},
        {"cancel", std::string(kRow2) + kCancel, nullptr},
    };
    for (const Case& c : cases) {
        g_builtin_picker = BuiltinPickerState();
        native_picker_failed = false;
        auto m = model();
        ASSERT_EQ(run(m.get(), std::string("wait:3;") + kBrowse + c.clicks), 2) << c.name;
        EXPECT_TRUE(native_picker_failed) << c.name;
        EXPECT_FALSE(g_builtin_picker.open) << c.name;
        EXPECT_EQ(std::string(m->image_path), c.chosen != nullptr ? games_.file(c.chosen) : disc_) << c.name;
    }
}

TEST_F(BuiltinBrowserWindow, TheListingShowsFoldersThenMatchingFiles) {
    auto m = model();
    const std::string shot = dir_.file("listing.png");
    ASSERT_EQ(run(m.get(), std::string("wait:3;") + kBrowse + "shot:" + shot + ";" + kCancel), 2);
    const launcher_window_test::Shot s = load_shot(shot);
    // Text on three rows (the folder, a.CUE, b.cue highlighted), none on a fourth (notes.txt).
    for (int row = 0; row < 3; ++row) {
        EXPECT_GT(launcher_window_test::count_colour(s, 230, 350 + row * 26, 420, 370 + row * 26, theme_.text, 40), 20)
            << row;
    }
    EXPECT_LT(launcher_window_test::count_colour(s, 230, 428, 420, 448, theme_.text, 40), 5);
}

TEST_F(BuiltinBrowserWindow, IsoAndImgImagesAreListedAndChosen) {
    for (const char* name : {"c.iso", "d.IMG"}) ASSERT_TRUE(testsupport::write_text(games_.file(name), "x"));
    // Rows: inner, a.CUE, b.cue, c.iso, d.IMG.
    const struct {
        const char* row;
        const char* chosen;
    } cases[] = {{"click:300,438;wait:2;", "c.iso"}, {"click:300,464;wait:2;", "d.IMG"}};
    for (const auto& c : cases) {
        g_builtin_picker = BuiltinPickerState();
        auto m = model();
        ASSERT_EQ(run(m.get(), std::string("wait:3;") + kBrowse + c.row + kUse), 2) << c.chosen;
        EXPECT_EQ(std::string(m->image_path), games_.file(c.chosen));
    }
}

TEST_F(BuiltinBrowserWindow, AFolderThatCannotBeReadSaysSoAndTheBrowserGoesOn) {
    ASSERT_TRUE(std::filesystem::create_directory(games_.file("locked")));
    testsupport::ScopedNoPermissions closed(games_.file("locked"));
    ASSERT_TRUE(closed.locked());
    testsupport::PermissionBoundScope bound;
    if (getuid() == 0 && !bound.active()) GTEST_SKIP() << "cannot drop the permission-override capabilities";
    auto m = model();
    const std::string shot = dir_.file("locked.png");
    // Rows: inner, locked, a.CUE, b.cue; after Up, a.CUE is the third.
    const std::string script = std::string("wait:3;") + kBrowse + kRow2 + "shot:" + shot + ";" + kUp +
                               "click:300,412;wait:2;" + kUse;
    ASSERT_EQ(run(m.get(), script), 2);
    EXPECT_EQ(std::string(m->image_path), games_.file("a.CUE"));
    const launcher_window_test::Shot s = load_shot(shot);
    // "Unable to open this folder." in the warning colour under the name field, an empty list.
    EXPECT_GT(launcher_window_test::count_colour(s, 214, 670, 500, 700, theme_.warn, 30), 40);
    EXPECT_LT(launcher_window_test::count_colour(s, 230, 350, 420, 420, theme_.text, 40), 5);
}

// A zenity that logs its arguments and answers with ZENITY_ANSWER (exit 1 when it is empty).
class ZenityWindow : public PickerWindow {
protected:
    void SetUp() override {
        PickerWindow::SetUp();
        if (HasFatalFailure()) return;
        log_ = bin_.file("zenity.log");
        const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_ +
                                   "'; done\n[ -n \"$ZENITY_ANSWER\" ] || exit 1\nprintf '%s\\n' \"$ZENITY_ANSWER\"\n";
        ASSERT_TRUE(testsupport::write_text(bin_.file("zenity"), script));
        ASSERT_EQ(chmod(bin_.file("zenity").c_str(), 0755), 0);
    }
    ScratchDir bin_{"picker_bin"};
    ScratchDir games_{"picker_zenity_games"};
    ScopedEnv path_{"PATH", bin_.path().c_str()};
    ScopedEnv answer_{"ZENITY_ANSWER", nullptr};
    std::string log_;
};

TEST_F(ZenityWindow, BrowseRunsTheDesktopDialogAndTakesItsAnswer) {
    // Browse For Disc sits lower here: without the built-in row the cover takes more room.
    // A name a shell would act on: it must reach the model as it stands. A shell would run in the
    // working folder, so that is this test's own folder, where "pwned" must not appear.
    testsupport::ScopedChdir inside(dir_.path());
    const std::string odd = games_.file("disc $(touch pwned); 'x' `id`.cue");
    ASSERT_TRUE(testsupport::write_text(odd, "FILE \"x.bin\" BINARY\n"));
    ASSERT_TRUE(testsupport::write_text(games_.file("notes.txt"), "x"));
    struct Case {
        const char* name;
        std::string answer;  // empty: the dialog is cancelled
        std::string chosen;
        bool warned;
    };
    const Case cases[] = {
        {"chosen", odd, odd, false},
        {"cancelled", "", disc_, false},
        {"wrong type", games_.file("notes.txt"), disc_, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(log_);
        answer_.set(c.answer.empty() ? nullptr : c.answer.c_str());
        auto m = model();
        ASSERT_EQ(run(m.get(), "wait:3;click:224,621;wait:3"), 2) << c.name;
        EXPECT_EQ(std::string(m->image_path), c.chosen) << c.name;
        EXPECT_FALSE(g_builtin_picker.open) << c.name;
        EXPECT_FALSE(native_picker_failed) << c.name;
        const std::string log = testsupport::read_text(log_);
        EXPECT_NE(log.find("--file-selection\n--title=Select Disc\n--file-filter="), std::string::npos) << c.name << log;
        EXPECT_EQ(log.find("--warning\n") != std::string::npos, c.warned) << c.name << log;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.file("pwned")));
}

}  // namespace

}  // namespace picker_window_test
