// The local player's netplay seat in the controller card's title: the seat of the room's pending
// launch, else the seat named like the player, else the first.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/window/dashboard/ui_panel_controller.h"
#include "tests/launcher/model/drawn_text_fixture.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"

namespace local_seat_test {

namespace {

using fake_netplay::Room;

// What the room's launch and account slots answer.
struct Answers {
    int launch_active = 0;
    int launch_seat = 0;
    const char* account = nullptr;
};
Answers g_answers;

class LocalSeat : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        g_answers = Answers{};
        room_.four();
        game_.netplay_enabled = 1;
        game_.netplay = room_.table();
        game_.player_count = 4;
        game_.platform_id = "psx";
        game_.system_name = "PLAYSTATION";
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
    }
    void TearDown() override {
        g_answers = Answers{};
        DrawnTextGui::TearDown();
    }
    void nickname(const char* name) {
        std::snprintf(m_->settings.netplay_nickname, sizeof m_->settings.netplay_nickname, "%s", name);
    }
    std::string panel() {
        return frames(
            [this] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1100, 880));
                ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
                panel_controller_draw(m_.get(), &theme_);
                ImGui::End();
            },
            3);
    }
    Room room_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(LocalSeat, ThePendingLaunchThenTheNicknameThenTheAccountName) {
    struct Case {
        const char* name;
        bool launch_slot;
        int active, seat;
        const char* nickname;
        const char* account;
        int expected;
    };
    const Case cases[] = {
        {"the launch's seat", true, 1, 2, "Ann", nullptr, 2},
        {"an inactive launch: the nickname", true, 0, 3, "Ann", nullptr, 1},
        {"a negative launch seat: the nickname", true, 1, -1, "Bea", nullptr, 2},
        {"the nickname", false, 0, 0, "Cal", nullptr, 3},
        {"no nickname: the account's name", false, 0, 0, "", "Bea", 2},
        {"nobody of that name", false, 0, 0, "Zed", nullptr, 0},
        {"no name at all", false, 0, 0, "", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_answers = Answers{c.active, c.seat, c.account};
        room_.slots[27] = nullptr;
        if (c.launch_slot) {
            room_.set(27, +[](void*, ZorvLauncherCNetplaySession* out) {
                out->active = g_answers.launch_active;
                out->local_slot = g_answers.launch_seat;
                return 1;
            });
        }
        room_.set(93, +[](void*) { return g_answers.account != nullptr ? g_answers.account : ""; });
        nickname(c.nickname);
        EXPECT_EQ(np_guess_local_seat(m_.get()), c.expected);
        const std::string title = "PLAYER " + std::to_string(c.expected + 1) + " / NETPLAY";
        const std::string seen = panel();
        EXPECT_TRUE(shows(seen, title)) << title << "\n" << seen;
    }
}

TEST_F(LocalSeat, TheRecordsSeatWordElseItsPlace) {
    room_.members[1].seat = 3;   // Ann, second record
    room_.members[2].seat = -1;  // Bea, third record
    nickname("Ann");
    EXPECT_EQ(np_guess_local_seat(m_.get()), 3);
    nickname("Bea");
    EXPECT_EQ(np_guess_local_seat(m_.get()), 2);
    game_.netplay_enabled = 0;
    EXPECT_EQ(np_guess_local_seat(m_.get()), 0) << "netplay off";
}

}  // namespace

}  // namespace local_seat_test
