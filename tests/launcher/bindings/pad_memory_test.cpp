// Remembered PlayStation gamepads: input.ini's [gamepads] and per-pad lines read back, a pad
// remembered at PLAY found again in the next run, the per-frame pad matching, and the remembered
// pads in the input-source list.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/bindings/pad_binds_store.h"
#include "tests/launcher/window/gamepad_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/views/ui_pad_sources.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace pad_memory_test {

namespace {

constexpr char kGuidA[] = "030000005e0400008e02000010010000";
constexpr char kGuidB[] = "030000004c050000cc09000011810000";

using launcher_pad_test::pad;

class PadMemory : public ::testing::Test {
protected:
    void SetUp() override {
        game_.system_name = "PLAYSTATION";
        game_.player_count = 2;
        input_ = dir_.file("input.ini");
        model_ = fresh_model();
    }
    void TearDown() override { launcher_binds_load(model_.get(), nullptr, nullptr); }
    // A launcher start: a new model over the binding files of the test's folder.
    std::unique_ptr<LauncherModel> fresh_model() {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game_, nullptr);
        launcher_binds_load(m.get(), dir_.file("config.ini").c_str(), dir_.file("keybinds.ini").c_str());
        return m;
    }
    std::string known(int index) {
        char guid[40];
        char name[64];
        if (launcher_binds_psx_known_at(index, guid, sizeof guid, name, sizeof name) == 0) return "-";
        return std::string(guid) + "=" + name;
    }

    testsupport::ScratchDir dir_{"pad_memory"};
    std::string input_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(PadMemory, KnownPadsAreReadFromInputIni) {
    ASSERT_TRUE(testsupport::write_text(input_, std::string("; header\n[controller]\ndeadzone = 3277\n\n[gamepads]\n") +
                                                    kGuidA + " = Desk Pad\n\n[mapping.030000004C050000CC09000011810000]\n"
                                                             "name = Sofa Pad\ndeadzone  = 140\nname_custom = 1\n"));
    model_ = fresh_model();
    EXPECT_EQ(launcher_binds_psx_known_count(), 2);
    EXPECT_EQ(known(0), std::string(kGuidA) + "=Desk Pad");
    EXPECT_EQ(known(1), std::string(kGuidB) + "=Sofa Pad") << "GUIDs are lowercased";
    EXPECT_EQ(known(2), "-");
    EXPECT_EQ(known(-1), "-");
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidB), 1);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 0);
    EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
    char guid[8];
    char name[5];
    ASSERT_EQ(launcher_binds_psx_known_at(0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, "0300000");
    EXPECT_STREQ(name, "Desk");

    // A chosen remembered pad brings its name and its dead zone (capped at 100).
    LauncherModel* m = model_.get();
    launcher_model_set_source(m, 1, 2, -1, "Gamepad", kGuidB);
    launcher_binds_apply_psx_pad_profile(m, 1);
    EXPECT_STREQ(m->gamepad_name[1], "Sofa Pad");
    EXPECT_EQ(m->settings.deadzone[1], 100);
    launcher_model_set_source(m, 0, 2, -1, "Gamepad", "0300000000000000000000000000beef");
    launcher_binds_apply_psx_pad_profile(m, 0);
    EXPECT_EQ(m->settings.deadzone[0], 10) << "an unknown pad gets the default dead zone";
    m->gamepad_name[0][0] = '\0';
    launcher_binds_hydrate_psx_pad_names(m);
    EXPECT_STREQ(m->gamepad_name[0], "Controller …0000beef") << "an unnamed pad is told by the end of its GUID";
}

TEST_F(PadMemory, APadPlayedWithIsRememberedInTheNextRun) {
    const std::string before = "[controller]\nenabled = true\n\n[mapping]\ncross     = a\n";
    ASSERT_TRUE(testsupport::write_text(input_, before));
    model_ = fresh_model();
    LauncherModel* m = model_.get();
    launcher_model_set_source(m, 0, 2, 5, "Gamepad", kGuidA);
    launcher_model_set_deadzone(m, 0, 25);
    const LauncherGamepadInfo pads[] = {pad(5, "Desk Pad", kGuidA)};
    launcher_binds_prepare_psx_launch(m, pads, 1);
    EXPECT_STREQ(m->gamepad_name[0], "Desk Pad");
    const std::string after = testsupport::read_text(input_);
    EXPECT_EQ(after.rfind("[controller]\nenabled = true\n[gamepads]\n", 0), 0u) << "[controller] stays: " << after;
    EXPECT_NE(after.find(std::string("[gamepads]\n") + kGuidA + " = Desk Pad\n"), std::string::npos) << after;
    EXPECT_NE(after.find(std::string("[mapping.") + kGuidA + "]\ndeadzone  = 25\nname_custom = 0\nup        = dpup\n"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("cross     = a\n", after.find(std::string("[mapping.") + kGuidA + "]")), std::string::npos)
        << "the pad starts from the main mapping: " << after;

    // The next launcher start, with the pad unplugged: offered first, as disconnected.
    auto next = fresh_model();
    ASSERT_EQ(launcher_binds_psx_known_count(), 1);
    PadChoice out[32];
    ASSERT_EQ(pad_source_choices(next.get(), 0, nullptr, 0, out), 1);
    EXPECT_STREQ(out[0].label, "Desk Pad");
    EXPECT_STREQ(out[0].guid, kGuidA);
    EXPECT_FALSE(out[0].connected);
    // Plugged in under another name: the live name, unless the remembered one is custom.
    const LauncherGamepadInfo live[] = {pad(9, "Xbox Controller", kGuidA)};
    ASSERT_EQ(pad_source_choices(next.get(), 0, live, 1, out), 1);
    EXPECT_STREQ(out[0].label, "Xbox Controller");
    EXPECT_EQ(out[0].instance, 9);
    EXPECT_TRUE(out[0].connected);
}

TEST_F(PadMemory, GamepadPlayersWithoutAPadTakeTheRememberedOnesInOrder) {
    ASSERT_TRUE(testsupport::write_text(input_, std::string("[gamepads]\n") + kGuidA + " = Desk Pad\n" + kGuidB +
                                                    " = Gamepad\n"));
    game_.player_count = 4;
    auto m = fresh_model();
    if (launcher_model_multitap_enabled(m.get()) == 0) launcher_model_toggle_multitap(m.get());
    ASSERT_GE(launcher_model_visible_player_count(m.get()), 3);
    for (int p = 0; p < 3; ++p) launcher_model_set_source(m.get(), p, 2, -1, "", "");
    launcher_binds_sync_psx_pad_sources(m.get(), nullptr, 0);
    EXPECT_STREQ(m->settings.gamepad_guid[0], kGuidA);
    EXPECT_STREQ(m->gamepad_name[0], "Desk Pad");
    EXPECT_STREQ(m->settings.gamepad_guid[1], kGuidB);
    EXPECT_STREQ(m->gamepad_name[1], "Controller …11810000") << "\"Gamepad\" is no name";
    EXPECT_STREQ(m->settings.gamepad_guid[2], "") << "every remembered pad is held";
    EXPECT_EQ(m->settings.gamepad_slot[0], 0) << "no device while unplugged";
}

TEST_F(PadMemory, FrameMatchingFindsThePadAndKeepsACustomName) {
    LauncherModel* m = model_.get();
    launcher_model_set_source(m, 0, 2, -1, "Old name", kGuidA);
    const LauncherGamepadInfo pads[] = {pad(3, "Desk Pad", kGuidA)};
    launcher_binds_sync_psx_pad_sources(m, pads, 1);
    EXPECT_EQ(m->gamepad_device[0], 3);
    EXPECT_EQ(m->settings.gamepad_slot[0], 4);
    EXPECT_STREQ(m->gamepad_name[0], "Desk Pad");
    EXPECT_EQ(known(0), std::string(kGuidA) + "=Desk Pad") << "a new name is remembered";

    vui_psx_pad_binds_rename(input_.c_str(), kGuidA, "My Pad");
    launcher_binds_sync_psx_pad_sources(m, pads, 1);
    EXPECT_STREQ(m->gamepad_name[0], "My Pad");
    launcher_binds_prepare_psx_launch(m, pads, 1);
    EXPECT_EQ(known(0), std::string(kGuidA) + "=My Pad") << "the launch keeps the custom name";

    launcher_binds_sync_psx_pad_sources(m, nullptr, 0);
    EXPECT_EQ(m->settings.gamepad_slot[0], 0);
    EXPECT_STREQ(m->settings.gamepad_guid[0], kGuidA) << "an unplugged pad keeps its player";
}

TEST_F(PadMemory, LongLinesAreReadWhole) {
    // A comment line longer than any fixed line buffer: its tail is no pad.
    ASSERT_TRUE(testsupport::write_text(input_, std::string("[gamepads]\n") + kGuidA + " = Desk Pad\n; " +
                                                    std::string(400, '-') + " 0300beef = Ghost\n"));
    model_ = fresh_model();
    EXPECT_EQ(launcher_binds_psx_known_count(), 1);
    EXPECT_EQ(known(0), std::string(kGuidA) + "=Desk Pad");
}

TEST_F(PadMemory, AFirstStartWritesTheHeaderAndEachPadsSlots) {
    LauncherModel* m = model_.get();
    launcher_model_set_source(m, 0, 2, 5, "Desk Pad", kGuidA);
    const LauncherGamepadInfo pads[] = {pad(5, "Desk Pad", kGuidA)};
    launcher_binds_prepare_psx_launch(m, pads, 1);
    const std::string after = testsupport::read_text(input_);
    EXPECT_EQ(after.rfind("; PSXZorv input mapping.", 0), 0u) << after;
    EXPECT_NE(after.find("[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n[gamepads]\n"), std::string::npos)
        << after;
    EXPECT_NE(after.find(std::string("[gamepads]\n") + kGuidA + " = Desk Pad\n"), std::string::npos) << after;
    const size_t section = after.find(std::string("[mapping.") + kGuidA + "]\ndeadzone  = ");
    ASSERT_NE(section, std::string::npos) << after;
    EXPECT_NE(after.find("name_custom = 0\nup        = dpup\n", section), std::string::npos) << after;
    EXPECT_EQ(launcher_binds_psx_known_count(), 1);
}

// A gamepad player without GUID while every listed pad is held: the frame matching and the launch
// both give it the first pad's bindings but not the pad itself.
TEST_F(PadMemory, APlayerFindsNoPadWhenEveryListedOneIsHeld) {
    game_.player_count = 4;
    auto m = fresh_model();
    if (launcher_model_multitap_enabled(m.get()) == 0) launcher_model_toggle_multitap(m.get());
    ASSERT_GE(launcher_model_visible_player_count(m.get()), 3);
    const LauncherGamepadInfo pads[] = {pad(3, "Desk Pad", kGuidA), pad(4, "Sofa Pad", kGuidB)};
    using Step = void (*)(LauncherModel*, const LauncherGamepadInfo*, int);
    const struct {
        Step step;
        const char* guid;
    } steps[] = {{launcher_binds_sync_psx_pad_sources, kGuidA}, {launcher_binds_prepare_psx_launch, kGuidA}};
    for (const auto& s : steps) {
        launcher_model_set_source(m.get(), 0, 2, 3, "Desk Pad", kGuidA);
        launcher_model_set_source(m.get(), 1, 2, 4, "Sofa Pad", kGuidB);
        launcher_model_set_source(m.get(), 2, 2, -1, "", "");
        s.step(m.get(), pads, 2);
        EXPECT_STREQ(m->settings.gamepad_guid[2], s.guid);
        EXPECT_EQ(m->settings.gamepad_slot[2], 0) << "no second player on a held pad";
        EXPECT_EQ(m->settings.gamepad_slot[0], 4);
        EXPECT_EQ(m->settings.gamepad_slot[1], 5);
        s.step(m.get(), pads, 2);
        EXPECT_EQ(m->settings.gamepad_slot[0], 4) << "the next frame keeps the pads with their players";
        EXPECT_EQ(m->settings.gamepad_slot[2], 0);
    }
}

// A pad without GUID names no bindings: the frame matching leaves the player without one.
TEST_F(PadMemory, APadWithoutGuidGivesNoBindings) {
    LauncherModel* m = model_.get();
    launcher_model_set_source(m, 0, 2, -1, "", "");
    const LauncherGamepadInfo pads[] = {pad(3, "Odd Pad", "")};
    launcher_binds_sync_psx_pad_sources(m, pads, 1);
    EXPECT_STREQ(m->settings.gamepad_guid[0], "");
    EXPECT_EQ(launcher_binds_psx_known_count(), 0) << "nothing remembered under an empty GUID";
}

TEST_F(PadMemory, TheLaunchRemembersEveryGamepadPlayersPad) {
    LauncherModel* m = model_.get();
    ASSERT_EQ(launcher_model_visible_player_count(m), 2);
    launcher_model_set_source(m, 0, 2, 3, "Desk Pad", kGuidA);
    launcher_model_set_source(m, 5, 2, 4, "Sofa Pad", kGuidB);
    const LauncherGamepadInfo pads[] = {pad(3, "Desk Pad", kGuidA), pad(4, "Sofa Pad", kGuidB)};
    launcher_binds_prepare_psx_launch(m, pads, 2);
    EXPECT_EQ(launcher_binds_psx_known_count(), 2);
    EXPECT_NE(testsupport::read_text(input_).find(std::string("[mapping.") + kGuidB + "]"), std::string::npos)
        << "a player beyond the game's count keeps its pad's profile too";
}

TEST_F(PadMemory, WithoutAKeybindsPathInputIniIsTheWorkingFolders) {
    {
        const testsupport::ScopedChdir cwd(dir_.path());
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game_, nullptr);
        launcher_binds_load(m.get(), nullptr, nullptr);
        launcher_model_set_source(m.get(), 0, 2, 3, "Desk Pad", kGuidA);
        launcher_binds_set_pad_button(m.get(), 1, 6, 1, 3, 1);  // Cross on SDL's button 3, "y"
        EXPECT_STREQ(m->bind_labels[0][6][1], "y");
    }
    const std::string text = testsupport::read_text(input_);
    const size_t section = text.find(std::string("[mapping.") + kGuidA + "]");
    ASSERT_NE(section, std::string::npos) << text;
    EXPECT_NE(text.find("cross     = y\n", section), std::string::npos) << text;
}

TEST_F(PadMemory, OtherConsolesRememberNothing) {
    game_.system_name = "SUPER NINTENDO";
    auto m = fresh_model();
    launcher_model_set_source(m.get(), 0, 2, 3, "Desk Pad", kGuidA);
    const LauncherGamepadInfo pads[] = {pad(3, "Desk Pad", kGuidA)};
    const std::string before = testsupport::read_text(input_);
    launcher_binds_prepare_psx_launch(m.get(), pads, 1);
    EXPECT_EQ(testsupport::read_text(input_), before);
}

}  // namespace

}  // namespace pad_memory_test
