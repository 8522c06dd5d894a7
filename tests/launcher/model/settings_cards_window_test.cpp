// The Settings view of a console other than the PS1 in the launcher window: the DISPLAY and AUDIO
// cards draw their rows, and a click on the display card's scale combo and its entry changes the
// working settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "tests/launcher/window/launcher_window_fixture.h"
#include "support/files.h"

namespace settings_cards_window_test {

namespace {

using launcher_window_test::LauncherWindowTest;
using launcher_window_test::Shot;
using launcher_window_test::count_colour;
using launcher_window_test::load_shot;

class SettingsCardsWindow : public LauncherWindowTest {
protected:
    SettingsCardsWindow() : LauncherWindowTest("settings_cards_window") {}
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (HasFatalFailure()) return;
        rom_ = dir_.file("game.sfc");
        ASSERT_TRUE(testsupport::write_text(rom_, std::string(4096, 'x')));
        settings_path_ = dir_.file("config.ini");
        game_.title = "Cards";
        game_.system_name = "SUPER NINTENDO";
        game_.media_noun = "ROM";
        game_.settings_path = settings_path_.c_str();
        game_.vsync_offered = 1;
        game_.integer_scale_offered = 1;
        game_.frame_blend_offered = 1;
        game_.spu_hq_offered = 1;
    }
    std::string rom_;
    std::string settings_path_;
    ZorvLauncherCGameInfo game_{};
};

TEST_F(SettingsCardsWindow, TheCompactDisplayCardAndTheAudioCardDrawTheirRows) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &game_, rom_.c_str());
    m->settings.window_scale = 2;
    const std::string shot = dir_.file("settings.png");
    ASSERT_EQ(run(m.get(), "wait:2;view:settings;wait:3;shot:" + shot, nullptr), 2);
    const Shot s = load_shot(shot);
    ASSERT_EQ(s.w, 1100);
    // Both cards are framed; their headings carry the highlight bar; the rows' labels are muted text on the left half.
    EXPECT_GT(count_colour(s, 30, 142, 540, 166, theme_.highlight, 40), 0);
    EXPECT_GT(count_colour(s, 566, 142, 1090, 166, theme_.highlight, 40), 0);
    EXPECT_GT(count_colour(s, 20, 160, 300, 400, theme_.text_muted, 30), 200);
    // Drawing the cards changed nothing.
    EXPECT_EQ(m->settings.window_scale, 2);
    EXPECT_EQ(m->settings.integer_scale, 0);
}

// The window scale combo works only in windowed mode: in borderless and exclusive modes the same
// clicks on it and on its "3x" entry leave the scale alone.
TEST_F(SettingsCardsWindow, WindowScaleIsChosenOnlyWhenWindowed) {
    struct Case {
        int fullscreen, scale;
    };
    const Case cases[] = {{0, 3}, {1, 2}, {2, 2}};
    for (const Case& c : cases) {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game_, rom_.c_str());
        m->settings.window_scale = 2;
        m->settings.fullscreen = c.fullscreen;
        // The combo at the card's right edge, then its third entry (given twice: the first click
        // after another may only move the pointer).
        const std::string script =
            "wait:2;view:settings;wait:3;click:466,196;wait:3;click:420,298;wait:2;click:420,298;wait:2";
        ASSERT_EQ(run(m.get(), script, nullptr), 2);
        EXPECT_EQ(m->settings.window_scale, c.scale) << "fullscreen " << c.fullscreen;
    }
}

}  // namespace

}  // namespace settings_cards_window_test
