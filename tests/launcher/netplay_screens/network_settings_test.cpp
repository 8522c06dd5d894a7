// The netplay network settings file: what is written, a round trip, reading rules and cuts, and
// values that would forge a line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/netplay_screens/network_settings.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace network_settings_test {

namespace {

LauncherNetplayNetwork model(const char* url, const char* shown, const char* preferred, const char* port) {
    LauncherNetplayNetwork m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.lobby_url, sizeof m.lobby_url, "%s", url);
    std::snprintf(m.shown_ip, sizeof m.shown_ip, "%s", shown);
    std::snprintf(m.preferred_ip, sizeof m.preferred_ip, "%s", preferred);
    std::snprintf(m.port, sizeof m.port, "%s", port);
    return m;
}

class NetworkSettings : public testing::Test {
protected:
    testsupport::ScratchDir dir_{"network-settings"};
    testsupport::ScopedChdir chdir_{dir_.path()};
    const std::string path_ = (dir_.path() / "saves" / "netplay" / "network settings").string();
};

TEST_F(NetworkSettings, WritesThreeLinesAndReadsThemBack) {
    const LauncherNetplayNetwork saved = model("ws://127.0.0.1:8765", "192.0.2.7", "", "7777");
    ASSERT_EQ(np_network_settings_write("", &saved), 0);
    EXPECT_EQ(testsupport::read_text(path_), "lobby_url=ws://127.0.0.1:8765\npreferred_ip=192.0.2.7\npreferred_port=7777\n")
        << "an empty preferred IP writes the shown one";
    LauncherNetplayNetwork read = model("", "old", "older", "1");
    EXPECT_EQ(np_network_settings_read("", &read), 1);
    EXPECT_STREQ(read.lobby_url, "ws://127.0.0.1:8765");
    EXPECT_STREQ(read.shown_ip, "192.0.2.7");
    EXPECT_STREQ(read.preferred_ip, "192.0.2.7");
    EXPECT_STREQ(read.port, "7777");
    const LauncherNetplayNetwork preferred = model("", "192.0.2.7", "198.51.100.1", "");
    ASSERT_EQ(np_network_settings_write("", &preferred), 0);
    EXPECT_EQ(testsupport::read_text(path_), "lobby_url=\npreferred_ip=198.51.100.1\npreferred_port=\n");
}

TEST_F(NetworkSettings, ReadingRules) {
    std::filesystem::create_directories(dir_.path() / "saves" / "netplay");
    const std::string long_url(300, 'u');
    ASSERT_TRUE(testsupport::write_text(path_, "preferred_ip=\r\n"
                                               "no equals sign\n"
                                               "other=1\n"
                                               "preferred_port=1234567890123456789\r\n"
                                               "lobby_url=first\n"
                                               "lobby_url=ws://a=b\r\n"));
    LauncherNetplayNetwork m = model("", "shown", "pref", "9");
    EXPECT_EQ(np_network_settings_read("", &m), 1);
    EXPECT_STREQ(m.shown_ip, "shown") << "an empty value changes nothing";
    EXPECT_STREQ(m.preferred_ip, "pref");
    EXPECT_STREQ(m.port, "123456789012345") << "cut to 15 bytes";
    EXPECT_STREQ(m.lobby_url, "ws://a=b") << "a later line wins, split at the first '='";
    ASSERT_TRUE(testsupport::write_text(path_, "lobby_url=" + long_url + "\n"));
    EXPECT_EQ(np_network_settings_read("", &m), 1);
    EXPECT_EQ(std::string(m.lobby_url), long_url.substr(0, 255));
    std::filesystem::remove(path_);
    EXPECT_EQ(np_network_settings_read("", &m), 0);
    EXPECT_EQ(np_network_settings_read("", nullptr), 0);
}

TEST_F(NetworkSettings, BelowAFolder) {
    const LauncherNetplayNetwork saved = model("ws://h:1", "192.0.2.7", "", "7777");
    ASSERT_EQ(np_network_settings_write((dir_.path() / "user").c_str(), &saved), -1) << "the user folder must exist";
    std::filesystem::create_directory(dir_.path() / "user");
    ASSERT_EQ(np_network_settings_write((dir_.path() / "user").c_str(), &saved), 0);
    LauncherNetplayNetwork read = model("", "", "", "");
    EXPECT_EQ(np_network_settings_read((dir_.path() / "user").c_str(), &read), 1);
    EXPECT_STREQ(read.lobby_url, "ws://h:1");
}

TEST_F(NetworkSettings, AValueThatWouldForgeALineIsRefusedAndTheOldFileKept) {
    const LauncherNetplayNetwork good = model("ws://127.0.0.1:8765", "192.0.2.7", "", "7777");
    ASSERT_EQ(np_network_settings_write("", &good), 0);
    const std::string before = testsupport::read_text(path_);
    const LauncherNetplayNetwork forged[] = {
        model("ws://x\npreferred_ip=203.0.113.9", "192.0.2.7", "", "7777"),
        model("ws://x", "192.0.2.7\r", "", "7777"),
        model("ws://x", "192.0.2.7", "", "77\x01"),
    };
    for (const LauncherNetplayNetwork& m : forged) EXPECT_EQ(np_network_settings_write("", &m), -1);
    EXPECT_EQ(testsupport::read_text(path_), before);
    EXPECT_EQ(np_network_settings_write("", nullptr), -1);
}

}  // namespace

}  // namespace network_settings_test
