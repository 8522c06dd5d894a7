// The input-source entries and the pad-mode choosers drawn without a window: which entries are greyed
// or marked, and what choosing one stores.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "drawn_text_fixture.h"
#include "tests/launcher/window/gamepad_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/ui_input.h"
#include "launcher/window/views/ui_pad_sources.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace input_sources_test {

namespace {

using launcher_pad_test::pad;

class InputSources : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        launcher_input_reset();
        launcher_input_capture_poll(nullptr, nullptr, 0);
    }
    void TearDown() override {
        launcher_input_capture_poll(nullptr, nullptr, 0);
        launcher_input_reset();
        DrawnTextGui::TearDown();
    }
    void init(const char* system, int players = 2) {
        m_ = launcher_drawn_text::game_model(game_, system, players);
        launcher_binds_load(m_.get(), nullptr, nullptr);  // no binding store: nothing remembered
    }
    void poll(std::initializer_list<LauncherGamepadInfo> pads) {
        const std::vector<LauncherGamepadInfo> list(pads);
        launcher_input_capture_poll(nullptr, list.data(), static_cast<int>(list.size()));
    }
    std::function<void()> entries(int player, int form = 0) {
        return [this, player, form] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 600));
            ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_source_selectables(m_.get(), player, form);
            ImGui::End();
        };
    }
    // The "##padtype" combo, or the row of mode buttons.
    std::function<void()> modes(int player, bool combo) {
        return [this, player, combo] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 600));
            ImGui::Begin("modes", nullptr, ImGuiWindowFlags_NoDecoration);
            if (combo) {
                pad_mode_combo(m_.get(), player, 200.0f, true, true);
            } else {
                pad_mode_selector(m_.get(), &theme_, player, 400.0f);
            }
            ImGui::End();
        };
    }
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(InputSources, PointerDevicesAreGreyedWhileAnotherPlayerHoldsOne) {
    game_.mouse_allowed = 1;
    game_.guncon_allowed = 1;
    init("PLAYSTATION");
    launcher_model_set_source(m_.get(), 0, 1, 0, nullptr, nullptr);
    launcher_model_set_source(m_.get(), 1, 4, 0, nullptr, nullptr);
    const auto draw = entries(0);
    std::string seen = frames(draw, 3);
    for (const char* text : {"None", "Keyboard", "PS1 Mouse", "GunCon"}) EXPECT_TRUE(shows(seen, text)) << text << seen;
    seen = press(draw, "GunCon");
    EXPECT_EQ(m_->settings.source[0], 1) << "greyed";
    EXPECT_TRUE(shows(seen, "Native pointer device.")) << "the tooltip shows on the greyed entry\n" << seen;
    press(draw, "PS1 Mouse");
    EXPECT_EQ(m_->settings.source[0], 1);
    // Once player 2 lets it go the entries can be chosen.
    launcher_model_set_source(m_.get(), 1, 1, 0, nullptr, nullptr);
    frames(draw, 2);
    press(draw, "GunCon");
    EXPECT_EQ(m_->settings.source[0], 4);
}

TEST_F(InputSources, NoPointerEntryMeansNoTooltip) {
    init("PLAYSTATION");
    frames(entries(0), 2);
    const std::string seen = press(entries(0), "Keyboard");
    EXPECT_FALSE(shows(seen, "PS1 Mouse"));
    EXPECT_FALSE(shows(seen, "Native pointer device.")) << seen;
}

TEST_F(InputSources, TheSecondIdenticalPadIsNumberedAndStoresItsOwnInstance) {
    init("SUPER NINTENDO");
    poll({pad(3, "Pad", "aaaa"), pad(4, "Pad", "aaaa")});
    const auto draw = entries(0);
    const std::string seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Pad (2)")) << seen;
    press(draw, "Pad (2)");
    EXPECT_EQ(m_->settings.source[0], 2);
    EXPECT_EQ(m_->settings.gamepad_slot[0], 5) << "instance 4, stored plus one";
    EXPECT_STREQ(m_->settings.gamepad_guid[0], "aaaa");
}

// On the SNES profile choosing a pad brings back its stored profile: layout, dead zone and name.
TEST_F(InputSources, ChoosingAPadOnTheSnesAppliesItsStoredProfile) {
    testsupport::ScratchDir dir("input_sources_snes");
    const std::string config = dir.file("config.ini");
    ASSERT_TRUE(testsupport::write_text(config, "[Controller.aaaa]\nControls = A, B\nDeadzone = 33\nName = Couch pad\n"));
    init("SUPER NINTENDO");
    launcher_binds_load(m_.get(), config.c_str(), nullptr);
    poll({pad(3, "Pad", "aaaa")});
    const auto draw = entries(0);
    frames(draw, 3);
    press(draw, "Pad");
    EXPECT_EQ(m_->settings.source[0], 2);
    EXPECT_EQ(m_->settings.deadzone[0], 33);
    EXPECT_STREQ(m_->gamepad_name[0], "Couch pad");
    EXPECT_NE(testsupport::read_text(config).find("[GamepadMap]\nControls = A, B\n"), std::string::npos);
}

TEST_F(InputSources, APadOfAnotherPlayerIsGreyedAndAnAbsentOneStillChosen) {
    init("PLAYSTATION");
    poll({pad(7, "Pad A", "aaaa"), pad(8, "Stick", "bbbb")});
    launcher_model_set_source(m_.get(), 0, 2, 2, "Away pad", "cccc");
    launcher_model_set_source(m_.get(), 1, 2, 8, "Stick", "bbbb");
    const auto draw = entries(0);
    std::string seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Away pad (disconnected)")) << seen;
    press(draw, "Stick");
    EXPECT_STREQ(m_->settings.gamepad_guid[0], "cccc") << "player 2 holds the stick";
    press(draw, "Pad A");
    EXPECT_STREQ(m_->settings.gamepad_guid[0], "aaaa");
    EXPECT_EQ(m_->settings.gamepad_slot[0], 8);
    // The pad that is away stays in the list only while it is this player's; it can be chosen again
    // from player 2's list, where it is no longer held.
    launcher_model_set_source(m_.get(), 1, 2, 2, "Away pad", "cccc");
    frames(entries(1), 2);
    press(entries(1), "Away pad (disconnected)");
    EXPECT_EQ(m_->settings.source[1], 2);
    EXPECT_STREQ(m_->settings.gamepad_guid[1], "cccc");
}

TEST_F(InputSources, NoPadAtAllIsOneGreyedLine) {
    init("SUPER NINTENDO");
    launcher_model_set_source(m_.get(), 0, 1, 0, nullptr, nullptr);
    const auto draw = entries(0);
    const std::string seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "(no gamepad connected)")) << seen;
    press(draw, "(no gamepad connected)");
    EXPECT_EQ(m_->settings.source[0], 1);
}

TEST_F(InputSources, KeyboardWithoutAPadModeTableShowsDPadAndGreysAnalog) {
    game_.pad_modes_offered = 1;
    game_.analog_allowed = 1;
    init("SUPER NINTENDO");
    launcher_model_set_source(m_.get(), 0, 1, 0, nullptr, nullptr);
    m_->settings.pad_mode[0] = 1;
    std::string seen = frames(modes(0, true), 3);
    EXPECT_TRUE(shows(seen, "D-Pad")) << "the preview\n" << seen;
    EXPECT_FALSE(shows(seen, "Analog")) << seen;
    const auto draw = modes(0, false);
    seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Analog")) << seen;
    press(draw, "Analog");
    EXPECT_EQ(m_->settings.pad_mode[0], 1) << "greyed";
    press(draw, "D-Pad");
    EXPECT_EQ(m_->settings.pad_mode[0], 2);
}

TEST_F(InputSources, AFixedPolicyOffersItsOneMode) {
    game_.analog_allowed = 0;
    game_.analog_policy = 2;
    init("PLAYSTATION");
    launcher_model_set_source(m_.get(), 0, 2, 1, "Pad", "aaaa");
    m_->settings.pad_mode[0] = 2;
    const std::string seen = frames(modes(0, false), 3);
    EXPECT_TRUE(shows(seen, "D-Pad")) << seen;
    EXPECT_FALSE(shows(seen, "Analog")) << seen;
    EXPECT_FALSE(shows(seen, "Auto")) << seen;
}

}  // namespace

}  // namespace input_sources_test
