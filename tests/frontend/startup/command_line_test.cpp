// The parse of the command line: option values, the joined-path rule, the positional BIOS path,
// the debug-port check and the switches taken from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "frontend/startup/options.h"
#include "tests/frontend/program_runner.h"

namespace command_line_test {

namespace {

struct Parsed {
    int status;
    StartupOptions options;
    std::string err;
};

// Parses with stderr captured; `folder` is the working folder for existence tests.
Parsed parse(std::vector<std::string> args, const std::filesystem::path& folder = std::filesystem::temp_directory_path()) {
    args.insert(args.begin(), "psxzorv");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    testing::internal::CaptureStderr();
    Parsed p{0, {}, {}};
    p.status = parse_command_line(static_cast<int>(argv.size()), argv.data(), &p.options);
    p.err = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(cwd);
    return p;
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        saved_headless_ = std::getenv("PSX_HEADLESS") ? std::getenv("PSX_HEADLESS") : "";
        had_headless_ = std::getenv("PSX_HEADLESS") != nullptr;
        unsetenv("PSX_HEADLESS");
    }
    void TearDown() override {
        if (had_headless_) {
            setenv("PSX_HEADLESS", saved_headless_.c_str(), 1);
        } else {
            unsetenv("PSX_HEADLESS");
        }
        unsetenv("ZORV_LAUNCHER_PREGAME");
    }
    TempFolder folder;

private:
    std::string saved_headless_;
    bool had_headless_ = false;
};

TEST_F(CommandLine, JoinsPathPiecesOnlyWhileTheJoinedPathExists) {
    write_file(folder / "My BIOS.bin", "x");
    write_file(folder / "Only/file", "x");
    struct Case {
        std::vector<std::string> args;
        std::string bios;
        std::string err;
    } cases[] = {
        {{"--bios", "My", "BIOS.bin"}, "My BIOS.bin", ""},
        {{"--bios", "Only", "BIOS.bin"}, "Only",
         "psxzorv: ignoring unexpected positional argument after BIOS selection: BIOS.bin\n"},
        {{"--bios", "x.bin", "y.bin"}, "x.bin",
         "psxzorv: ignoring unexpected positional argument after BIOS selection: y.bin\n"},
        {{"--bios", "My", "BIOS.bin", "--fullscreen"}, "My BIOS.bin", ""},
        {{"--bios", "--weird"}, "--weird", ""},
        {{"first.bin", "second.bin"}, "first.bin",
         "psxzorv: ignoring unexpected positional argument after BIOS selection: second.bin\n"},
        {{""}, "", ""},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args, folder.path());
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.options.bios_path, c.bios) << c.args[0];
        EXPECT_TRUE(p.options.bios_given);
        EXPECT_EQ(p.err, c.err);
    }
}

TEST_F(CommandLine, JoinedDiscValueStopsBeforeTheNextOption) {
    write_file(folder / "Game Disc/game.cue", "x");
    write_file(folder / "Game Disc/game.cue --fullscreen", "x");
    const Parsed p = parse({"--disc", "Game", "Disc/game.cue", "--fullscreen"}, folder.path());
    ASSERT_TRUE(p.options.disc.has_value());
    EXPECT_EQ(*p.options.disc, "Game Disc/game.cue");
    EXPECT_EQ(p.options.fullscreen_choice, 1);
}

TEST_F(CommandLine, ValuesAndSwitches) {
    const Parsed p = parse({"--renderer", "opengl", "--renderer", "vulkan", "--window-title", "-h", "--set", "a.b=1",
                            "--set", "c.d=2", "--net-bind", std::string(100, 'b'), "--net-slot", "1x", "--no-game-mode",
                            "--hidden-window", "--launcher", "--replay-fast"});
    EXPECT_EQ(p.options.renderer_choice, 2) << "the last choice holds";
    EXPECT_EQ(p.options.window_title.value_or(""), "-h");
    EXPECT_EQ(p.options.set_list, (std::vector<std::string>{"a.b=1", "c.d=2"}));
    EXPECT_TRUE(p.options.netplay.enabled);
    EXPECT_EQ(std::string(p.options.netplay.bind), std::string(63, 'b'));
    EXPECT_EQ(p.options.netplay.local_slot, 1);
    EXPECT_EQ(p.options.game_mode_choice, 0);
    EXPECT_TRUE(p.options.hidden_window && p.options.no_launcher && p.options.launcher_forced && p.options.replay_fast);
    EXPECT_STREQ(std::getenv("ZORV_LAUNCHER_PREGAME"), "1");
}

TEST_F(CommandLine, LauncherOptionsTheLastOneHoldsAndTheProcessArgumentsStay) {
    struct Case {
        std::vector<std::string> args;
        bool forced;
        bool skipped;
    };
    const Case cases[] = {
        {{"--launcher"}, true, false},
        {{"--launcher", "--no-launcher"}, false, true},
        {{"--no-launcher", "--launcher"}, true, false},
        {{"--skip-launcher"}, false, true},
        {{"--window-title", "T", "--skip-launcher", "--launcher", "--fullscreen"}, true, false},
    };
    for (const Case& c : cases) {
        unsetenv("ZORV_LAUNCHER_PREGAME");
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, 0) << c.args[0];
        EXPECT_EQ(p.options.launcher_forced, c.forced) << c.args.back();
        EXPECT_EQ(p.options.no_launcher, c.skipped) << c.args.back();
        EXPECT_EQ(std::getenv("ZORV_LAUNCHER_PREGAME") != nullptr, c.forced) << c.args.back();
    }
    std::vector<std::string> args{"psxzorv", "--launcher", "--windowed"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    StartupOptions options;
    ASSERT_EQ(parse_command_line(3, argv.data(), &options), 0);
    EXPECT_EQ(options.fullscreen_choice, 0);
    EXPECT_STREQ(argv[1], "--launcher");
    EXPECT_STREQ(argv[2], "--windowed");
    const Parsed after_separator = parse({"--", "--launcher"});
    EXPECT_EQ(after_separator.status, 2) << "\"--\" is no option of the product";
    EXPECT_FALSE(after_separator.options.launcher_forced);
}

TEST_F(CommandLine, RefusesWhatItDoesNotTakeWithAPointerToHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--frobnicate"}, "psxzorv: unknown option '--frobnicate'; see psxzorv --help\n"},
        {{"--headles"}, "psxzorv: unknown option '--headles'; see psxzorv --help\n"},
        {{"--headless", "-x"}, "psxzorv: unknown option '-x'; see psxzorv --help\n"},
        {{"-"}, "psxzorv: unknown option '-'; see psxzorv --help\n"},
        {{"--disc"}, "psxzorv: a value is missing after '--disc'; see psxzorv --help\n"},
        {{"--headless", "--renderer"}, "psxzorv: a value is missing after '--renderer'; see psxzorv --help\n"},
        {{"--netplay-query"}, "psxzorv: a value is missing after '--netplay-query'; see psxzorv --help\n"},
        {{"--renderer", "potato"},
         "psxzorv: --renderer takes software, opengl or vulkan, not 'potato'; see psxzorv --help\n"},
        {{"--renderer", "Vulkan"},
         "psxzorv: --renderer takes software, opengl or vulkan, not 'Vulkan'; see psxzorv --help\n"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args, folder.path());
        EXPECT_EQ(p.status, 2) << c.args.back();
        EXPECT_EQ(p.err, c.err);
    }
}

TEST_F(CommandLine, OptionsTakenButNotUsedAreNotRefused) {
    const Parsed p = parse({"--netplay-query", "status", "--regional-probe", "--regional-select-only",
                            "--regional-exec-probe", "--regional-ui-route-probe", "--headless"});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_TRUE(p.options.launcher_forced);
    EXPECT_TRUE(p.options.headless);
    EXPECT_FALSE(p.options.bios_given) << "the query text is consumed";
}

TEST_F(CommandLine, APositionalDiscImageIsRefusedWithAPointerToDisc) {
    std::vector<uint8_t> raw(2352 * 20, 0);
    for (int i = 1; i <= 10; ++i) raw[i] = 0xFF;
    write_bytes(folder / "raw.bin", raw);
    std::vector<uint8_t> cooked(2048 * 20, 0);
    std::memcpy(&cooked[16 * 2048 + 1], "CD001", 5);
    write_bytes(folder / "cooked.BIN", cooked);
    write_bytes(folder / "bios.bin", std::vector<uint8_t>(524288, 0));
    write_file(folder / "a.cue", "FILE \"raw.bin\" BINARY\n");
    struct Case {
        std::vector<std::string> args;
        const char* refused;  // null: taken as the BIOS path
    } cases[] = {
        {{"a.cue"}, "a.cue"},
        {{"missing.cue"}, "missing.cue"},
        {{"Game.ISO"}, "Game.ISO"},
        {{"game.chd"}, "game.chd"},
        {{"raw.bin"}, "raw.bin"},
        {{"cooked.BIN"}, "cooked.BIN"},
        {{"--bios", "bios.bin", "a.cue"}, "a.cue"},
        {{"bios.bin"}, nullptr},
        {{"missing.bin"}, nullptr},
        {{"cue"}, nullptr},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args, folder.path());
        if (c.refused == nullptr) {
            EXPECT_EQ(p.status, 0) << c.args.back();
            EXPECT_EQ(p.options.bios_path, c.args.back());
            EXPECT_EQ(p.err, "");
            continue;
        }
        EXPECT_EQ(p.status, 2) << c.refused;
        EXPECT_EQ(p.err, std::string("psxzorv: '") + c.refused + "' is a disc image; give it with --disc: psxzorv --disc '" +
                             c.refused + "'\n");
    }
}

TEST_F(CommandLine, DebugPortMustBeADecimalPort) {
    struct Case {
        const char* value;
        int status;
        int port;
    } cases[] = {{"4370", 0, 4370}, {"1", 0, 1}, {"65535", 0, 65535}, {"0", 2, -1}, {"65536", 2, -1},
                 {"70000", 2, -1}, {"-5", 2, -1}, {"12ab", 2, -1},  {"", 2, -1},    {"0x10", 2, -1}};
    for (const Case& c : cases) {
        const Parsed p = parse({"--debug-port", c.value});
        EXPECT_EQ(p.status, c.status) << c.value;
        if (c.status == 0) {
            EXPECT_EQ(p.options.debug_port, c.port);
        } else {
            EXPECT_EQ(p.err, std::string("psxzorv: --debug-port needs a decimal port from 1 to 65535, not '") + c.value +
                                 "'\n");
        }
    }
}

TEST_F(CommandLine, HeadlessFromTheEnvironment) {
    struct Case {
        const char* value;
        bool headless;
    } cases[] = {{"0", false}, {"00", false}, {"", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        setenv("PSX_HEADLESS", c.value, 1);
        const Parsed p = parse({});
        EXPECT_EQ(p.options.headless, c.headless) << c.value;
        EXPECT_EQ(p.options.no_launcher, c.headless) << c.value;
    }
}

}  // namespace

}  // namespace command_line_test
