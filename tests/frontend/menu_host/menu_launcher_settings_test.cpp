// The launcher settings slots of the in-game menu's host table: the record filled from the mirror,
// the video settings a record asks for, and the service applying a posted record to player 1, the
// volume and settings.toml.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/settings/user_settings.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/menu_host/menu_game_info.h"
#include "frontend/menu_host/menu_host.h"
#include "frontend/menu_host/menu_launcher_settings.h"
#include "state/netplay.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace menu_launcher_settings_test {

namespace {

namespace fs = std::filesystem;

MenuLauncherRequest keyboard_request(int device, int volume) {
    MenuLauncherRequest r{};
    r.device = device;
    r.instance = -1;
    r.pad_type = PAD_MODE_DIGITAL;
    r.deadzone_percent = 20;
    r.volume = volume;
    return r;
}

class MenuLauncherSettings : public testing::Test {
protected:
    void SetUp() override {
        menu_host_reset();
        input_players_reset();
        menu_game_info_store(nullptr, nullptr, 0, 0, 0);
        volume_ = host_volume_get();
    }
    void TearDown() override {
        MenuHostRequests r{};
        menu_host_take_requests(&r);
        menu_host_reset();
        input_players_reset();
        menu_game_info_store(nullptr, nullptr, 0, 0, 0);
        host_volume_set(volume_);
        // The service's live video change touched the presentation state.
        video_resolution_reset();
        presentation_state_reset();
    }
    static MenuLauncherRequest request(int device, const char* identity, int pad_type, int percent, int volume) {
        MenuLauncherRequest r{};
        r.device = device;
        std::snprintf(r.identity, sizeof r.identity, "%s", identity);
        r.instance = -1;
        r.pad_type = pad_type;
        r.deadzone_percent = percent;
        r.volume = volume;
        return r;
    }
    int volume_ = 0;
};

TEST_F(MenuLauncherSettings, TheRecordShowsPlayerOneAndTheVolume) {
    PlayerInput& p = input_players()[0];
    p.device = PLAYER_DEVICE_GAMEPAD;  // no gamepad open: the player is on the keyboard
    std::snprintf(p.guid, sizeof p.guid, "%s", "0300aa");
    p.pad_mode = PAD_MODE_DIGITAL;
    p.deadzone = 6553;
    p.last_instance = 4;
    host_volume_set(35);
    menu_host_refresh_mirror();
    static ZorvLauncherCSettings s;
    s = ZorvLauncherCSettings{};
    menu_host_table()->launcher_settings_get(&s);
    EXPECT_EQ(s.source[0], PLAYER_DEVICE_KEYBOARD);
    EXPECT_STREQ(s.gamepad_guid[0], "0300aa");
    EXPECT_EQ(s.pad_mode[0], PAD_MODE_DIGITAL);
    EXPECT_EQ(s.deadzone[0], 20);
    EXPECT_EQ(s.gamepad_slot[0], 4);
    EXPECT_EQ(s.volume, 35);
    menu_host_table()->launcher_settings_get(nullptr);
}

// A record's video choices over the current settings: vsync choices 1 on, 2 off, 3 adaptive, 4 VRR.
TEST_F(MenuLauncherSettings, TheRecordsVideoChoicesArePostedWithTheRecord) {
    struct Case {
        int fullscreen, vsync, expected_fullscreen, expected_vsync;
    };
    const Case cases[] = {{0, 1, 0, 1}, {1, 2, 1, 0}, {2, 3, 1, -1}, {1, 4, 1, 2}, {1, 9, 1, 1}};
    EXPECT_EQ(menu_host_table()->launcher_settings_apply(nullptr), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vsync);
        static ZorvLauncherCSettings s;
        s = ZorvLauncherCSettings{};
        s.fullscreen = c.fullscreen;
        s.vsync = c.vsync;
        s.render_thread = 5;
        s.renderer_index = 1;
        s.source[0] = PLAYER_DEVICE_GAMEPAD;
        std::memset(s.gamepad_guid[0], 'g', sizeof s.gamepad_guid[0]);  // no end in the record
        s.volume = 80;
        menu_host_table()->launcher_settings_apply(&s);
        MenuHostRequests r{};
        menu_host_take_requests(&r);
        ASSERT_EQ(r.has_launcher, 1);
        EXPECT_EQ(r.launcher.video.fullscreen, c.expected_fullscreen);
        EXPECT_EQ(r.launcher.video.vsync, c.expected_vsync);
        EXPECT_EQ(r.launcher.video.render_thread, 1);
        EXPECT_EQ(r.launcher.video.renderer, 1);
        EXPECT_EQ(std::string(r.launcher.identity), std::string(39, 'g'));
        EXPECT_EQ(r.launcher.volume, 80);
        menu_host_take_requests(&r);
        EXPECT_EQ(r.has_launcher, 0) << "taken once";
    }
}

TEST_F(MenuLauncherSettings, TheServiceMovesPlayerOneAndRemembersIt) {
    testsupport::ScratchDir dir("menu_launcher_settings");
    const std::string path = dir.file("settings.toml");
    host_volume_set(100);
    menu_host_apply_launcher_settings(request(PLAYER_DEVICE_KEYBOARD, "", PAD_MODE_DIGITAL, 250, 40), path);
    const PlayerInput& p = input_players()[0];
    EXPECT_EQ(p.device, PLAYER_DEVICE_KEYBOARD);
    EXPECT_EQ(p.pad_mode, PAD_MODE_DIGITAL);
    EXPECT_EQ(p.deadzone, 32767) << "the percent is capped at 100";
    EXPECT_EQ(host_volume_get(), 40);
    const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(path, false);
    EXPECT_EQ(saved.pad_device[0], "keyboard");
    EXPECT_EQ(saved.pad_mode[0], PAD_MODE_DIGITAL);
    EXPECT_EQ(saved.pad_deadzone[0], 32767);
    EXPECT_EQ(saved.volume, 40);
}

// A dead zone posted during netplay moves the dead zone only: the pad type stays the match's, in
// the player and in settings.toml.
TEST_F(MenuLauncherSettings, NetplayKeepsThePadTypeWhileTheDeadZoneChanges) {
    testsupport::ScratchDir dir("menu_launcher_netplay");
    const std::string path = dir.file("settings.toml");
    PlayerInput& p = input_players()[0];
    p.pad_mode = PAD_MODE_ANALOG;
    const int device = p.device;
    psx_netplay_set_active_for_test(1);
    menu_host_apply_launcher_settings(request(device, "", PAD_MODE_DIGITAL, 30, host_volume_get()), path);
    psx_netplay_set_active_for_test(0);
    EXPECT_EQ(p.pad_mode, PAD_MODE_ANALOG);
    EXPECT_EQ(p.deadzone, 30 * 32767 / 100);
    const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(path, false);
    EXPECT_EQ(saved.pad_mode[0], PAD_MODE_ANALOG);
    EXPECT_EQ(saved.pad_deadzone[0], 30 * 32767 / 100);
}

TEST_F(MenuLauncherSettings, LocksAndAnUnreadableFileHoldWhatTheyGuard) {
    testsupport::ScratchDir dir("menu_launcher_locks");
    const std::string path = dir.file("settings.toml");
    ASSERT_TRUE(testsupport::write_text(path, "this is [ not toml"));
    // Device locked, pad type locked to digital: only the dead zone follows the record.
    menu_game_info_store(nullptr, nullptr, 1, 1, PAD_MODE_DIGITAL);
    const int device = input_players()[0].device;
    menu_host_apply_launcher_settings(request(PLAYER_DEVICE_GAMEPAD, "0300bb", PAD_MODE_ANALOG, 10, 55), path);
    const PlayerInput& p = input_players()[0];
    EXPECT_EQ(p.device, device);
    EXPECT_EQ(p.pad_mode, PAD_MODE_DIGITAL);
    EXPECT_EQ(p.deadzone, 3276);
    EXPECT_EQ(host_volume_get(), 55);
    EXPECT_EQ(testsupport::read_text(path), "this is [ not toml");
}

// A change the in-game menu cannot remember is still applied, and the screen says why it was not
// saved.
void expect_said_on_screen(const std::string& path, const std::string& reason) {
    host_osd_reset();
    host_volume_set(100);
    testing::internal::CaptureStderr();
    menu_host_apply_launcher_settings(keyboard_request(PLAYER_DEVICE_KEYBOARD, 40), path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_volume_get(), 40) << "applied for this run";
    EXPECT_EQ(std::string(host_osd_message_text()),
              "Settings not saved: settings.toml could not be written: " + reason);
    EXPECT_NE(err.find("psxzorv: could not save " + path + ": " + reason), std::string::npos) << err;
    host_osd_reset();
}

// A data folder that is a file: refused for root too.
TEST_F(MenuLauncherSettings, ASettingsFolderThatIsAFileIsSaidOnScreen) {
    testsupport::ScratchDir dir("menu_launcher_unsaved");
    ASSERT_TRUE(testsupport::write_text(dir.file("plain"), "a file, not a folder"));
    expect_said_on_screen(dir.file("plain") + "/settings.toml", "cannot create a file in its folder: Not a directory");
}

// A read-only data folder; root writes there anyway.
TEST_F(MenuLauncherSettings, AReadOnlySettingsFolderIsSaidOnScreen) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    testsupport::ScratchDir dir("menu_launcher_read_only");
    const fs::path locked = dir.path() / "locked";
    fs::create_directories(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    expect_said_on_screen((locked / "settings.toml").string(), "cannot create a file in its folder: Permission denied");
    chmod(locked.c_str(), 0755);
}

}  // namespace

}  // namespace menu_launcher_settings_test
