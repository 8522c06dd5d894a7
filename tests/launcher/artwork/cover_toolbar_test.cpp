// The cover toolbar without a window: the serials a download asks for, the icon menu of a game
// without a cover or card save, and the toast's life.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/artwork/cover_download.h"
#include "launcher/artwork/cover_toolbar.h"
#include "launcher/model/launcher_model.h"
#include "support/scratch_dir.h"

namespace cover_toolbar_test {

namespace {

int verify_first_disc(const char* path, ZorvLauncherCDiscVerify* out) {
    if (std::strcmp(path, "/discs/one.cue") != 0) return 0;
    std::snprintf(out->serial, sizeof out->serial, "SLUS-01001");
    return 1;
}

const ZorvLauncherCDisc kDiscs[2] = {{1, nullptr, "/discs/one.cue"}, {2, nullptr, "/discs/two.cue"}};

std::unique_ptr<LauncherModel> two_disc_model(ZorvLauncherCGameInfo* game) {
    game->system_name = "PLAYSTATION";
    game->discs = kDiscs;
    game->disc_count = 2;
    game->disc_verify = verify_first_disc;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, game, nullptr);
    return m;
}

TEST(CoverSerials, TheSelectedDiscThenTheFirst) {
    ZorvLauncherCGameInfo game{};
    auto m = two_disc_model(&game);
    ASSERT_EQ(m->roster_count, 2);
    struct Case {
        int selected;
        const char* serial;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {1, "SLUS-01002", {"SLUS-01002", "SLUS-01001"}},
        {0, "SLUS-01001", {"SLUS-01001"}},
        {1, "", {"SLUS-01001"}},
    };
    for (const Case& c : cases) {
        m->boot_disc_index = c.selected;
        std::snprintf(m->disc.serial, sizeof m->disc.serial, "%s", c.serial);
        char serials[2][16] = {};
        const int n = cover_serials(m.get(), serials);
        std::vector<std::string> asked;
        for (int i = 0; i < n; ++i) asked.emplace_back(serials[i]);
        EXPECT_EQ(asked, c.asked) << "disc " << c.selected << " " << c.serial;
    }
    EXPECT_EQ(cover_serials(nullptr, nullptr), 0);
}

class Toolbar : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        game_.system_name = "PLAYSTATION";
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        std::snprintf(m_->user_dir, sizeof m_->user_dir, "%s/", dir_.path().c_str());
        cover_toolbar_reset();
    }
    void TearDown() override {
        cover_toolbar_reset();
        DrawnTextGui::TearDown();
    }
    // The toolbar over a hero at (100, 100) in a panel 400 wide.
    std::function<void()> toolbar() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 880));
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::Dummy(ImVec2(400, 300));
            draw_cover_toolbar(m_.get(), &theme_, 400.0f, 100.0f, 100.0f, 100.0f);
            ImGui::End();
        };
    }
    testsupport::ScratchDir dir_{"cover-toolbar"};
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

// No cover and no card save: the menu offers only the cover entry, disabled, and asks to fetch the
// cover first.
TEST_F(Toolbar, IconMenuWithoutACover) {
    const auto draw = toolbar();
    const ImVec2 icon_button(100.0f + 400.0f - 15.0f, 100.0f + 36.0f + 15.0f);
    frames(draw, 2, icon_button);
    std::string seen = frames(draw, 3, icon_button, true);
    seen = frames(draw, 2, icon_button);
    EXPECT_TRUE(shows(seen, "Icon from the cover")) << seen;
    EXPECT_TRUE(shows(seen, "Fetch the cover first, or save in the game")) << seen;
    EXPECT_FALSE(shows(seen, "Icon from the game's save")) << seen;
    press(draw, "Icon from the cover");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "launcher-icon.ico")) << "the entry is disabled";
}

// A download asked for without any serial posts its refusal in the toast, which lasts eight seconds.
TEST_F(Toolbar, TheToastLastsEightSeconds) {
    if (launcher_cover_tool_available() == 0) GTEST_SKIP() << "no /usr/bin/curl";
    const auto draw = toolbar();
    const ImVec2 fetch_button(100.0f + 400.0f - 15.0f, 100.0f + 15.0f);
    frames(draw, 2, fetch_button);
    frames(draw, 3, fetch_button, true);
    const double posted = ImGui::GetTime();
    const std::string text = cover_toast_text(posted);
    EXPECT_EQ(text, launcher_cover_state_text(6));
    EXPECT_EQ(cover_toast_text(posted + 7.9), text);
    EXPECT_EQ(cover_toast_text(posted + 8.1), "");
    EXPECT_TRUE(shows(frames(draw, 1, ImVec2(-1, -1)), text)) << "drawn at the bottom of the cover";
    cover_toolbar_reset();
    EXPECT_EQ(cover_toast_text(posted), "") << "a new window starts without the old toast";
}

}  // namespace

}  // namespace cover_toolbar_test
