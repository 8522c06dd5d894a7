// The launcher entry: command-line options, the netplay hand-off and its status file, the window
// size file, and what the entry writes back around the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/launcher_window.h"
#include "launcher/setup/netplay_handoff.h"
#include "launcher/setup/start_from.h"
#include "launcher/window/window_size_file.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_entry_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

TEST(LauncherCli, OwnOptionsAreDroppedUpToTheSeparator) {
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> kept;
        int result;
    };
    const Case cases[] = {
        {{"prog", "--launcher", "x", "--no-launcher", "--", "--launcher"}, {"prog", "x", "--", "--launcher"}, 2},
        {{"prog", "--no-launcher", "--launcher"}, {"prog"}, 1},
        {{"prog", "--skip-launcher", "y"}, {"prog", "y"}, 2},
        {{"prog"}, {"prog"}, 0},
        {{"prog", "--launcherx"}, {"prog", "--launcherx"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(const_cast<char*>("sentinel"));  // overwritten by the terminating null
        int argc = static_cast<int>(c.args.size());
        EXPECT_EQ(zorv_launcher_parse_cli_args(&argc, argv.data()), c.result);
        ASSERT_EQ(argc, static_cast<int>(c.kept.size()));
        for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[i], c.kept[i]);
        EXPECT_EQ(argv[argc], nullptr);
    }
    char* with_hole[] = {const_cast<char*>("prog"), nullptr, const_cast<char*>("--launcher")};
    int argc = 3;
    EXPECT_EQ(zorv_launcher_parse_cli_args(&argc, with_hole), 0);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(zorv_launcher_parse_cli_args(nullptr, with_hole), 0);
}

TEST(LauncherCli, SkipDecision) {
    const int cases[][3] = {{1, 1, 0}, {0, 1, 1}, {2, 0, 1}, {0, 0, 0}, {1, 0, 0}, {2, 1, 1}};
    for (const auto& c : cases) EXPECT_EQ(zorv_launcher_cli_should_skip(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(LauncherWindowSize, StoredValuesCountOnlyWhenWholeAndInRange) {
    testsupport::ScratchDir dir{"window_size"};
    const std::string path = launcher_window_size::path_for(dir.file("config.ini").c_str());
    EXPECT_EQ(path, dir.file("launcher-window.ini"));
    EXPECT_EQ(launcher_window_size::path_for("config.ini"), "launcher-window.ini");
    EXPECT_EQ(launcher_window_size::path_for("a\\b\\c.ini"), "a\\b\\launcher-window.ini");
    EXPECT_EQ(launcher_window_size::path_for(""), "");
    std::string deep(1005, 'f');
    deep += "/c.ini";
    EXPECT_EQ(launcher_window_size::path_for(deep.c_str()), "");
    struct Case {
        const char* file;
        int width;
        int height;
    };
    const Case cases[] = {
        {"logical_width=640 \nlogical_height=480\r\n", 640, 480},
        {"logical_width=640px\nlogical_height=480\n", 1100, 880},
        {"logical_width=150\nlogical_height=480\n", 1100, 880},
        {"logical_width=\nlogical_height=480\n", 1100, 880},
        {"logical_width=16385\nlogical_height=480\n", 1100, 880},
        {"logical_width=640\nlogical_width=x\nlogical_height=480\n", 1100, 880},
        {"logical_width=x\nlogical_width=700\nlogical_height=480\n", 700, 480},
        {" logical_width=640\nlogical_height=480\n", 1100, 880},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(write_text(path, c.file));
        int w = 0;
        int h = 0;
        launcher_window_size::read(path, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    launcher_window_size::write(path, 1280, 720);
    EXPECT_EQ(read_text(path), "# Launcher dimensions in logical UI units.\nlogical_width=1280\nlogical_height=720\n");
    launcher_window_size::write(path, 199, 720);
    EXPECT_EQ(read_text(path), "# Launcher dimensions in logical UI units.\nlogical_width=1280\nlogical_height=720\n");
}

// A netplay operations table of fakes; what they answer and saw is reset by each test.
struct FakeNetplay {
    int parse_result = 0;
    const char* parse_message = "";
    int settle_result = 1;
    int32_t settle_active = 1;
    const char* last_error = nullptr;
    std::string record_seen;
    int settled_calls = 0;
};
FakeNetplay g_net;

int fake_parse(void*, const char* record, char* message, size_t size) {
    g_net.record_seen = record;
    std::snprintf(message, size, "%s", g_net.parse_message);
    return g_net.parse_result;
}
int fake_settle(void*, ZorvLauncherCNetplaySession* out) {
    out->active = g_net.settle_active;
    out->local_slot = 1;
    out->session_id = 77;
    return g_net.settle_result;
}
const char* fake_last_error(void*) { return g_net.last_error; }
void fake_settled(void*) { ++g_net.settled_calls; }

class LauncherNetplayHandoff : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"handoff"};
    std::string record = dir.file("launch.rec");
    void* table[128] = {};
    ZorvLauncherCGameInfo game{};
    ZorvLauncherCSettings settings{};
    char out[64] = {};

    void SetUp() override {
        g_net = FakeNetplay{};
        table[ZORV_NETPLAY_SLOT_PARSE_LAUNCH_RECORD] = reinterpret_cast<void*>(&fake_parse);
        table[ZORV_NETPLAY_SLOT_SETTLE_LAUNCH] = reinterpret_cast<void*>(&fake_settle);
        table[ZORV_NETPLAY_SLOT_LAST_ERROR] = reinterpret_cast<void*>(&fake_last_error);
        table[ZORV_NETPLAY_SLOT_LAUNCH_SETTLED] = reinterpret_cast<void*>(&fake_settled);
        game.netplay = reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(table);
        ASSERT_TRUE(write_text(record, "match"));
    }
    int run(const ZorvLauncherCGameInfo* info) {
        testsupport::ScopedEnv env("ZORV_NETPLAY_LAUNCH", record.c_str());
        testing::internal::CaptureStderr();
        const int result =
            zorv_launcher_run_window("t", &settings, info, "", "disc.cue", out, sizeof out);
        stderr_text = testing::internal::GetCapturedStderr();
        variable_left = std::getenv("ZORV_NETPLAY_LAUNCH") != nullptr;
        return result;
    }
    std::string status() { return read_text(record + ".status"); }
    std::string stderr_text;
    bool variable_left = true;
};

TEST_F(LauncherNetplayHandoff, SettledMatchFillsTheSessionAndTheImage) {
    EXPECT_EQ(run(&game), ZORV_LAUNCHER_PLAY);
    EXPECT_FALSE(variable_left);
    EXPECT_EQ(g_net.record_seen, "match");
    EXPECT_EQ(g_net.settled_calls, 1);
    EXPECT_EQ(settings.netplay_session.active, 1);
    EXPECT_EQ(settings.netplay_session.session_id, 77u);
    EXPECT_STREQ(out, "disc.cue");
    EXPECT_EQ(status(), "{\"ok\":true}\n");
    EXPECT_EQ(stderr_text, "netplay handoff: " + record + " -> session 77, slot 1\n");
}

TEST_F(LauncherNetplayHandoff, FailuresAreReportedAndLeaveTheRecordsAlone) {
    struct Case {
        const char* name;
        std::string file;  // the launch record's contents
        bool with_table;
        int parse_result;
        const char* parse_message;
        int32_t settle_active;
        const char* last_error;
        std::string why;
    };
    const std::string four_mib(4 * 1024 * 1024, 'r');
    const Case cases[] = {
        {"no table", "m", false, 0, "", 1, nullptr,
         "this build of the game cannot start a match it did not negotiate itself; update the game"},
        {"empty record", "", true, 0, "", 1, nullptr, "the launch record " + record + " is empty or too large"},
        {"over 4 MiB", four_mib + "r", true, 0, "", 1, nullptr,
         "the launch record " + record + " is empty or too large"},
        {"refused silently", "m", true, 3, "", 1, nullptr, "the game refused the launch record"},
        {"refused with a reason", "m", true, 3, "bad \"seat\"\t\\x", 1, nullptr, "bad \\\"seat\\\" \\\\x"},
        {"not settled", "m", true, 0, "", 0, "timeout", "the game could not settle the match: timeout"},
        {"not settled, no reason", "m", true, 0, "", 0, "", "the game could not settle the match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_net = FakeNetplay{};
        g_net.parse_result = c.parse_result;
        g_net.parse_message = c.parse_message;
        g_net.settle_active = c.settle_active;
        g_net.last_error = c.last_error;
        ASSERT_TRUE(write_text(record, c.file));
        settings = ZorvLauncherCSettings{};
        std::strcpy(out, "untouched");
        ZorvLauncherCGameInfo info = game;
        if (!c.with_table) info.netplay = nullptr;
        EXPECT_EQ(run(&info), ZORV_LAUNCHER_CLOSED);
        EXPECT_FALSE(variable_left);
        EXPECT_EQ(status(), "{\"ok\":false,\"why\":\"" + c.why + "\"}\n");
        EXPECT_NE(stderr_text.find("netplay handoff: "), std::string::npos);
        EXPECT_EQ(settings.netplay_session.active, 0);
        EXPECT_STREQ(out, "untouched");
        EXPECT_EQ(g_net.settled_calls, 0);
    }
}

TEST_F(LauncherNetplayHandoff, RecordOfExactlyFourMebibytesIsRead) {
    ASSERT_TRUE(write_text(record, std::string(4 * 1024 * 1024, 'r')));
    EXPECT_EQ(run(&game), ZORV_LAUNCHER_PLAY);
    EXPECT_EQ(g_net.record_seen.size(), 4u * 1024 * 1024);
}

// The stand-in plays the window: what it did and what it answers.
struct WindowPlay {
    int result = ZORV_LAUNCHER_CLOSED;
    int volume = -1;
    const char* image = "";
    ZorvLauncherCSettings seen{};
    bool themed = false;
    float accent_red = 0;
};
WindowPlay g_window;

int window_stand_in(ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo*, const char*, char* chosen,
                    size_t size) {
    g_window.seen = *settings;
    g_window.themed = g_th != nullptr;
    if (g_th != nullptr) g_window.accent_red = g_th->accent.r;
    if (g_window.volume >= 0) settings->volume = g_window.volume;
    std::snprintf(chosen, size, "%s", g_window.image);
    return g_window.result;
}

class LauncherEntry : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"entry"};
    std::string config = dir.file("config.ini");
    ZorvLauncherCGameInfo game{};
    ZorvLauncherCSettings settings{};
    char out[64] = {};

    void SetUp() override {
        g_window = WindowPlay{};
        zorv_launcher_set_stand_in(window_stand_in);
        game.settings_path = config.c_str();
        game.system_name = "SUPER NINTENDO";
        settings.volume = 50;
        settings.netplay_session.active = 1;
    }
    void TearDown() override {
        zorv_launcher_set_stand_in(nullptr);
    }
    int run() { return zorv_launcher_run_window(nullptr, &settings, &game, "", "start.cue", out, sizeof out); }
};

TEST_F(LauncherEntry, ResultsDecideWhatIsWrittenBack) {
    struct Case {
        const char* name;
        int played;
        int result;
        bool committed;
        bool session_kept;  // a session only comes from a hand-off: the window's commit clears it
        const char* image;
        const char* out;
    };
    const Case cases[] = {
        {"play with the picked image", ZORV_LAUNCHER_PLAY, ZORV_LAUNCHER_PLAY, true, false, "picked.cue", "picked.cue"},
        {"play with the initial image", ZORV_LAUNCHER_PLAY, ZORV_LAUNCHER_PLAY, true, false, "", "start.cue"},
        {"closed", ZORV_LAUNCHER_CLOSED, ZORV_LAUNCHER_CLOSED, true, false, "picked.cue", "-"},
        {"rebuilt", ZORV_LAUNCHER_RELAUNCH, ZORV_LAUNCHER_RELAUNCH, true, false, "", "start.cue"},
        {"quit at once", ZORV_LAUNCHER_QUIT, ZORV_LAUNCHER_QUIT, false, true, "picked.cue", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(config);
        settings.volume = 50;
        settings.netplay_session.active = 1;
        std::strcpy(out, "-");
        g_window.result = c.played;
        g_window.volume = 20;
        g_window.image = c.image;
        EXPECT_EQ(run(), c.result);
        EXPECT_EQ(settings.volume, c.committed ? 20 : 50);
        EXPECT_EQ(read_text(config), c.committed ? "[Sound]\nVolume = 20\n" : "");
        EXPECT_EQ(settings.netplay_session.active, c.session_kept ? 1 : 0);
        EXPECT_STREQ(out, c.out);
        char relaunch[16] = "x";
        EXPECT_EQ(zorv_launcher_relaunch_exe(relaunch, sizeof relaunch), 0);
        EXPECT_STREQ(relaunch, "x");
    }
}

TEST_F(LauncherEntry, ConfigIniIsReadBeforeTheWindowUnlessTheGameRuns) {
    ASSERT_TRUE(write_text(config, "[Sound]\nVolume=90\n"));
    run();
    EXPECT_EQ(g_window.seen.volume, 90);
    settings.volume = 50;
    game.game_running = 1;
    run();
    EXPECT_EQ(g_window.seen.volume, 50);
}

TEST_F(LauncherEntry, WindowSizeFileIsKeptBesideTheSettings) {
    run();
    EXPECT_EQ(read_text(dir.file("launcher-window.ini")),
              "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
}

TEST_F(LauncherEntry, WithoutAWindowNothingIsTouched) {
    zorv_launcher_set_stand_in(nullptr);
    EXPECT_EQ(run(), ZORV_LAUNCHER_GO_ON);
    EXPECT_EQ(settings.netplay_session.active, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("launcher-window.ini")));
}

// The window runs with the palette of the game's platform id, and only while it is open.
TEST_F(LauncherEntry, WindowTakesThePlatformTheme) {
    const struct {
        const char* platform;
        float accent_red;
    } cases[] = {{"psx", launcher_theme_by_name("ps").accent.r}, {nullptr, launcher_theme_by_name(nullptr).accent.r}};
    for (const auto& c : cases) {
        game.platform_id = c.platform;
        run();
        EXPECT_TRUE(g_window.themed);
        EXPECT_EQ(g_window.accent_red, c.accent_red);
        EXPECT_EQ(g_th, nullptr);
    }
}

// The window loads the keyboard store from the game's key-binding file (a missing one is written
// with the defaults) and, on the PlayStation, leaves config.ini alone.
TEST_F(LauncherEntry, PlayStationWindowLoadsTheBindingStoreButNotConfigIni) {
    const std::string keybinds = dir.file("keybinds.ini");
    game.system_name = "PLAYSTATION";
    game.keybinds_path = keybinds.c_str();
    ASSERT_TRUE(write_text(config, "[Sound]\nVolume=90\n"));
    g_window.result = ZORV_LAUNCHER_PLAY;
    g_window.volume = 20;
    EXPECT_EQ(run(), ZORV_LAUNCHER_PLAY);
    EXPECT_STREQ(launcher_binds_keybinds_path(), keybinds.c_str());
    EXPECT_NE(read_text(keybinds).find("[player1]\nup        = Up\n"), std::string::npos);
    EXPECT_EQ(g_window.seen.volume, 50);
    EXPECT_EQ(read_text(config), "[Sound]\nVolume=90\n");
}

// A start-from choice handed over earlier is taken back when the next window starts from power-on
// or is closed.
TEST_F(LauncherEntry, EarlierStartFromChoiceIsTakenBack) {
    testsupport::ScopedEnv slot_env{"PSX_LOAD_SLOT", nullptr};
    game.system_name = "PLAYSTATION";
    for (const int played : {ZORV_LAUNCHER_PLAY, ZORV_LAUNCHER_CLOSED}) {
        auto earlier = std::make_unique<LauncherModel>();
        launcher_model_init(earlier.get(), nullptr, &game, nullptr);
        LauncherStartEntry entry{};
        entry.kind = 1;
        entry.slot = 2;
        launcher_model_set_start_entries(earlier.get(), &entry, 1, nullptr);
        launcher_model_select_start(earlier.get(), 0);
        psx_start_from_apply(earlier.get(), 0);
        ASSERT_STREQ(std::getenv("PSX_LOAD_SLOT"), "2");
        g_window.result = played;
        run();
        EXPECT_EQ(std::getenv("PSX_LOAD_SLOT"), nullptr) << played;
    }
}

}  // namespace

}  // namespace launcher_entry_test
