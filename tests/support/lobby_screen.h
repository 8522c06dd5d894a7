// The Lobby's screens over a scripted four-member netplay room: a launchable disc game with netplay,
// the moderation list read from a scratch folder, and the screen state put back after each test.
#pragma once

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/lobby_dialogs.h"
#include "launcher/netplay_screens/lobby_footer.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/window/views/ui_views.h"
#include "support/scratch_dir.h"
#include "tests/launcher/model/drawn_text_fixture.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"

namespace lobby_screen {

class LobbyScreen : public launcher_drawn_text::DrawnTextGui {
protected:
    explicit LobbyScreen(const char* scratch) : dir_(scratch) {}

    // The GUI up, the screen state cleared, the moderation list empty and four members in the room;
    // a test's fixture scripts its own operations of the room after this.
    void open_room() {
        DrawnTextGui::SetUp();
        std::memset(&g_netplay_screen, 0, sizeof g_netplay_screen);
        zorv_moderation_load(dir_.path().c_str());
        room_.four();
    }
    // The model of a launchable four-player "psx" game whose netplay is the room, on the Lobby view
    // with no prompt open. Fields of `game_` set before this call (the system name, a mod provider)
    // are kept.
    void open_lobby() {
        game_.netplay_enabled = 1;
        game_.netplay = room_.table();
        game_.player_count = 4;
        game_.platform_id = "psx";
        game_.media_noun = "Disc";
        game_.title = "Quarrelmoor";
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
        std::snprintf(model_->image_path, sizeof model_->image_path, "/games/quarrelmoor.cue");
        std::snprintf(model_->image_size_text, sizeof model_->image_size_text, "700 MB");
        model_->disc.verdict = 1;
        model_->view = 7;
        lobby_prompts_reset();
    }
    void TearDown() override {
        lobby_prompts_reset();
        zorv_moderation_load(dir_.path().c_str());
        std::memset(&g_netplay_screen, 0, sizeof g_netplay_screen);
        DrawnTextGui::TearDown();
    }
    // `body` drawn in an undecorated window over the whole 1,100 x 880 screen.
    static std::function<void()> in_screen(const std::function<void()>& body) {
        return [body] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 880));
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        };
    }
    // The Lobby view with its footer below, as the shell lays them out.
    std::function<void()> lobby_and_footer() {
        return in_screen([this] {
            ImGui::BeginChild("body", ImVec2(0.0f, 780.0f));
            draw_lobby(model_.get(), &theme_);
            ImGui::EndChild();
            const ImVec2 at = ImGui::GetCursorPos();
            draw_lobby_footer(model_.get(), &theme_, at.x, at.y, at.x + ImGui::GetContentRegionAvail().x);
        });
    }
    // This side is the second member, a guest, instead of the host.
    void guest() {
        room_.members[0].local = 0;
        room_.members[1].local = 1;
    }

    testsupport::ScratchDir dir_;
    fake_netplay::Room room_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

}  // namespace lobby_screen
