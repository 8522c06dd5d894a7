// The disc tray: the checks of a disc change, the front end's hook only for another disc, the
// rewind and slot bookkeeping, the auto poll's one try per disc number, and the log ring; and the
// front end's hook remembering the disc for the next start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/state/state_fixture.h"
#include "config/settings/user_settings.h"
#include "devices/cdrom/cdrom.h"
#include "frontend/disc_tray/disc_tray.h"
#include "frontend/disc_tray/tray_hook.h"
#include "frontend/frame_loop/disc_tray_auto.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/relaunch.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace disc_tray_test {

namespace {

using namespace statetest;

std::vector<std::pair<int, std::string>> g_hooked;

void record_hook(void*, int disc, const char* path) { g_hooked.emplace_back(disc, path != nullptr ? path : ""); }

class DiscTray : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        cdrom_init(nullptr);
        cdrom_disc_roster_set(nullptr, 0, 0);
        psx_disc_tray_log_reset();
        psx_disc_tray_reset_session();
        g_hooked.clear();
        psx_disc_tray_set_host_hook(record_hook, nullptr);
    }
    void TearDown() override {
        psx_disc_tray_set_host_hook(nullptr, nullptr);
        cdrom_disc_roster_set(nullptr, 0, 0);
        psx_disc_tray_log_reset();
        psx_disc_tray_reset_session();
        host_osd_reset();
        game_run_values_reset();
        ovl_relaunch_reset();
    }
    // Two discs, disc 1 mounted; the image of `missing` (1-based, 0 for none) is not there.
    void two_discs(int missing = 0) {
        paths.clear();
        for (int n = 1; n <= 2; ++n) {
            paths.push_back(dir.file("disc" + std::to_string(n) + ".iso"));
            if (n != missing) testsupport::write_text(paths.back(), std::string(2048 * 32, char('0' + n)));
        }
        const char* list[2] = {paths[0].c_str(), paths[1].c_str()};
        cdrom_disc_roster_set(list, 2, 1);
    }
    static DebugTrayEvent last() {
        const DebugTrayEvent* ring = nullptr;
        const uint64_t total = psx_disc_tray_log(&ring);
        return total == 0 ? DebugTrayEvent{} : ring[(total - 1) % DEBUG_TRAY_EVENTS];
    }

    testsupport::ScratchDir dir{"disc_tray"};
    std::vector<std::string> paths;
};

TEST_F(DiscTray, RequestsAndTheirResults) {
    EXPECT_EQ(psx_disc_tray_cycle(1, 1), DISC_TRAY_NO_ROSTER);
    EXPECT_EQ(psx_disc_tray_cycle(0, 2), DISC_TRAY_OK) << "the lid cycles without a roster";
    EXPECT_EQ(psx_disc_tray_disc_path(1), nullptr);
    two_discs();
    EXPECT_STREQ(psx_disc_tray_disc_path(2), paths[1].c_str());
    const struct {
        int disc, result, before, after;
    } cases[] = {{3, DISC_TRAY_OUT_OF_RANGE, 1, 1}, {-1, DISC_TRAY_OUT_OF_RANGE, 1, 1}, {1, DISC_TRAY_OK, 1, 1},
                 {2, DISC_TRAY_OK, 1, 2},          {0, DISC_TRAY_OK, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(psx_disc_tray_cycle(c.disc, 3), c.result) << c.disc;
        const DebugTrayEvent e = last();
        EXPECT_EQ(e.requested, c.disc);
        EXPECT_EQ(e.from, c.before) << c.disc;
        EXPECT_EQ(e.to, c.after) << c.disc;
        EXPECT_EQ(e.result, c.result);
    }
    EXPECT_EQ(g_hooked, (std::vector<std::pair<int, std::string>>{{2, paths[1]}})) << "only a change to another disc";
}

TEST_F(DiscTray, AMissingImageFailsWithoutTheHook) {
    two_discs(2);
    EXPECT_EQ(psx_disc_tray_cycle(2, 1), DISC_TRAY_OPEN_FAILED);
    EXPECT_TRUE(g_hooked.empty());
}

TEST_F(DiscTray, TheAutoPollTriesEachDiscNumberOnce) {
    two_discs(2);
    for (int frame = 0; frame < 300; ++frame) psx_disc_tray_auto_poll(2, 1);
    EXPECT_EQ(psx_disc_tray_log(nullptr), 1u);
    EXPECT_EQ(psx_disc_tray_auto_poll(1, 1), DISC_TRAY_OK) << "another number is tried";
    EXPECT_EQ(psx_disc_tray_auto_poll(1, 1), -1) << "disc 1 is mounted";
    EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), DISC_TRAY_OPEN_FAILED) << "another number in between re-arms it";
    EXPECT_EQ(psx_disc_tray_auto_poll(0, 1), -1);
    EXPECT_EQ(psx_disc_tray_auto_poll(2, 0), -1);
}

TEST_F(DiscTray, TheLogRingKeepsTheLast32) {
    for (int i = 0; i < 40; ++i) psx_disc_tray_cycle(1, 1);
    const DebugTrayEvent* ring = nullptr;
    ASSERT_EQ(psx_disc_tray_log(&ring), 40u);
    for (int slot = 0; slot < DEBUG_TRAY_EVENTS; ++slot) {
        EXPECT_EQ(ring[slot].seq, uint64_t(slot < 8 ? 32 + slot : slot)) << slot;
    }
}

TEST_F(DiscTray, TheFrontEndRemembersTheNewDisc) {
    const std::string settings = dir.file("settings.toml");
    disc_tray_install_front_end_hook(settings);
    two_discs();
    ASSERT_EQ(psx_disc_tray_cycle(2, 1), DISC_TRAY_OK);
    EXPECT_EQ(game_run_values().selected_disc, 2);
    EXPECT_STREQ(host_osd_message_text(), "Disc 2 inserted");
    const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(settings, false);
    EXPECT_TRUE(saved.has_disc_path);
    EXPECT_EQ(saved.disc_path.filename(), "disc2.iso");  // stored beside the settings file
    EXPECT_EQ(saved.disc_selected, 2);
    // A settings file that does not parse is left as it is.
    testsupport::write_text(settings, "[[[ not toml");
    ASSERT_EQ(psx_disc_tray_cycle(1, 1), DISC_TRAY_OK);
    EXPECT_EQ(testsupport::read_text(settings), "[[[ not toml");
    EXPECT_EQ(game_run_values().selected_disc, 1);
}

// A disc change that settings.toml cannot keep (its folder is a file) is made for this run, and
// the screen says why it will not be remembered.
TEST_F(DiscTray, ADiscChangeThatCannotBeRememberedIsSaidOnScreen) {
    testsupport::write_text(dir.file("plain"), "a file, not a folder");
    disc_tray_install_front_end_hook(dir.file("plain") + "/settings.toml");
    two_discs();
    testing::internal::CaptureStderr();
    ASSERT_EQ(psx_disc_tray_cycle(2, 1), DISC_TRAY_OK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(game_run_values().selected_disc, 2);
    EXPECT_STREQ(host_osd_message_text(),
                 "Settings not saved: settings.toml could not be written: cannot create a file in its folder: Not a "
                 "directory");
}

}  // namespace

}  // namespace disc_tray_test
