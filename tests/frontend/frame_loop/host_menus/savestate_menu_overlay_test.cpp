// The save-state menu's panel: the slot window around the selection, golden pictures of both tabs,
// notices and the unavailable line, replay titles, redrawing only on change, the route page and a
// runtime menu object drawing the runtime-settings page in its place.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/state/state_fixture.h"
#include "tests/frontend/panel_text.h"
#include "tests/state/replay_fixture.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "launcher/runtime_ui/runtime_ui_soft.h"
#include "tests/frontend/menu_text.h"
#include "frontend/frame_loop/host_menus/savestate_menu_overlay.h"
#include "gpu/png_writer.h"
#include "state/replays/replay_slots.h"
#include "state/savestates/savestate_slots.h"
#include "support/scratch_dir.h"

namespace savestate_menu_overlay_test {

namespace {

using namespace statetest;
namespace fs = std::filesystem;

constexpr uint32_t kGold = 0xFFFFD24Du;
constexpr uint32_t kLight = 0xFFE2E5EBu;
constexpr uint32_t kDim = 0xFF7F8796u;
constexpr uint32_t kSoft = 0xFFB8BDC8u;
constexpr time_t kSaved = 1764539100;   // 2025-11-30 21:45 UTC
constexpr time_t kStarted = 1767323040;  // 2026-01-02 03:04 UTC

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SavestateMenu : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        tzset();
        savestate_slots_reset_for_test();
        savestate_menu_overlay_reset_for_test();
        host_keymap_load(nullptr);
        savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
        fs::create_directories(dir.path() / "scph1001");
        statetest::show_gradient_display();
    }
    void TearDown() override {
        savestate_menu_overlay_reset_for_test();
        savestate_slots_reset_for_test();
        tz.reset();
        tzset();
    }

    static const uint32_t* image() {
        const uint32_t* pixels = nullptr;
        int w = 0, h = 0;
        EXPECT_EQ(psx_savestate_menu_overlay_image(&pixels, &w, &h), 1);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        return pixels;
    }
    static uint32_t at(int x, int y) { return image()[y * 640 + x]; }

    static bool shows(int x, int y, const std::string& text, uint32_t colour, int scale = 1) {
        return paneltest::shows(image(), 640, x, y, text, colour, scale);
    }

    std::string state_path(int slot) {
        char path[SAVESTATE_PATH_BYTES];
        EXPECT_EQ(savestate_slot_path(slot, path, sizeof path), 1);
        return path;
    }
    static void stamp(const std::string& path) {
        struct utimbuf times = {kSaved, kSaved};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }
    // A slot file dated kSaved; the thumbnail is the display's when asked for.
    void make_state(int slot, bool thumb) {
        std::ofstream(state_path(slot)) << "state";
        stamp(state_path(slot));
        if (thumb) {
            ASSERT_EQ(savestate_capture_thumb(slot), 1);
        }
    }
    std::string replay_path(int slot) {
        char path[1024];
        EXPECT_EQ(replay_session_slot_path(slot, path, sizeof path), 1);
        return path;
    }
    // A slot replay of 5 seconds started at kStarted, with a thumbnail when given.
    void make_replay(int slot, const char* title, const uint32_t* thumbnail) {
        ASSERT_EQ(statetest::write_test_replay(replay_path(slot), 300, title, kStarted, thumbnail), nullptr);
        stamp(replay_path(slot));
    }
    void expect_golden(const char* name) {
        std::vector<uint8_t> rgb(640 * 480 * 3);
        const uint32_t* pixels = image();
        for (int i = 0; i < 640 * 480; ++i) {
            rgb[size_t(i) * 3] = uint8_t(pixels[i] >> 16);
            rgb[size_t(i) * 3 + 1] = uint8_t(pixels[i] >> 8);
            rgb[size_t(i) * 3 + 2] = uint8_t(pixels[i]);
        }
        const std::string path = dir.file(name);
        ASSERT_EQ(png_write_rgb_file(path.c_str(), rgb.data(), 640, 480, nullptr), 1);
        const std::string golden = read_file(std::string(PSXZORV_TEST_DATA) + "/frontend/" + name);
        EXPECT_TRUE(read_file(path) == golden) << name << " differs; the picture drawn is " << path;
    }

    std::optional<testsupport::ScopedEnv> tz{std::in_place, "TZ", "UTC"};
    testsupport::ScratchDir dir{"savestate_menu"};
};

TEST_F(SavestateMenu, ShownOnlyWhileTheMenuOrTheRoutePageIsOpen) {
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(1);
    int w = 1, h = 1;
    EXPECT_EQ(psx_savestate_menu_overlay_image(&pixels, &w, &h), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w + h, 0);
    EXPECT_EQ(psx_savestate_menu_needs_present(), 0);
    psx_savestate_menu_set_runtime_settings(1, 0, 1);
    EXPECT_EQ(psx_savestate_menu_needs_present(), 1);
    psx_savestate_menu_set_runtime_settings(0, 0, 1);
    psx_savestate_menu_set_state(1, 3);
    EXPECT_EQ(psx_savestate_menu_needs_present(), 1);
    psx_savestate_menu_set_state(0, 3);
    EXPECT_EQ(psx_savestate_menu_overlay_image(&pixels, &w, &h), 0);
}

TEST_F(SavestateMenu, ThreeCardsAroundTheSelection) {
    const struct {
        int selection;
        int stored;
        const char* range;
        int first;  // 0-based slot of the top card
    } cases[] = {
        {0, 0, "01-03 / 12", 0}, {1, 1, "01-03 / 12", 0}, {5, 5, "05-07 / 12", 4},
        {11, 11, "10-12 / 12", 9}, {40, 11, "10-12 / 12", 9}, {-3, 0, "01-03 / 12", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        psx_savestate_menu_set_state(1, c.selection);
        int open = 0, selection = -1, unavailable = -1;
        psx_savestate_menu_get_state(&open, &selection, &unavailable);
        EXPECT_EQ(open, 1);
        EXPECT_EQ(selection, c.stored);
        EXPECT_EQ(unavailable, 0);
        EXPECT_TRUE(shows(24, 42, c.range, kDim));
        for (int k = 0; k < 3; ++k) {
            const int slot = c.first + k;
            char label[24];
            std::snprintf(label, sizeof label, "SLOT %02d", slot + 1);
            EXPECT_TRUE(shows(46, 58 + 114 * k + 18, label, slot == c.stored ? kGold : kLight)) << label;
            EXPECT_EQ(shows(524, 58 + 114 * k + 82, "SELECT", kGold), slot == c.stored);
        }
    }
}

TEST_F(SavestateMenu, SaveStatesTabMatchesItsGolden) {
    make_state(5, true);   // selected, with a thumbnail and a date
    make_state(6, false);  // a date without a thumbnail
    psx_savestate_menu_set_state(1, 5);
    psx_savestate_menu_set_notice("Saved slot 6");
    EXPECT_TRUE(shows(306, 172 + 42, "2025-11-30 21:45", 0xFFFFFFFFu));
    EXPECT_TRUE(shows(306, 58 + 42, "NEW SLOT", 0xFFB2B8C2u));
    EXPECT_TRUE(shows(197, 58 + 46, "NEW", 0xFF707887u));
    expect_golden("savestate_menu_states.png");
}

TEST_F(SavestateMenu, ReplaysTabMatchesItsGolden) {
    std::vector<uint32_t> thumb(128 * 96);
    for (int i = 0; i < 128 * 96; ++i) thumb[size_t(i)] = 0xFF000000u | uint32_t(i % 128) * 2 << 16 | uint32_t(i / 128) * 2;
    make_replay(0, "Castle", thumb.data());
    std::ofstream(replay_path(1)) << "not a replay";  // a file without a thumbnail: the red disc
    stamp(replay_path(1));
    psx_savestate_menu_set_replays(1);
    psx_savestate_menu_set_state(1, 1);
    EXPECT_EQ(at(214, 172 + 54), 0xFFE8262Au);
    EXPECT_TRUE(shows(197, 286 + 46, "---", 0xFF707887u));
    EXPECT_TRUE(shows(306, 286 + 42, "EMPTY", 0xFFB2B8C2u));
    EXPECT_TRUE(shows(306, 58 + 22, "CASTLE - 0:05 - 2026-01-02 03:04", kLight));
    expect_golden("savestate_menu_replays.png");
}

TEST_F(SavestateMenu, ReplayTitlesAreSanitisedAndCut) {
    const struct {
        const char* title;
        const char* shown;
    } cases[] = {
        {"Castle", "CASTLE - 0:05 - 2026-01-02 03:04"},
        {"Caf\xC3\xA9 run", "CAF? RUN - 0:05 - 2026-01-02 03:04"},
        {"Northern Reach Run", "NORTHERN REACH RUN - 0:05 - 2026-0.."},
    };
    psx_savestate_menu_set_replays(1);
    psx_savestate_menu_set_state(1, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove(replay_path(0));
        make_replay(0, c.title, nullptr);
        psx_savestate_menu_note_slots_changed();
        EXPECT_TRUE(shows(306, 58 + 22, c.shown, kGold));
        // Nothing is drawn after the cut.
        EXPECT_NE(at(306 + int(std::strlen(c.shown)) * 8 + 3, 58 + 22 + 3), kGold);
    }
}

TEST_F(SavestateMenu, NoticeBandUnavailableLineAndKeyHelp) {
    psx_savestate_menu_set_state(1, 0);
    const std::string states_help = "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK";
    EXPECT_TRUE(shows(32, 454, states_help, kSoft));
    EXPECT_EQ(at(0, 446), 0xFF171B25u);

    EXPECT_EQ(psx_savestate_menu_set_notice("slot {6} ~ok"), 1);
    EXPECT_TRUE(shows(32, 454, "SLOT ?6? ?OK", kGold)) << "lower case as upper case, braces and tilde as ?";
    EXPECT_EQ(at(0, 446), 0xFF3A3218u);
    EXPECT_EQ(at(639, 469), 0xFF3A3218u);

    EXPECT_EQ(psx_savestate_menu_set_unavailable("ONLY THE NETPLAY HOST CAN SAVE OR LOAD"), 1);
    EXPECT_EQ(psx_savestate_menu_set_unavailable("ONLY THE NETPLAY HOST CAN SAVE OR LOAD"), 0);
    int unavailable = 0;
    psx_savestate_menu_get_state(nullptr, nullptr, &unavailable);
    EXPECT_EQ(unavailable, 1);
    EXPECT_TRUE(shows(32, 454, "ONLY THE NETPLAY HOST CAN SAVE OR LOAD", kGold));
    EXPECT_EQ(at(0, 446), 0xFF171B25u) << "the reason replaces the notice and its band";

    psx_savestate_menu_set_replays(1);
    EXPECT_TRUE(shows(32, 454, "SLOT ?6? ?OK", kGold)) << "the replays tab shows no reason";
    EXPECT_EQ(psx_savestate_menu_set_notice(nullptr), 1);
    EXPECT_TRUE(shows(32, 454, "KEYS: ARROWS  ENTER PLAY  E EXPORT  DEL DELETE  F2 RENAME  ESC", kSoft));
    EXPECT_EQ(at(0, 446), 0xFF171B25u);
    EXPECT_EQ(psx_savestate_menu_set_unavailable(nullptr), 1);
    psx_savestate_menu_get_state(nullptr, nullptr, &unavailable);
    EXPECT_EQ(unavailable, 0);
}

TEST_F(SavestateMenu, NoticeComparesItsFirst95Characters) {
    const std::string long_notice(100, 'N');
    EXPECT_EQ(psx_savestate_menu_set_notice(long_notice.c_str()), 1);
    EXPECT_EQ(psx_savestate_menu_set_notice((std::string(95, 'N') + "XYZ").c_str()), 0);
    EXPECT_EQ(psx_savestate_menu_set_notice(std::string(95, 'N').c_str()), 0) << "stored cut to 95";
    EXPECT_EQ(psx_savestate_menu_set_notice(""), 1);
    EXPECT_EQ(psx_savestate_menu_set_notice(nullptr), 0);
}

TEST_F(SavestateMenu, RedrawsOnlyAfterAChange) {
    psx_savestate_menu_set_state(1, 2);
    psx_savestate_menu_set_notice("Hello");
    EXPECT_TRUE(shows(306, 172 + 42, "NEW SLOT", 0xFFFFFFFFu));
    make_state(2, false);
    psx_savestate_menu_set_notice("Hello");
    psx_savestate_menu_set_state(1, 2);
    psx_savestate_menu_set_replays(0);
    EXPECT_TRUE(shows(306, 172 + 42, "NEW SLOT", 0xFFFFFFFFu)) << "nothing changed, the cached panel is served";
    psx_savestate_menu_note_slots_changed();
    EXPECT_TRUE(shows(306, 172 + 42, "2025-11-30 21:45", 0xFFFFFFFFu));
}

TEST_F(SavestateMenu, RoutePageShowsThePortOrWhyItIsUnavailable) {
    const struct {
        int port2, available;
        uint32_t outline;
        const char* big;
        int big_x;
        uint32_t big_colour;
        const char* line;
    } cases[] = {
        {0, 0, 0xFF596171u, "UNAVAILABLE", 296, 0xFFFF6B6Bu, "DISABLED DURING NETPLAY OR MULTITAP"},
        {0, 1, kGold, "PORT 1", 360, kGold, "NORMAL MODE: CONTROLLER 1 DRIVES CONSOLE PORT 1"},
        {1, 1, kGold, "PORT 2", 360, kGold, "GLASS HERON MODE: CONTROLLER 1 DRIVES CONSOLE PORT 2"},
    };
    psx_savestate_menu_set_state(1, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.big);
        psx_savestate_menu_set_runtime_settings(1, c.port2, c.available);
        EXPECT_TRUE(shows(24, 16, "RUNTIME SETTINGS", kGold, 2));
        EXPECT_TRUE(shows(480, 20, "F1 MENU", kSoft)) << "the runtime menu key's label";
        EXPECT_EQ(at(36, 124), c.outline);
        EXPECT_EQ(at(603, 219), c.outline);
        EXPECT_EQ(at(37, 125), 0xFF202631u);
        EXPECT_TRUE(shows(c.big_x, 158, c.big, c.big_colour, 2));
        EXPECT_TRUE(shows(58, 236, c.line, c.big_colour == kGold ? kLight : kSoft));
        char key[64];
        EXPECT_TRUE(shows(58, 284, std::string(host_keymap_label(HOST_KEY_SWAP_CONTROLLER_PORTS, key, sizeof key)) +
                                       " QUICK SWAP",
                          0xFFB2B8C2u));
    }
}

TEST_F(SavestateMenu, ARuntimeMenuObjectDrawsTheSettingsPageAtEveryRequest) {
    static const ZorvRuntimeUiItem kItems[] = {{"route", "Controller", "Route", "Which port.", 3, 0, 0, 0, nullptr, 0, nullptr}};
    ZorvRuntimeUiDesc desc = {};
    desc.title = "Runtime";
    desc.items = kItems;
    desc.item_count = 1;
    ZorvRuntimeUi* ui = zorv_runtime_ui_create(&desc);
    ASSERT_NE(ui, nullptr);
    zorv_runtime_ui_open(ui);
    zorv_runtime_ui_set_status(ui, "Toast");
    psx_savestate_menu_set_state(1, 0);
    EXPECT_TRUE(shows(24, 14, "SAVE STATES", kGold, 2)) << "the slot page is cached";
    psx_savestate_menu_set_runtime_ui(ui);
    EXPECT_TRUE(shows(24, 14, "SAVE STATES", kGold, 2)) << "the object draws only the runtime-settings page";
    psx_savestate_menu_set_runtime_settings(1, 0, 1);
    const uint32_t title = menutest::colour(&LauncherTheme::highlight, nullptr);  // no platform: default theme
    const auto toast_shows = [&] {
        return menutest::shows(image(), menutest::right_x("Toast"), menutest::kStatusY, "Toast", title);
    };
    EXPECT_TRUE(toast_shows());
    EXPECT_TRUE(menutest::shows(image(), menutest::kLeft, menutest::kTitleY, "Runtime", title));
    // The panel is filled with 0xFF0F1118 before the object draws; its backdrop darkens it.
    EXPECT_EQ(at(639, 479), 0xFF000000u | (0x0Fu * 125 / 255) << 16 | (0x11u * 125 / 255) << 8 | (0x18u * 125 / 255));
    EXPECT_FALSE(shows(24, 16, "RUNTIME SETTINGS", kGold, 2)) << "instead of the built-in route page";
    // The status line lasts 180 drawn frames: every request renders the object again.
    for (int i = 0; i < 180; ++i) image();
    EXPECT_FALSE(toast_shows());
    psx_savestate_menu_set_runtime_ui(nullptr);
    EXPECT_TRUE(shows(24, 16, "RUNTIME SETTINGS", kGold, 2)) << "without an object the route page comes back";
    psx_savestate_menu_set_runtime_ui(ui);
    image();
    psx_savestate_menu_set_runtime_settings(0, 0, 1);
    EXPECT_TRUE(shows(24, 14, "SAVE STATES", kGold, 2)) << "the slot page is drawn again, not the object's frame";
    psx_savestate_menu_set_runtime_ui(nullptr);
    zorv_runtime_ui_destroy(ui);
}

TEST_F(SavestateMenu, NotingARuntimeChangeRedrawsTheRoutePage) {
    psx_savestate_menu_set_runtime_settings(1, 0, 1);
    EXPECT_TRUE(shows(24, 16, "RUNTIME SETTINGS", kGold, 2));
    const_cast<uint32_t*>(image())[479 * 640] = 0;
    EXPECT_EQ(at(0, 479), 0u) << "the cached page is served as it is";
    psx_savestate_menu_note_runtime_changed();
    EXPECT_EQ(at(0, 479), 0xFF0F1118u);
}

}  // namespace

}  // namespace savestate_menu_overlay_test
