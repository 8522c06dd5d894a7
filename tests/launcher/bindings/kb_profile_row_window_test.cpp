// The keyboard-profile row and "Load from file" on the binding card, and the notice while a change
// of the keys cannot be written, with its Save Again.
#include <SDL.h>

#include <filesystem>
#include <string>

#include "tests/launcher/window/binding_window_fixture.h"
#include "keybinds_store_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/window/views/ui_kb_profile_row.h"

namespace kb_profile_row_window_test {

namespace {

using launcher_window_test::BindingWindowTest;
using launcher_window_test::count_colour;
using launcher_window_test::load_shot;
using launcher_window_test::Shot;

class KbProfileRow : public BindingWindowTest {
protected:
    KbProfileRow() : BindingWindowTest("kb_profile_row", "Profile Row Test") {}
    void SetUp() override {
        BindingWindowTest::SetUp();
        if (HasFatalFailure()) return;
        kb_profile_row_reset();
    }
    void TearDown() override {
        BindingWindowTest::TearDown();
        kb_profile_row_reset();
    }

    std::string folder_ = dir_.file("profiles");
    testsupport::ScopedEnv profiles_{"PSXZORV_KEYBOARD_PROFILES_DIR", folder_.c_str()};
};

// A taller, wider window than the fixture's: the keyboard table in three columns and the rows
// under it in view.
constexpr char kView[] = "size:1280x1024;view:controller;wait:3;";

TEST_F(KbProfileRow, SaveAsWritesTheProfileAndSaysSo) {
    auto m = model();
    const std::string before = dir_.file("before.png");
    const std::string after = dir_.file("after.png");
    // "Save as...", the name, then the dialog's Save.
    ASSERT_EQ(run(m.get(),
                  std::string(kView) + "shot:" + before + ";click:938,788;wait:3;text:Mine;wait:2;click:568,580;wait:3;shot:" +
                      after,
                  "psx"),
              2);
    const std::string text = testsupport::read_text(folder_ + "/Mine.ini");
    EXPECT_NE(text.find("\n[player1]\nup        = Up\n"), std::string::npos) << text;
    EXPECT_EQ(count_colour(load_shot(before), 40, 852, 620, 878, theme_.highlight, 40), 0);
    EXPECT_GE(count_colour(load_shot(after), 40, 852, 620, 878, theme_.highlight, 40), 30) << "Profile saved: Mine";
}

// The dialog's Save stays disabled for a name the rule refuses: nothing reaches the folder.
TEST_F(KbProfileRow, SaveAsRefusesTheBuiltInAndUnusableNames) {
    for (const char* name : {"default", "con", "a/b"}) {
        kb_profile_row_reset();
        auto m = model();
        ASSERT_EQ(run(m.get(), std::string(kView) + "click:938,788;wait:3;text:" + name + ";wait:2;click:568,580;wait:3", "psx"),
                  2);
        EXPECT_FALSE(std::filesystem::exists(folder_)) << name;
    }
}

TEST_F(KbProfileRow, ACaptureThatCannotBeWrittenShowsANotice) {
    // The store keeps keybinds.ini in the folder it is given; a folder in the file's place is never
    // written over, so every change stays unsaved.
    std::filesystem::create_directories(keybinds_ + "/keybinds.ini");
    auto m = model();
    const std::string shot = dir_.file("unsaved.png");
    ASSERT_EQ(run(m.get(), std::string(kView) + "capbtn:0;wait:1;key:Y;wait:3;shot:" + shot, "psx"), 2);
    EXPECT_EQ(launcher_binds_keys_unsaved(), 1);
    EXPECT_STREQ(launcher_binds_keys_unsaved_reason(), "it exists but cannot be read");
    EXPECT_GE(count_colour(load_shot(shot), 40, 852, 620, 878, theme_.warn, 40), 30)
        << "Key bindings not saved: keybinds.ini could not be written: it exists but cannot be read";
}

// A change made while keybinds.ini's folder was missing stays in the store; Save Again on the
// notice writes it once the folder is there.
TEST_F(KbProfileRow, SaveAgainWritesTheKeysTheNoticeKept) {
    keybinds_ = dir_.file("later/keybinds.ini");
    auto m = model();
    const std::string unsaved = dir_.file("unsaved.png");
    ASSERT_EQ(run(m.get(), std::string(kView) + "capbtn:0;wait:1;key:Y;wait:3;shot:" + unsaved, "psx"), 2);
    ASSERT_EQ(launcher_binds_keys_unsaved(), 1);
    ASSERT_FALSE(std::filesystem::exists(keybinds_));
    std::filesystem::create_directories(dir_.file("later"));
    m->exit_request = 0;  // the first script's end asked the window to close
    const std::string saved = dir_.file("saved.png");
    ASSERT_EQ(run(m.get(), std::string(kView) + "click:112,900;wait:3;shot:" + saved, "psx"), 2);
    EXPECT_EQ(launcher_binds_keys_unsaved(), 0);
    EXPECT_EQ(launcher_keys_test::file_key(keybinds_.c_str(), 1, 0, 0), SDL_SCANCODE_Y);
    EXPECT_STREQ(m->bind_labels[0][0][0], "Y");
    EXPECT_EQ(count_colour(load_shot(saved), 40, 852, 620, 878, theme_.warn, 40), 0) << "the notice is gone";
}

// The key name the automation sends goes through SDL's key map, as a player's key press does.
TEST_F(KbProfileRow, UpCapturedWithTheYKeyReachesKeybindsIni) {
    auto m = model();
    const std::string shot = dir_.file("saved.png");
    ASSERT_EQ(run(m.get(), std::string(kView) + "capbtn:0;wait:1;key:Y;wait:3;shot:" + shot, "psx"), 2);
    EXPECT_EQ(launcher_binds_keys_unsaved(), 0);
    EXPECT_EQ(launcher_keys_test::file_key(keybinds_.c_str(), 1, 0, 0), SDL_SCANCODE_Y);
    EXPECT_EQ(count_colour(load_shot(shot), 40, 852, 620, 878, theme_.warn, 40), 0) << "no notice";
}

}  // namespace

}  // namespace kb_profile_row_window_test
