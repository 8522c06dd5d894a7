// The controller cards drawn without a window: the SNES and N64 gamepad profile buttons with their
// rename dialogs, the pak card of the players with an accessory port, and the 3D camera card.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "launcher/window/views/ui_cfg_profile_buttons.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace controller_cards_test {

namespace {

class AccessoryAndProfileCards : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        cfg_gamepad_profile_buttons_reset();
    }
    void TearDown() override {
        cfg_gamepad_profile_buttons_reset();
        DrawnTextGui::TearDown();
    }
    void init(const char* system, int players = 2) {
        m_ = launcher_drawn_text::game_model(game_, system, players);
        launcher_binds_load(m_.get(), config_.c_str(), dir_.file("input.cfg").c_str());
    }
    // Player 1 on a gamepad with an identity and a name.
    void on_gamepad() { launcher_model_set_source(m_.get(), 0, 2, 3, "Couch pad", "aaaa"); }
    std::function<void()> card(void (*draw)(LauncherModel*, const LauncherTheme*, int), int player = 0) {
        return [this, draw, player] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 700));
            ImGui::Begin("cards", nullptr, ImGuiWindowFlags_NoDecoration);
            draw(m_.get(), &theme_, player);
            ImGui::End();
        };
    }
    std::string config() const { return testsupport::read_text(config_); }

    testsupport::ScratchDir dir_{"controller_cards"};
    std::string config_ = dir_.file("config.ini");
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(AccessoryAndProfileCards, SnesProfileButtonsSaveRenameAndDeleteTheGamepadsProfile) {
    init("SUPER NINTENDO");
    on_gamepad();
    const auto draw = card(cfg_card_source);
    const std::string seen = frames(draw, 3);
    for (const char* text : {"Save Profile", "Rename", "Delete Profile"}) EXPECT_TRUE(shows(seen, text)) << text;
    press(draw, "Save Profile");
    EXPECT_NE(config().find("[Controller.aaaa]"), std::string::npos) << config();
    EXPECT_NE(config().find("Name = Couch pad"), std::string::npos) << config();
    press(draw, "Rename");
    const std::string dialog = frames(draw, 2);
    EXPECT_TRUE(shows(dialog, "Display name for this controller:")) << dialog;
    EXPECT_TRUE(shows(dialog, "Rename Controller")) << dialog;
    press(draw, "OK");
    EXPECT_NE(config().find("NameCustom = 1"), std::string::npos) << config();
    EXPECT_FALSE(shows(frames(draw, 2), "Display name for this controller:")) << "the dialog closed";
    press(draw, "Delete Profile");
    EXPECT_NE(config().find("NameCustom = 0"), std::string::npos) << config();
}

TEST_F(AccessoryAndProfileCards, ProfileButtonsNeedAGamepadWithAnIdentity) {
    init("SUPER NINTENDO");
    launcher_model_set_source(m_.get(), 0, 1, 0, nullptr, nullptr);
    const auto draw = card(cfg_card_source);
    frames(draw, 3);
    press(draw, "Save Profile");
    press(draw, "Rename");
    EXPECT_EQ(config().find("[Controller."), std::string::npos) << config();
    EXPECT_FALSE(shows(frames(draw, 2), "Display name for this controller:"));
}

TEST_F(AccessoryAndProfileCards, N64SaveShowsItsNoticeAndRenameOpensTheGamepadDialog) {
    init("NINTENDO 64");
    on_gamepad();
    const auto draw = card(cfg_card_source);
    const std::string seen = frames(draw, 3);
    for (const char* text : {"Save Profile", "Rename Gamepad", "Delete Gamepad"}) EXPECT_TRUE(shows(seen, text)) << text;
    EXPECT_FALSE(shows(seen, "Input Profile Saved!"));
    press(draw, "Save Profile");
    EXPECT_TRUE(shows(frames(draw, 2), "Input Profile Saved!"));
    press(draw, "Rename Gamepad");
    EXPECT_TRUE(shows(frames(draw, 2), "Display name for this gamepad:"));
}

// A one-player PS1 game with the mouse on port 1: the second tab is the pad's seat, whose source
// list offers no pointer device, while player 1's normal card still lists the mouse.
TEST_F(AccessoryAndProfileCards, ThePairedSeatsSourceListOffersNoPointer) {
    game_.mouse_allowed = 1;
    init("PLAYSTATION", 1);
    launcher_model_set_primary_source(m_.get(), 2, 0, "Couch pad", "aaaa");
    launcher_model_set_primary_source(m_.get(), 3, 0, nullptr, nullptr);
    ASSERT_EQ(launcher_model_mouse_pair_pad_seat(m_.get()), 1);
    const auto seat = card(cfg_card_source, 1);
    const std::string title = frames(seat, 3);
    EXPECT_TRUE(shows(title, "CONTROLLER - PLAYER 1 - PORT 2")) << title;
    // A click on the combo's preview opens its list, drawn from the next frame on.
    const ImVec2 at = place_of(launcher_model_player_src_label(m_.get(), 1));
    press(seat, launcher_model_player_src_label(m_.get(), 1));
    const std::string listed = frames(seat, 2, at);
    EXPECT_TRUE(shows(listed, "Keyboard")) << "the list is open: " << listed;
    EXPECT_FALSE(shows(listed, "PS1 Mouse")) << listed;

    const auto first = card(cfg_card_source, 0);
    frames(first, 3);
    const ImVec2 mouse_at = place_of(launcher_model_player_src_label(m_.get(), 0));
    press(first, launcher_model_player_src_label(m_.get(), 0));
    EXPECT_TRUE(shows(frames(first, 2, mouse_at), "PS1 Mouse"));
}

TEST_F(AccessoryAndProfileCards, ThePakCardShowsForThePlayersWithAnAccessoryPort) {
    init("NINTENDO 64", 4);
    game_.accessory_ports = 4;
    for (int player = 0; player < 4; ++player) {
        EXPECT_TRUE(shows(frames(card(cfg_card_pak, player), 2), "CONTROLLER PAK")) << player;
    }
    game_.accessory_ports = 0;
    init("PLAYSTATION", 2);
    EXPECT_EQ(launcher_model_pak_ports(m_.get()), 0);
    EXPECT_FALSE(shows(frames(card(cfg_card_pak, 0), 2), "CONTROLLER PAK"));
}

// A provider listing one feature, enabled or not, that takes 3D-camera input.
ZorvLauncherCModFeature s_feature;
int one_feature(void*) { return 1; }
int the_feature(void*, int, ZorvLauncherCModFeature* out) {
    *out = s_feature;
    return 1;
}

TEST_F(AccessoryAndProfileCards, TheCameraCardShowsOnPlayerOnesTabWhileACameraFeatureIsOn) {
    ZorvLauncherCModProvider provider{};
    provider.feature_count = one_feature;
    provider.feature_get = the_feature;
    game_.mod_provider = &provider;
    init("NINTENDO ENTERTAINMENT SYSTEM");
    s_feature = ZorvLauncherCModFeature{};
    s_feature.camera_input = 1;
    EXPECT_FALSE(shows(frames(card(cfg_card_camera), 2), "3D CAMERA")) << "the feature is off";
    s_feature.enabled = 1;
    EXPECT_FALSE(shows(frames(card(cfg_card_camera, 1), 2), "3D CAMERA")) << "player 2's tab";
    const auto draw = card(cfg_card_camera);
    const std::string seen = frames(draw, 3);
    for (const char* text : {"3D CAMERA", "Look up", "Toggle Voxel 3D", "Right stick left", "Reset Camera Bindings"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "Listening..."));
    ASSERT_NE(place_of("Roll right").x, -1.0f);
    // The key button of "Zoom in" sits right of its label.
    const ImVec2 label = place_of("Zoom in");
    frames(draw, 3, ImVec2(label.x + 330.0f, label.y), true);
    EXPECT_TRUE(m_->camera_capture);
    EXPECT_EQ(m_->camera_index, 6);
    const std::string listening = frames(draw, 2);
    EXPECT_TRUE(shows(listening, "[ press a key... ]")) << listening;
    EXPECT_TRUE(shows(listening, "Listening... (Esc cancels, Backspace unbinds)"));
    launcher_model_cancel_camera_capture(m_.get());
    game_.mod_provider = nullptr;
}

}  // namespace

}  // namespace controller_cards_test
