// The dashboard's panels in the launcher window under Xvfb, driven by automation scripts: each
// panel draws (screenshots checked by colour), and clicks change the model through its operations.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <memory>
#include <string>

#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/setup/memcard_format.h"
#include "launcher/window/ui_browser.h"
#include "launcher/card_manager/card_manager.h"
#include "launcher/window/dashboard/ui_panel_game.h"
#include "tests/launcher/window/launcher_window_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace dashboard_panels_window_test {

namespace {

using launcher_window_test::LauncherWindowTest;
using launcher_window_test::Shot;
using launcher_window_test::load_shot;
using testsupport::ScopedEnv;

int count_colour(const std::string& png, int x0, int y0, int x1, int y1, const ZuzColor& c) {
    return launcher_window_test::count_colour(load_shot(png), x0, y0, x1, y1, c, 12);
}

class DashboardPanels : public LauncherWindowTest {
protected:
    DashboardPanels() : LauncherWindowTest("dashboard_panels") {}
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (HasFatalFailure()) return;
        disc1_ = dir_.file("disc1.cue");
        disc2_ = dir_.file("disc2.cue");
        ASSERT_TRUE(testsupport::write_text(disc1_, "FILE \"disc1.bin\" BINARY\n"));
        ASSERT_TRUE(testsupport::write_text(disc2_, "FILE \"disc2.bin\" BINARY\n"));
        discs_[0] = {1, "Disc 1", disc1_.c_str()};
        discs_[1] = {2, "Disc 2", disc2_.c_str()};
        settings_path_ = dir_.file("config.ini");
        psx_.title = "Panels Test";
        psx_.system_name = "PLAYSTATION";
        psx_.media_noun = "Disc";
        psx_.player_count = 2;
        psx_.pad_modes_offered = 1;
        psx_.analog_allowed = 1;
        psx_.discs = discs_;
        psx_.disc_count = 2;
        psx_.settings_path = settings_path_.c_str();
    }
    int run(LauncherModel* model, const std::string& script) { return LauncherWindowTest::run(model, script, "psx"); }
    std::unique_ptr<LauncherModel> model(const ZorvLauncherCGameInfo* game) {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, game, nullptr);
        return m;
    }
    // A two-player cartridge game with a battery save and a password text file in the test's folder.
    ZorvLauncherCGameInfo cartridge() {
        save_path_ = dir_.file("game.srm");
        password_path_ = dir_.file("password.txt");
        ZorvLauncherCGameInfo game{};
        game.title = "Cartridge";
        game.system_name = "SUPER NINTENDO";
        game.media_noun = "ROM";
        game.player_count = 2;
        game.battery_save_path = save_path_.c_str();
        game.password_text_path = password_path_.c_str();
        game.settings_path = settings_path_.c_str();
        return game;
    }

    std::string disc1_;
    std::string disc2_;
    std::string settings_path_;
    std::string save_path_;
    std::string password_path_;
    ZorvLauncherCDisc discs_[2]{};
    ZorvLauncherCGameInfo psx_{};
};

TEST_F(DashboardPanels, PlayStationDashboardShowsItsPanels) {
    auto m = model(&psx_);
    const std::string shot = dir_.file("psx.png");
    ASSERT_EQ(run(m.get(), "wait:3;shot:" + shot), 2);
    // Game panel: the boxed disc selector in the raised-panel colour.
    EXPECT_GT(count_colour(shot, 55, 480, 185, 520, theme_.panel_hover), 1500);
    // Controller panel: the selected player tab's accent underline.
    EXPECT_GT(count_colour(shot, 450, 150, 735, 155, theme_.accent), 400);
    EXPECT_LT(count_colour(shot, 750, 150, 1040, 155, theme_.accent), 20);
    // Save panel: the selected card tab's underline and the card's block strip.
    EXPECT_GT(count_colour(shot, 450, 427, 735, 432, theme_.accent), 400);
    EXPECT_GT(count_colour(shot, 578, 516, 910, 538, theme_.control), 300);
}

TEST_F(DashboardPanels, ClicksChangeTheModel) {
    {
        auto m = model(&psx_);
        ASSERT_EQ(launcher_model_memcard_enabled(m.get(), 0), 0);
        ASSERT_EQ(run(m.get(), "wait:3;click:596,481;wait:2"), 2);
        EXPECT_EQ(launcher_model_memcard_enabled(m.get(), 0), 1) << "card Enabled";
    }
    {
        auto m = model(&psx_);
        ASSERT_EQ(run(m.get(), "wait:3;click:897,415;wait:2"), 2);
        EXPECT_EQ(launcher_model_card_tab(m.get()), 1) << "card tab";
    }
    {
        auto m = model(&psx_);
        ASSERT_EQ(run(m.get(), "wait:3;click:897,138;wait:2"), 2);
        EXPECT_EQ(launcher_model_player_tab(m.get()), 1) << "player tab";
    }
    {
        auto m = model(&psx_);
        ASSERT_EQ(launcher_model_disc_selected(m.get()), 0);
        ASSERT_EQ(run(m.get(), "wait:3;click:290,500;wait:3;click:230,576;wait:2"), 2);
        EXPECT_EQ(launcher_model_disc_selected(m.get()), 1) << "disc selector";
    }
    {
        auto m = model(&psx_);
        ASSERT_EQ(run(m.get(), "wait:3;click:897,138;wait:2;click:688,320;wait:2"), 2);
        EXPECT_EQ(m->view, 2) << "Configure opens the controller view";
        EXPECT_EQ(m->controller_tab, 1) << "for the shown player";
    }
}

TEST_F(DashboardPanels, VerdictHeadlineColours) {
    struct Case {
        const char* name;
        bool image;
        int verdict;
        const ZuzColor* colour;
    };
    const ZuzColor red = {0.945f, 0.322f, 0.322f, 1.0f};
    const Case cases[] = {
        {"refused", true, 3, &red},
        {"verified", true, 1, &theme_.good},
        {"warnings", true, 2, &theme_.warn},
        {"not recognized", true, 0, &theme_.warn},
        {"no image", false, 1, &theme_.text_muted},
    };
    theme_ = launcher_theme_by_name("psx");
    for (const Case& c : cases) {
        auto m = model(&psx_);
        std::snprintf(m->image_path, sizeof m->image_path, "%s", c.image ? disc1_.c_str() : "");
        m->disc.verdict = c.verdict;
        const std::string shot = dir_.file("verdict.png");
        ASSERT_EQ(run(m.get(), "wait:3;shot:" + shot), 2) << c.name;
        // The headline row at the top of the game panel.
        EXPECT_GT(count_colour(shot, 40, 140, 410, 168, *c.colour), 40) << c.name;
        if (c.colour != &red) { EXPECT_LT(count_colour(shot, 40, 140, 410, 168, red), 5) << c.name; }
    }
}

TEST_F(DashboardPanels, BatterySaveRowEditsThePassword) {
    const ZorvLauncherCGameInfo game = cartridge();
    auto m = model(&game);
    const std::string shot = dir_.file("snes.png");
    // The untabbed selection outlives a window: choose player 1 first.
    ASSERT_EQ(run(m.get(), "wait:3;click:499,137;wait:2;shot:" + shot + ";click:357,563;wait:2;click:190,563;wait:2;text:ABCD;wait:2;"
                                                  "click:280,563;wait:3"),
              2);
    // The hero placeholder: a raised box with the cartridge body in the strong accent.
    EXPECT_GT(count_colour(shot, 182, 148, 266, 262, theme_.panel_hover), 1500);
    EXPECT_GT(count_colour(shot, 205, 185, 245, 225, theme_.accent_active), 200);
    // Player buttons of the untabbed layout: the selected one in the accent colour.
    EXPECT_GT(count_colour(shot, 442, 123, 558, 150, theme_.accent), 1500);
    EXPECT_EQ(testsupport::read_text(password_path_), "ABCD\n");
    EXPECT_STREQ(m->password, "ABCD");

    // The second player button takes the selection.
    auto other = model(&game);
    const std::string second = dir_.file("second.png");
    ASSERT_EQ(run(other.get(), "wait:3;click:623,137;wait:3;shot:" + second), 2);
    EXPECT_GT(count_colour(second, 566, 123, 682, 150, theme_.accent), 1500);
    EXPECT_LT(count_colour(second, 442, 123, 558, 150, theme_.accent), 100);
}

// A key's press and release queued within one frame still count: each tap of Backspace removes a
// character, also three taps queued together.
TEST_F(DashboardPanels, KeyTapsShorterThanAFrameEachEditTheField) {
    const ZorvLauncherCGameInfo game = cartridge();
    auto m = model(&game);
    ASSERT_EQ(run(m.get(), "wait:3;click:499,137;wait:2;click:357,563;wait:2;click:190,563;wait:2;text:ABCDEFGH;wait:2;"
                           "tap:Backspace;tap:Backspace;wait:1;tap:Backspace,3;wait:3;click:280,563;wait:3"),
              2);
    EXPECT_STREQ(m->password, "ABC");
    EXPECT_EQ(testsupport::read_text(password_path_), "ABC\n");
}

TEST_F(DashboardPanels, DiscSelectorOnlyForAnUnlockedSet) {
    struct Case {
        const char* name;
        int discs;
        int locked;
        bool selector;
        bool browse;
    };
    const Case cases[] = {
        {"two discs", 2, 0, true, true},
        {"one disc", 1, 0, false, true},
        {"chosen before the game started", 2, 1, false, false},
    };
    for (const Case& c : cases) {
        psx_.disc_count = c.discs;
        psx_.disc_selection_locked = c.locked;
        auto m = model(&psx_);
        const std::string shot = dir_.file("selector.png");
        ASSERT_EQ(run(m.get(), "wait:3;shot:" + shot), 2) << c.name;
        // The boxed selector's raised fill and the browse button's frame fill, below the checklist.
        EXPECT_EQ(count_colour(shot, 50, 300, 185, 620, theme_.panel_hover) > 1500, c.selector) << c.name;
        EXPECT_EQ(count_colour(shot, 50, 300, 400, 620, theme_.control) > 3000, c.browse) << c.name;
    }
}

TEST_F(DashboardPanels, MousePairingMovesThePad) {
    psx_.player_count = 1;
    psx_.mouse_allowed = 1;
    auto m = model(&psx_);
    m->settings.source[0] = 3;  // the PS1 mouse in port 1
    m->settings.source[1] = 1;
    ASSERT_EQ(launcher_model_mouse_pair_port(m.get()), 1);
    const std::string shot = dir_.file("pair.png");
    ASSERT_EQ(run(m.get(), "wait:3;shot:" + shot + ";click:688,448;wait:2"), 2);
    // The paired card: port 1 selected among the pairing buttons; Configure opens the pad seat.
    EXPECT_GT(count_colour(shot, 616, 303, 815, 328, theme_.accent), 2000);
    EXPECT_LT(count_colour(shot, 823, 303, 1022, 328, theme_.accent), 100);
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->controller_tab, 1);

    auto other = model(&psx_);
    other->settings.source[0] = 3;
    other->settings.source[1] = 1;
    ASSERT_EQ(run(other.get(), "wait:3;click:921,315;wait:2"), 2);
    EXPECT_EQ(launcher_model_mouse_pair_port(other.get()), 2);
    EXPECT_EQ(other->settings.source[1], 3);
}

// A solid picture of one colour.
bool write_png(const std::string& path, int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    return stbi_write_png(path.c_str(), w, h, 3, pixels.data(), w * 3) != 0;
}

TEST_F(DashboardPanels, CoverGalleryStepsThroughTheSerialsPictures) {
    const std::filesystem::path art = dir_.path() / "art" / "SLUS-00123";
    std::filesystem::create_directories(art);
    ASSERT_TRUE(write_png((art / "front.png").string(), 60, 80, 255, 0, 0));
    ASSERT_TRUE(write_png((art / "back.png").string(), 60, 80, 0, 255, 0));
    const std::string art_root = (dir_.path() / "art").string();
    psx_.disc_count = 1;
    psx_.artwork_dir = art_root.c_str();
    const ZuzColor red{1, 0, 0, 1};
    const ZuzColor green{0, 1, 0, 1};
    struct Case {
        const char* name;
        const char* serial;
        const char* clicks;
        int red, green;
    };
    // The hero sits in the game panel's upper part; the arrows at its sides, half-way down.
    const Case cases[] = {
        {"front first", "SLUS-00123", "", 1, 0},
        {"next shows the back", "SLUS-00123", "click:387,0;wait:3;", 0, 1},
        {"previous wraps to the last", "SLUS-00123", "click:61,0;wait:3;", 0, 1},
        {"another serial has no pictures", "SLUS-00999", "", 0, 0},
    };
    for (const Case& c : cases) {
        auto m = model(&psx_);
        std::snprintf(m->disc.serial, sizeof m->disc.serial, "%s", c.serial);
        const std::string first = dir_.file("first.png");
        ASSERT_EQ(run(m.get(), "wait:3;shot:" + first), 2) << c.name;
        // Find the hero's middle row from the first picture: the red block's vertical centre.
        const Shot picture = load_shot(first);
        ASSERT_GT(picture.w, 224);
        int top = -1, bottom = -1;
        for (int y = 110; y < 500; ++y) {
            const unsigned char* p = picture.at(224, y);
            if (p != nullptr && p[0] > 200 && p[1] < 60 && p[2] < 60) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
        if (std::string(c.serial) == "SLUS-00123") { ASSERT_GE(top, 0) << c.name << ": the front picture shows first"; }
        const int middle = top >= 0 ? (top + bottom) / 2 + 13 : 250;  // inside the arrow buttons
        std::string clicks = c.clicks;
        const size_t at = clicks.find(",0;");
        if (at != std::string::npos) clicks.replace(at, 3, "," + std::to_string(middle) + ";");
        auto again = model(&psx_);
        std::snprintf(again->disc.serial, sizeof again->disc.serial, "%s", c.serial);
        const std::string shot = dir_.file("gallery.png");
        ASSERT_EQ(run(again.get(), "wait:3;" + clicks + "shot:" + shot), 2) << c.name;
        EXPECT_EQ(count_colour(shot, 40, 110, 410, 500, red) > 1000, c.red == 1) << c.name;
        EXPECT_EQ(count_colour(shot, 40, 110, 410, 500, green) > 1000, c.green == 1) << c.name;
    }
}

TEST_F(DashboardPanels, BuiltinBrowserPicksTheImageFromTheGamePanel) {
    ScopedEnv path("PATH", dir_.path().c_str());  // no desktop picker
    ScopedEnv hint("ZORV_DISC_HINT", disc1_.c_str());
    native_picker_failed = false;
    psx_.disc_count = 1;
    const std::string chosen = dir_.file("chosen.cue");
    ASSERT_TRUE(testsupport::write_text(chosen, "FILE \"chosen.bin\" BINARY\n"));
    auto m = model(&psx_);
    const std::string shot = dir_.file("browser.png");
    // "Browse For Disc (built-in)", then chosen.cue in the listing and "Use selected file".
    ASSERT_EQ(run(m.get(), "wait:3;click:224,626;wait:2;shot:" + shot + ";click:286,360;wait:2;click:304,708;wait:2"), 2);
    // The browser's title "Select Disc" in the accent colour.
    EXPECT_GT(count_colour(shot, 214, 155, 330, 175, theme_.accent), 40);
    EXPECT_FALSE(g_builtin_picker.open);
    EXPECT_STREQ(m->image_path, chosen.c_str());
    g_builtin_picker = BuiltinPickerState();
}

TEST(BuiltinButtonLabel, SuffixIsCutToFit) {
    struct Case {
        const char* noun;
        size_t size;
        const char* label;
    } cases[] = {
        {"Disc", 64, "Browse For Disc (built-in)"},
        {"Disc", 20, "Browse For Disc (bu"},
        {"Disc", 16, "Browse For Disc"},
        {"Disc", 8, "Browse "},
        {"Disc", 1, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        builtin_button_label("Browse For", c.noun, out, c.size);
        EXPECT_STREQ(out, c.label) << c.size;
    }
}

int s_created = 0;
int s_destroyed = 0;
bool s_create_fails = false;
int s_instance = 0;
void* fake_create() {
    ++s_created;
    return s_create_fails ? nullptr : &s_instance;
}
void fake_destroy(void*) { ++s_destroyed; }

TEST_F(DashboardPanels, SavePanelOpensTheMemoryCardManager) {
    ZorvLauncherCCardService service{1, fake_create, fake_destroy, nullptr, nullptr, nullptr};
    const std::string cards[2] = {dir_.file("one.mcd"), dir_.file("two.mcd")};
    for (const std::string& card : cards) ASSERT_EQ(zorvui_memcard_format_file(card.c_str()), 0);
    struct Case {
        const char* name;
        uint32_t version;
        int running;
        bool create_fails;
        bool opened;
        int created;
    } cases[] = {
        {"opens with both cards", 1, 0, false, true, 1},
        {"greyed while the game runs", 1, 1, false, false, 0},
        {"no instance", 1, 0, true, false, 1},
        {"no button for another version", 2, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        card_manager_ui::shutdown();
        s_created = 0;
        s_destroyed = 0;
        s_create_fails = c.create_fails;
        service.version = c.version;
        psx_.card_service = &service;
        psx_.game_running = c.running;
        auto m = model(&psx_);
        for (int slot = 0; slot < 2; ++slot) {
            std::snprintf(m->settings.memcard_path[slot], sizeof m->settings.memcard_path[slot], "%s",
                          cards[slot].c_str());
        }
        const std::string shot = dir_.file("manager.png");
        // "Open Memory Card Manager" sits above the card tabs.
        ASSERT_EQ(run(m.get(), "wait:3;click:572,415;wait:3;shot:" + shot), 2) << c.name;
        EXPECT_EQ(s_created, c.created) << c.name;
        // The card tab's accent underline: below the button when it is offered, hidden by the manager.
        const int underline = c.version == 1 ? 477 : 427;
        if (c.opened) {
            EXPECT_LT(count_colour(shot, 450, 420, 735, 490, theme_.accent), 20) << c.name;
        } else {
            EXPECT_GT(count_colour(shot, 450, underline, 735, underline + 6, theme_.accent), 400) << c.name;
        }
        // The frame loop's end shuts the manager down and releases the instance.
        EXPECT_FALSE(card_manager_ui::is_open()) << c.name;
        EXPECT_EQ(s_destroyed, c.opened ? 1 : 0) << c.name;
    }
    card_manager_ui::shutdown();
}

}  // namespace

}  // namespace dashboard_panels_window_test
