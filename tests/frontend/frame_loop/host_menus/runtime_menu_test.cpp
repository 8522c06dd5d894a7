// The fallback runtime menu: its rows with and without a disc roster, opening on the mounted disc,
// choosing and inserting a disc, a missing image keeping the menu open, navigation through the menu
// object, and the host-menu image choosing between this menu and the save-state panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/state/state_fixture.h"
#include "devices/cdrom/cdrom.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "tests/frontend/menu_text.h"
#include "tests/frontend/panel_text.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace runtime_menu_test {

namespace {

using namespace statetest;

const uint32_t kTitle = menutest::colour(&LauncherTheme::highlight);
const uint32_t kLit = menutest::colour(&LauncherTheme::text);
const uint32_t kMuted = menutest::colour(&LauncherTheme::text_muted);
using menutest::kLeft;
using menutest::right_x;
using menutest::row_y;

enum { BACK = 1, UP = 2, DOWN = 3, LEFT = 4, RIGHT = 5, ACCEPT = 6 };

class RuntimeMenu : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        cdrom_init(nullptr);
        cdrom_disc_roster_set(nullptr, 0, 0);
        savestate_menu_overlay_reset_for_test();
    }
    void TearDown() override {
        psx_runtime_menu_close();
        cdrom_disc_roster_set(nullptr, 0, 0);
        savestate_menu_overlay_reset_for_test();
    }
    // Three discs; the image of `missing` (1-based, 0 for none) is not there.
    void three_discs(int mounted, int missing = 0) {
        paths.clear();
        for (int n = 1; n <= 3; ++n) {
            paths.push_back(dir.file("disc" + std::to_string(n) + ".iso"));
            if (n != missing) testsupport::write_text(paths.back(), std::string(2048 * 32, char('0' + n)));
        }
        const char* list[3] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
        cdrom_disc_roster_set(list, 3, mounted);
    }
    static const uint32_t* image() {
        const uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        EXPECT_EQ(psx_host_menu_overlay_image(&pixels, &w, &h), 1);
        EXPECT_EQ(w * h, 640 * 480);
        return pixels;
    }
    static bool shows(int x, int y, const std::string& text, uint32_t colour) {
        return menutest::shows(image(), x, y, text, colour);
    }
    static bool subtitle(const std::string& text) {
        return shows(right_x(text), menutest::kTitleY, text, kMuted);
    }
    // Nothing in the subtitle's colour on the title line right of "Game menu".
    static bool no_subtitle() {
        const uint32_t* pixels = image();
        for (int y = menutest::kTitleY; y < menutest::kTitleY + 7 * menutest::kScale; ++y) {
            for (int x = kLeft + 10 * 6 * menutest::kScale; x < menutest::kRight; ++x) {
                if (pixels[y * 640 + x] == kMuted) return false;
            }
        }
        return true;
    }

    testsupport::ScratchDir dir{"runtime_menu"};
    std::vector<std::string> paths;
};

TEST_F(RuntimeMenu, TheModelIsTheObjectInitMade) {
    ZorvRuntimeUi* first = psx_runtime_menu_init();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(psx_runtime_menu_model(), first);
    ZorvRuntimeUi* second = psx_runtime_menu_init();
    EXPECT_EQ(psx_runtime_menu_model(), second);
}

TEST_F(RuntimeMenu, WithoutARosterTheDiscRowsAreDisabled) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 0);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    EXPECT_EQ(psx_runtime_menu_is_open(), 1);
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 1);
    EXPECT_TRUE(shows(kLeft, menutest::kTitleY, "Game menu", kTitle));
    EXPECT_STREQ(psx_runtime_menu_model()->desc.subtitle, "") << "a game without a roster says nothing about discs";
    EXPECT_TRUE(no_subtitle());
    // The section list: Disc (selected), then Game.
    EXPECT_TRUE(shows(kLeft, row_y(0), "Disc", kLit));
    EXPECT_TRUE(shows(kLeft, row_y(1), "Game", kMuted));
    psx_runtime_menu_input(ACCEPT, 0);
    EXPECT_TRUE(shows(kLeft, row_y(0), "Selected disc", kMuted)) << "selected but disabled";
    EXPECT_TRUE(shows(right_x("1"), row_y(0), "1", kMuted));
    EXPECT_TRUE(shows(kLeft, row_y(1), "Insert disc and resume", kMuted));
    // Accept on the disabled insert row does nothing; Resume closes.
    psx_runtime_menu_input(DOWN, 0);
    psx_runtime_menu_input(ACCEPT, 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 1);
    EXPECT_EQ(psx_runtime_menu_select_disc(1), 0);
    psx_runtime_menu_input(BACK, 0);
    psx_runtime_menu_input(DOWN, 0);
    psx_runtime_menu_input(ACCEPT, 0);
    EXPECT_TRUE(shows(kLeft, row_y(0), "Resume", kLit));
    psx_runtime_menu_input(ACCEPT, 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
    const uint32_t* pixels = nullptr;
    int w = 7, h = 7;
    EXPECT_EQ(psx_host_menu_overlay_image(&pixels, &w, &h), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w + h, 0);
}

TEST_F(RuntimeMenu, ChoosingAndInsertingAnotherDiscClosesTheMenu) {
    three_discs(2);
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    EXPECT_TRUE(subtitle("Mounted: Disc 2"));
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 2);
    const struct {
        int n;
        int accepted;
    } choices[] = {{0, 0}, {4, 0}, {-1, 0}, {3, 1}, {1, 1}};
    for (const auto& c : choices) EXPECT_EQ(psx_runtime_menu_select_disc(c.n), c.accepted) << c.n;
    psx_runtime_menu_input(ACCEPT, 0);  // into the Disc section
    // Right on the disc row steps up, stopping at the roster's end.
    for (int i = 0; i < 4; ++i) psx_runtime_menu_input(RIGHT, i > 0);
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 3);
    EXPECT_TRUE(shows(right_x("3"), row_y(0), "3", kTitle));
    psx_runtime_menu_input(9, 0);  // past the codes: ignored
    EXPECT_EQ(psx_runtime_menu_is_open(), 1);
    psx_runtime_menu_input(DOWN, 0);
    psx_runtime_menu_input(ACCEPT, 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
    EXPECT_EQ(cdrom_disc_selected(), 3);
    EXPECT_EQ(psx_disc_tray_mounted_disc(), 3);
}

TEST_F(RuntimeMenu, AMissingImageKeepsTheMenuOpenWithTheReason) {
    three_discs(1, 3);
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    ASSERT_EQ(psx_runtime_menu_select_disc(3), 1);
    EXPECT_EQ(psx_runtime_menu_insert(), 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 1);
    // The whole reason shows, not its first 47 characters.
    EXPECT_STREQ(psx_runtime_menu_model()->status, "Could not open that disc. Check its image files and try again.");
    EXPECT_EQ(psx_runtime_menu_model()->status_frames, 180);
    EXPECT_TRUE(subtitle("No disc inserted")) << "the failed swap left the drive empty";
    psx_runtime_menu_close();
    EXPECT_EQ(psx_runtime_menu_insert(), 0) << "a closed menu inserts nothing";
}

TEST_F(RuntimeMenu, BackClosesAndNavigationWraps) {
    three_discs(1);
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    psx_runtime_menu_input(UP, 0);  // wraps to the Game section
    EXPECT_TRUE(shows(kLeft, row_y(1), "Game", kLit));
    psx_runtime_menu_input(DOWN, 1);  // wraps back to Disc
    psx_runtime_menu_input(ACCEPT, 0);
    psx_runtime_menu_input(UP, 0);  // wraps to Insert
    EXPECT_TRUE(shows(kLeft, row_y(1), "Insert disc and resume", kLit));
    psx_runtime_menu_input(DOWN, 1);
    EXPECT_TRUE(shows(kLeft, row_y(0), "Selected disc", kLit));
    psx_runtime_menu_input(LEFT, 0);
    EXPECT_EQ(psx_runtime_menu_selected_disc(), 1) << "the disc stops at 1";
    psx_runtime_menu_input(BACK, 1);
    EXPECT_EQ(psx_runtime_menu_is_open(), 1) << "a held back key does nothing";
    psx_runtime_menu_input(BACK, 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 1) << "back from a section returns to the section list";
    psx_runtime_menu_input(BACK, 0);
    EXPECT_EQ(psx_runtime_menu_is_open(), 0);
}

TEST_F(RuntimeMenu, HostMenuImageShowsTheSaveStatePanelWhileTheRuntimeMenuIsClosed) {
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    psx_savestate_menu_set_state(1, 0);
    EXPECT_TRUE(paneltest::shows(image(), 640, 24, 14, "SAVE STATES", 0xFFFFD24Du, 2));
    ASSERT_EQ(psx_runtime_menu_open(), 1);
    EXPECT_TRUE(shows(kLeft, menutest::kTitleY, "Game menu", kTitle)) << "the runtime menu is drawn over the panel";
    // The image is filled with 0xFF10151C, then darkened by the backdrop (alpha 130).
    EXPECT_EQ(image()[639 + 479 * 640], 0xFF000000u | (0x10u * 125 / 255) << 16 | (0x15u * 125 / 255) << 8 |
                                            (0x1Cu * 125 / 255));
}

}  // namespace

}  // namespace runtime_menu_test
