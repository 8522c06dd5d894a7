// Rename Gamepad and Delete Gamepad of the source card: the facade's operations on input.ini and
// the players, and the card's buttons in the window.
#include <memory>
#include <string>
#include <string_view>

#include "tests/launcher/window/binding_window_fixture.h"
#include "launcher/model/controller_ops.h"
#include "runtime/atomic_write.h"

namespace gamepad_profile_buttons_test {

namespace {

using launcher_window_test::BindingWindowTest;

constexpr char kGuid[] = "03000000de280000ff11000001000000";
constexpr char kOther[] = "030000005e0400008e02000010010000";

class GamepadProfileButtons : public BindingWindowTest {
protected:
    GamepadProfileButtons() : BindingWindowTest("gamepad_profile_buttons", "Gamepad Buttons Test", 8) {}
    void SetUp() override {
        BindingWindowTest::SetUp();
        if (HasFatalFailure()) return;
        m_ = model();
    }
    std::string input() { return testsupport::read_text(dir_.file("input.ini")); }
    void TearDown() override {
        atomic_write_set_fault(nullptr);
        BindingWindowTest::TearDown();
    }
    // Every write of input.ini fails while it is locked, as on a full disk.
    static int fails_on_input(const char* target) {
        const std::string_view name(target);
        return name.size() >= 9 && name.substr(name.size() - 9) == "input.ini" ? 1 : 0;
    }
    void lock_input(bool locked) { atomic_write_set_fault(locked ? fails_on_input : nullptr); }

    std::unique_ptr<LauncherModel> m_;
};

TEST_F(GamepadProfileButtons, RenameGivesThePadACustomName) {
    LauncherModel* m = m_.get();
    launcher_model_set_source(m, 1, 2, 0, "Desk Pad", kGuid);
    launcher_binds_rename_psx_gamepad(m, 2, "Left Hand");
    EXPECT_STREQ(m->gamepad_name[1], "Left Hand");
    EXPECT_NE(input().find(std::string("[gamepads]\n") + kGuid + " = Left Hand\n"), std::string::npos) << input();
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuid), 1);
    launcher_binds_rename_psx_gamepad(m, 2, "");
    EXPECT_STREQ(m->gamepad_name[1], "Left Hand") << "an empty name changes nothing";
    launcher_model_set_source(m, 2, 1, 0, nullptr, nullptr);
    const std::string before = input();
    launcher_binds_rename_psx_gamepad(m, 3, "Nobody");
    EXPECT_EQ(input(), before) << "a keyboard player has no pad to rename";
}

TEST_F(GamepadProfileButtons, DeleteSendsEveryPlayerOfThatPadBackToTheKeyboard) {
    LauncherModel* m = m_.get();
    for (const int p : {0, 2, 4}) launcher_model_set_source(m, p, 2, 0, "Desk Pad", kGuid);
    launcher_model_set_source(m, 1, 2, 0, "Other Pad", kOther);
    launcher_binds_save_psx_gamepad(m, 3);
    launcher_binds_save_psx_gamepad(m, 2);
    launcher_binds_delete_psx_gamepad(m, 3);
    for (const int p : {0, 2, 4}) {
        EXPECT_EQ(m->settings.source[p], 1) << p;
        EXPECT_STREQ(m->settings.gamepad_guid[p], "") << p;
    }
    EXPECT_EQ(m->settings.source[1], 2);
    EXPECT_STREQ(m->settings.gamepad_guid[1], kOther);
    EXPECT_EQ(input().find(kGuid), std::string::npos) << input();
    EXPECT_NE(input().find(kOther), std::string::npos) << input();
}

TEST_F(GamepadProfileButtons, AChangeThatCannotReachInputIniKeepsThePadAndRaisesTheNotice) {
    LauncherModel* m = m_.get();
    launcher_model_set_source(m, 0, 2, 0, "Desk Pad", kGuid);
    const struct {
        const char* what;
        int (*change)(LauncherModel*);
    } changes[] = {
        {"save", [](LauncherModel* model) { return launcher_binds_save_psx_gamepad(model, 1); }},
        {"reset", [](LauncherModel* model) { return launcher_binds_reset_player(model, 1); }},
        {"rename", [](LauncherModel* model) { return launcher_binds_rename_psx_gamepad(model, 1, "Couch"), 0; }},
        {"delete", [](LauncherModel* model) { return launcher_binds_delete_psx_gamepad(model, 1), 0; }},
    };
    for (const auto& c : changes) {
        ASSERT_EQ(launcher_binds_save_psx_gamepad(m, 1), 1) << c.what;
        EXPECT_EQ(launcher_binds_pads_unsaved(), 0) << "a written save clears the notice before " << c.what;
        lock_input(true);
        c.change(m);
        EXPECT_EQ(launcher_binds_pads_unsaved(), 1) << c.what;
        lock_input(false);
    }
    EXPECT_STREQ(m->gamepad_name[0], "Desk Pad") << "the name shown is the one input.ini holds";
    EXPECT_EQ(m->settings.source[0], 2) << "the pad stays while its entry could not be removed";
    EXPECT_NE(input().find(kGuid), std::string::npos) << input();
}

// Delete Gamepad sits under Rename Gamepad at the card's right edge.
constexpr char kDeleteClick[] = "size:1280x1024;view:controller;wait:3;click:1158,286;wait:2";

TEST_F(GamepadProfileButtons, DeleteGamepadForgetsThePlayersPad) {
    LauncherModel* m = m_.get();
    launcher_model_set_source(m, 0, 2, 0, "Desk Pad", kGuid);
    launcher_binds_save_psx_gamepad(m, 1);
    ASSERT_EQ(run(m, kDeleteClick, "psx"), 2);
    EXPECT_EQ(m->settings.source[0], 1) << "back to the keyboard";
    EXPECT_EQ(input().find(kGuid), std::string::npos) << input();
}

TEST_F(GamepadProfileButtons, TheButtonsDoNothingWithoutAGamepad) {
    LauncherModel* m = m_.get();
    launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
    launcher_model_set_source(m, 1, 2, 0, "Desk Pad", kGuid);
    launcher_binds_save_psx_gamepad(m, 2);
    ASSERT_EQ(run(m, kDeleteClick, "psx"), 2);
    EXPECT_EQ(m->settings.source[0], 1);
    EXPECT_EQ(m->settings.source[1], 2) << "the other player keeps the pad";
    EXPECT_NE(input().find(kGuid), std::string::npos) << input();
}

TEST_F(GamepadProfileButtons, RenameGamepadAsksForTheNameAndEnterConfirms) {
    LauncherModel* m = m_.get();
    launcher_model_set_source(m, 0, 2, 0, "Desk Pad", kGuid);
    const std::string shot = dir_.file("rename.png");
    // Rename Gamepad, clear the field, type the name, Enter.
    ASSERT_EQ(run(m,
                  "size:1280x1024;view:controller;wait:3;click:1158,248;wait:3;click:640,520;wait:1;key:End;wait:1;key:Backspace;wait:1;"
                  "key:Backspace;wait:1;key:Backspace;wait:1;key:Backspace;wait:1;key:Backspace;wait:1;"
                  "key:Backspace;wait:1;key:Backspace;wait:1;key:Backspace;wait:1;text:Couch;wait:1;key:Return;wait:2",
                  "psx"),
              2);
    EXPECT_STREQ(m->gamepad_name[0], "Couch");
    EXPECT_NE(input().find(std::string("[gamepads]\n") + kGuid + " = Couch\n"), std::string::npos) << input();
}

}  // namespace

}  // namespace gamepad_profile_buttons_test
