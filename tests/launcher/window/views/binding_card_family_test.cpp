// The binding card of the family's other consoles drawn without a window: the title by profile, one
// or two keys or gamepad inputs per button, the profile's own layout, and Auto Map All.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "support/scratch_dir.h"
#include "tests/launcher/model/drawn_text_fixture.h"

namespace binding_card_family_test {

namespace {

class FamilyTable : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        cfg_binds_family_reset();
    }
    void TearDown() override {
        cfg_binds_family_reset();
        DrawnTextGui::TearDown();
    }
    void init(const char* system, int source) {
        game_.system_name = system;
        game_.player_count = 1;
        m_ = std::make_unique<LauncherModel>();
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        launcher_binds_load(m_.get(), dir_.file("config.ini").c_str(), dir_.file("keys.ini").c_str());
        if (source == 2) {
            launcher_model_set_source(m_.get(), 0, 2, 0, "Pad", "aaaa");
        } else {
            launcher_model_set_source(m_.get(), 0, 1, 0, nullptr, nullptr);
        }
    }
    std::function<void()> card() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 880));
            ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
            cfg_card_binds(m_.get(), &theme_, 0);
            ImGui::End();
        };
    }

    testsupport::ScratchDir dir_{"binding_card_family"};
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(FamilyTable, TheTitleAndTheCellsFollowTheProfileAndTheSource) {
    const struct {
        const char* system;
        int source;
        const char* title;
        const char* prompt;  // what a click on the first cell's first button asks for (cut to fit)
        bool pad;
    } cases[] = {
        {"SUPER NINTENDO", 2, "INPUT BINDINGS - PLAYER 1", "[ press a button", true},
        {"SUPER NINTENDO", 1, "INPUT BINDINGS - PLAYER 1", "[ press a key", false},
        {"NINTENDO ENTERTAINMENT SYSTEM", 2, "KEYBOARD BINDINGS - PLAYER 1", "[ press a key", false},
        {"GAME BOY", 1, "KEYBOARD BINDINGS - PLAYER 1", "[ press a key", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " source " + std::to_string(c.source));
        init(c.system, c.source);
        const auto draw = card();
        const std::string seen = frames(draw, 3);
        EXPECT_TRUE(shows(seen, c.title)) << seen;
        EXPECT_TRUE(shows(seen, "Auto Map All"));
        EXPECT_TRUE(shows(seen, "Reset to Defaults"));
        EXPECT_FALSE(shows(seen, "Listening..."));
        // The first button right of the label "Up".
        const ImVec2 up = place_of("Up");
        ASSERT_GE(up.x, 0.0f) << seen;
        frames(draw, 3, ImVec2(up.x + 100.0f, up.y), true);
        EXPECT_TRUE(m_->capture_active);
        EXPECT_EQ(m_->capture_pad, c.pad);
        EXPECT_EQ(m_->capture_button, 0);
        const std::string listening = frames(draw, 2);
        EXPECT_TRUE(shows(listening, c.prompt)) << listening;
        EXPECT_TRUE(shows(listening, "Listening... (Esc cancels, Backspace unbinds)"));
        launcher_model_cancel_capture(m_.get());
    }
}

// Two keys per button on the Game Boy, two gamepad inputs on the Game Boy Advance: the second
// button captures the second slot.
TEST_F(FamilyTable, TheSecondButtonOfACellCapturesTheSecondSlot) {
    const struct {
        const char* system;
        int source;
        int select;  // the index of Select
    } cases[] = {{"GAME BOY", 1, 7}, {"GAME BOY ADVANCE", 2, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        init(c.system, c.source);
        const auto draw = card();
        frames(draw, 3);
        const ImVec2 select = place_of("Select");
        ASSERT_GE(select.x, 0.0f);
        // Label width 70 at least: the first button from 70, the second 124 further.
        frames(draw, 3, ImVec2(select.x + 70.0f + 124.0f + 40.0f, select.y), true);
        EXPECT_TRUE(m_->capture_active);
        EXPECT_EQ(m_->capture_button, c.select);
        EXPECT_TRUE(m_->capture_second_slot);
        launcher_model_cancel_capture(m_.get());
    }
}

// The N64's layout is stored column after column, 3 columns by 6 rows: the first column holds the
// d-pad, A and B; the third starts with C-Up; the second's third row is Stick Up.
TEST_F(FamilyTable, TheProfilesLayoutPlacesTheButtons) {
    init("NINTENDO 64", 2);
    frames(card(), 3);
    const ImVec2 up = place_of("D-Pad Up");
    const ImVec2 c_up = place_of("C-Up");
    const ImVec2 left = place_of("D-Pad Left");
    const ImVec2 stick = place_of("Stick Up");
    ASSERT_GE(up.x, 0.0f);
    EXPECT_FLOAT_EQ(c_up.y, up.y);
    EXPECT_GT(c_up.x, stick.x);
    EXPECT_FLOAT_EQ(stick.y, left.y);
    EXPECT_GT(stick.x, left.x);
    EXPECT_FLOAT_EQ(left.x, up.x);
    EXPECT_GT(left.y, up.y);
}

TEST_F(FamilyTable, AutoMapWalksTheLayoutBetweenCapturesAndEscapeStopsIt) {
    init("NINTENDO 64", 1);
    const auto draw = card();
    frames(draw, 3);
    press(draw, "Auto Map All");
    std::string seen = frames(draw, 2);
    EXPECT_TRUE(m_->capture_active);
    EXPECT_EQ(m_->capture_button, 4) << "the layout's first entry";
    EXPECT_TRUE(shows(seen, "Auto Map 1/18 - press D-Pad Up")) << seen;
    EXPECT_TRUE(shows(seen, "Cancel Auto Map"));
    launcher_model_cancel_capture(m_.get());  // as a bound key ends the capture
    seen = frames(draw, 2);
    EXPECT_EQ(m_->capture_button, 2) << "the next item, right of the first";
    EXPECT_TRUE(shows(seen, "Auto Map 2/18 - press Z")) << seen;
    launcher_model_cancel_capture(m_.get());
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = 41;
    io.KeysDown[41] = true;
    frames(draw, 1);
    io.KeysDown[41] = false;
    seen = frames(draw, 2);
    EXPECT_FALSE(m_->capture_active) << "no further capture";
    EXPECT_TRUE(shows(seen, "Auto Map All")) << seen;
}

}  // namespace

}  // namespace binding_card_family_test
