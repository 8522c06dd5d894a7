// The parse of the command line: option values, the joined-path rule, the positional BIOS path,
// the debug-port check and the switches taken from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/startup/options.h"
#include "program_runner.h"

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
    const Parsed p = parse({"--renderer", "vulkan", "--renderer", "metal", "--window-title", "-h", "--set", "a.b=1",
                            "--set", "c.d=2", "--net-bind", std::string(100, 'b'), "--net-slot", "1x", "--no-game-mode",
                            "--hidden-window", "--launcher", "--replay-fast"});
    EXPECT_EQ(p.options.renderer_choice, 2) << "an unknown name keeps the earlier choice";
    EXPECT_EQ(p.options.window_title.value_or(""), "-h");
    EXPECT_EQ(p.options.set_list, (std::vector<std::string>{"a.b=1", "c.d=2"}));
    EXPECT_TRUE(p.options.netplay.enabled);
    EXPECT_EQ(p.options.netplay.bind, std::string(63, 'b'));
    EXPECT_EQ(p.options.netplay.slot, 1);
    EXPECT_EQ(p.options.game_mode_choice, 0);
    EXPECT_TRUE(p.options.hidden_window && p.options.no_launcher && p.options.launcher_forced && p.options.replay_fast);
    EXPECT_STREQ(std::getenv("ZORV_LAUNCHER_PREGAME"), "1");
}

TEST_F(CommandLine, ValueOptionAtTheEndIsIgnored) {
    const Parsed p = parse({"--renderer"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.options.renderer_choice, -1);
    EXPECT_EQ(p.err, "");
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
