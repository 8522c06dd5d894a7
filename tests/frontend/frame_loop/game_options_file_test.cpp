// Game options kept across runs: reading the file, the value the game stores, writing at exit, the
// status JSON, and arming from game_options.toml at start-up; the mods step at start-up.
#include "frontend/frame_loop/game_options_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "frontend/startup/config_steps/game_options_start.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "runtime/memory/memory.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace game_options_file_test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kVolume = 0x80001000u;
constexpr uint32_t kSpeed = 0x80001010u;

void poke(uint32_t address, uint8_t value) { g_psx_ram[address & g_psx_ram_mask] = value; }

class GameOptionsFile : public ::testing::Test {
protected:
    // Guest RAM is shared with every test of the binary: the fields start from zero either way.
    void SetUp() override {
        disarm();
        clear_fields();
    }
    void TearDown() override {
        disarm();
        clear_fields();
    }
    static void clear_fields() {
        for (uint32_t a = 0; a < 0x20; ++a) poke(kVolume + a, 0);
    }
    static void disarm() { game_options_configure(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }
    // Two fields: "volume" one byte in 0..10, "speed" two bytes without a range.
    void arm() {
        const uint32_t addresses[] = {kVolume, kSpeed};
        const int32_t sizes[] = {1, 2};
        const char* names[] = {"volume", "speed"};
        const int32_t minimums[] = {0, INT32_MIN};
        const int32_t maximums[] = {10, INT32_MAX};
        game_options_configure(path.c_str(), addresses, sizes, names, minimums, maximums, 2);
    }
    std::string json() {
        char buffer[1024];
        const int length = game_options_debug_json(buffer, sizeof buffer);
        return std::string(buffer, size_t(length));
    }
    testsupport::ScratchDir folder{"game_options"};
    std::string path = folder.file("abc.options");
};

TEST_F(GameOptionsFile, RemembersValuesWithinTheirRange) {
    testsupport::write_text(path, "# comment\nformat_version=1\nvolume=7\nspeed=0x200\nunknown=3\nno equals sign\n");
    arm();
    EXPECT_EQ(psx_game_option_store(kVolume, 2), 7u);
    EXPECT_EQ(psx_game_option_store(kVolume & 0x1FFFFFFFu, 2), 7u) << "addresses compare physically";
    EXPECT_EQ(psx_game_option_store(kSpeed | 0xA0000000u, 1), 0x200u);
    EXPECT_EQ(psx_game_option_store(0x80002000u, 9), 9u) << "no field at that address";
    EXPECT_NE(json().find("\"have_file\":1,\"fopen\":1,\"matched\":2,\"rejected\":0,\"version_rejected\":0"),
              std::string::npos)
        << json();
}

TEST_F(GameOptionsFile, ReadingCases) {
    struct Case {
        std::string text;
        uint32_t volume;  // what the game stores when it offers 2
        int matched;
        int rejected;
        int version_rejected;
    };
    testing::internal::CaptureStderr();  // the refusals are named; the case after this checks the texts
    for (const Case& c : std::vector<Case>{
             {"volume=11\n", 2, 0, 1, 0},
             {"volume=-1\n", 2, 0, 1, 0},
             {"volume=010\n", 8, 1, 0, 0},
             {"Volume=5\n", 2, 0, 0, 0},
             {" volume=5\n", 2, 0, 0, 0},
             {"volume=5\nformat_version=2\n", 2, 1, 0, 1},
             {"format_version=0\nvolume=5\n", 5, 1, 0, 0},
             {"", 2, 0, 0, 0}}) {
        testsupport::write_text(path, c.text);
        arm();
        EXPECT_EQ(psx_game_option_store(kVolume, 2), c.volume) << c.text;
        const std::string status = json();
        EXPECT_NE(status.find("\"matched\":" + std::to_string(c.matched) + ",\"rejected\":" +
                              std::to_string(c.rejected) + ",\"version_rejected\":" +
                              std::to_string(c.version_rejected)),
                  std::string::npos)
            << c.text << status;
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(GameOptionsFile, WritesOnlyOnceAValueDiffersFromZero) {
    arm();
    game_options_save_now();
    EXPECT_FALSE(fs::exists(path));
    poke(kSpeed, 0x34);
    poke(kSpeed + 1, 0x12);
    game_options_save_now();
    EXPECT_EQ(testsupport::read_text(path),
              "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\nvolume=0\n"
              "speed=4660\n");
}

// The file after one run: the fields the game set this run (it asked for the value, or the value is
// no longer 0) get their current values; the others keep what the file held; comments and other
// settings stay where they were.
TEST_F(GameOptionsFile, ExitKeepsWhatTheGameDidNotSet) {
    const std::string head = "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\n";
    const std::string long_comment = "# " + std::string(300, 'x') + " volume=9";
    struct Case {
        const char* label;
        std::string before;  // "" for no file
        bool asks_volume;    // the game asks for the volume's value at its start
        uint8_t volume;      // guest RAM at exit
        uint8_t speed;
        std::string after;  // "" for no file
        uint32_t volume_offered;  // what the game is given for the volume when it asks
    };
    const std::vector<Case> cases = {
        {"no file, nothing set", "", false, 0, 0, "", 0},
        {"no file, a value set", "", false, 0, 0x34, head + "volume=0\nspeed=52\n", 0},
        {"a value the game never reached", "volume=3\n", false, 0, 0, head + "volume=3\nspeed=0\n", 0},
        {"the game's new value", head + "volume=3\nspeed=9\n", true, 5, 0, head + "volume=5\nspeed=9\n", 3},
        {"the game set it to 0", head + "volume=3\nspeed=9\n", true, 0, 0, head + "volume=0\nspeed=9\n", 3},
        {"a value set without asking", head + "volume=3\n", false, 7, 0, head + "volume=7\nspeed=0\n", 0},
        {"comments and other settings", "# mine\nvolume=3\nfuture=7\n\n" + long_comment + "\nspeed=2\n", false, 0, 1,
         head + "# mine\nvolume=3\nfuture=7\n\n" + long_comment + "\nspeed=1\n", 3},
        {"a long comment is one line", long_comment + "\nvolume=4\n", true, 4, 0,
         head + long_comment + "\nvolume=4\nspeed=0\n", 4},
        {"line ends kept", "volume=3\r\nspeed=2\r\n", false, 0, 0, head + "volume=3\r\nspeed=2\r\n", 0},
        {"a value the game never read", "volume=11\n", false, 0, 0, "volume=11\n", 0},
        {"a value of no number", head + "volume=abc\nspeed=0x10 # mine\n", true, 2, 0,
         head + "volume=2\nspeed=0x10 # mine\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(path);
        if (!c.before.empty()) testsupport::write_text(path, c.before);
        testing::internal::CaptureStderr();
        arm();
        testing::internal::GetCapturedStderr();
        if (c.asks_volume) {
            EXPECT_EQ(psx_game_option_store(kVolume, 2), c.volume_offered == 0 ? 2u : c.volume_offered);
        }
        poke(kVolume, c.volume);
        poke(kSpeed, c.speed);
        game_options_save_now();
        if (c.after.empty()) {
            EXPECT_EQ(fs::exists(path), !c.before.empty());
            if (!c.before.empty()) {
                EXPECT_EQ(testsupport::read_text(path), c.before);
            }
        } else {
            EXPECT_EQ(testsupport::read_text(path), c.after);
        }
        clear_fields();
    }
}

// A file that is not used, or not all of it, is named with the reason; one that cannot be read
// stays as it is.
TEST_F(GameOptionsFile, AnUnusedFileIsNamedWithTheReason) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string big = "volume=3\n" + std::string(2u << 20, '#');
    struct Case {
        const char* label;
        std::string text;  // "folder" for a folder in its place
        std::string message;  // after "psxzorv: game options file <path>"
        bool replaced;        // rewritten at exit once the game sets a value
    };
    const std::vector<Case> cases = {
        {"a good file", "volume=3\n# note\nfuture=1\n", "", true},
        {"a picture", png, ": 3 line(s) not used; line 1: not a name=value setting\n", true},
        {"out of range", "volume=11\nspeed=1\n", ": 1 line(s) not used; line 1: volume=11 is outside 0..10\n", true},
        {"not a number", "speed=1\nvolume=loud\n", ": 1 line(s) not used; line 2: the value of volume is not a number\n",
         true},
        {"a newer format", "format_version=2\nvolume=3\n",
         " is of a newer format (format_version=2); it is not used and left as it is\n", false},
        {"too large", big, " ignored and left as it is: it is larger than 1 MiB\n", false},
        {"a folder", "folder", " ignored and left as it is: it is not a regular file\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(path);
        if (c.text == "folder") {
            std::filesystem::create_directory(path);
        } else {
            testsupport::write_text(path, c.text);
        }
        testing::internal::CaptureStderr();
        arm();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.message.empty() ? "" : "psxzorv: game options file " + path + c.message);
        poke(kSpeed, 5);
        testing::internal::CaptureStderr();
        game_options_save_now();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing more at exit";
        if (c.text != "folder") {
            EXPECT_EQ(testsupport::read_text(path) != c.text, c.replaced);
        }
        clear_fields();
    }
    std::filesystem::remove_all(path);
}

TEST_F(GameOptionsFile, StatusJsonListsEveryField) {
    testsupport::write_text(path, "volume=3\n");
    arm();
    poke(kVolume, 9);
    EXPECT_EQ(json(), "{\"count\":2,\"have_file\":1,\"fopen\":1,\"matched\":1,\"rejected\":0,\"version_rejected\":0,"
                      "\"format_version\":1,\"path\":\"" + path + "\",\"fields\":["
                      "{\"name\":\"volume\",\"addr\":\"0x80001000\",\"size\":1,\"min\":0,\"max\":10,\"loaded\":3,"
                      "\"valid\":1,\"cur\":9},"
                      "{\"name\":\"speed\",\"addr\":\"0x80001010\",\"size\":2,\"min\":-2147483648,"
                      "\"max\":2147483647,\"loaded\":0,\"valid\":0,\"cur\":0}]}");
}

TEST_F(GameOptionsFile, TheFirstFieldOfAnAddressDecides) {
    const uint32_t addresses[] = {kVolume, kVolume | 0xA0000000u};
    const int32_t sizes[] = {1, 1};
    const char* names[] = {"first", "second"};
    testsupport::write_text(path, "second=6\n");
    game_options_configure(path.c_str(), addresses, sizes, names, nullptr, nullptr, 2);
    EXPECT_EQ(psx_game_option_store(kVolume, 2), 2u) << "the first field was not loaded: the game's value";
}

TEST_F(GameOptionsFile, AtMostThirtyTwoFields) {
    std::vector<uint32_t> addresses;
    std::vector<int32_t> sizes;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        addresses.push_back(kVolume + uint32_t(i));
        sizes.push_back(1);
        names.push_back("f" + std::to_string(i));
    }
    std::vector<const char*> name_ptrs;
    for (const std::string& n : names) name_ptrs.push_back(n.c_str());
    game_options_configure(path.c_str(), addresses.data(), sizes.data(), name_ptrs.data(), nullptr, nullptr, 40);
    std::vector<char> buffer(16384);
    const int length = game_options_debug_json(buffer.data(), int(buffer.size()));
    const std::string status(buffer.data(), size_t(length));
    EXPECT_EQ(status.rfind("{\"count\":32,", 0), 0u);
    EXPECT_NE(status.find("\"name\":\"f31\""), std::string::npos);
    EXPECT_EQ(status.find("\"name\":\"f32\""), std::string::npos);
}

// A file from a newer format is left as it is: this version cannot read it, and rewriting it in
// the old format would lose what the newer one stored.
TEST_F(GameOptionsFile, ANewerFormatFileIsNotOverwritten) {
    const std::string newer = "format_version=2\nvolume=5\nsomething_new=1\n";
    testsupport::write_text(path, newer);
    arm();
    poke(kVolume, 3);
    game_options_save_now();
    EXPECT_EQ(testsupport::read_text(path), newer);
}

TEST_F(GameOptionsFile, NamesAreCutAndSizesOtherThanTwoAreOneByte) {
    const uint32_t addresses[] = {kVolume};
    const int32_t sizes[] = {4};
    const std::string long_name(40, 'n');
    const char* names[] = {long_name.c_str()};
    game_options_configure(path.c_str(), addresses, sizes, names, nullptr, nullptr, 1);
    const std::string status = json();
    EXPECT_NE(status.find("\"name\":\"" + std::string(31, 'n') + "\",\"addr\":\"0x80001000\",\"size\":1,"
                          "\"min\":-2147483648,\"max\":2147483647"),
              std::string::npos)
        << status;
}

class GameOptionsStart : public ::testing::Test {
protected:
    void SetUp() override {
        program = folder.file("psxzorv");
        argv[0] = program.data();
        state.argc = 1;
        state.argv = argv;
        state.active_config_path = folder.file("game.toml");
        state.memcard_dir = folder.file("cards");
        state.config.emplace();
        game_run_values_reset();
    }
    void TearDown() override {
        game_options_configure(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        game_run_values_reset();
    }
    testsupport::ScratchDir folder{"game_options_start"};
    std::string program;
    char* argv[2] = {nullptr, nullptr};
    StartupState state;
};

TEST_F(GameOptionsStart, ArmsTheTitlesOptionsInTheMemoryCardFolder) {
    testsupport::write_text(folder.file("game_options.toml"),
                            "[[option]]\nname = \"volume\"\naddr = \"0x80001000\"\nsize = 1\nmax = 10\n"
                            "[[option]]\nname = \"speed\"\naddr = \"0x80001010\"\nsize = 2\n");
    fs::create_directories(state.memcard_dir);
    testsupport::write_text(state.memcard_dir + "/abc.options", "volume=6\nspeed=70000\n");
    for (const auto& [id, file] : std::vector<std::pair<std::string, std::string>>{{"abc", "abc.options"},
                                                                                    {"", "game.options"}}) {
        state.config->id = id;
        testing::internal::CaptureStdout();
        arm_game_options(state);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "psxzorv: game options persistence armed (2 field(s)) -> " + state.memcard_dir + "/" + file + "\n");
    }
    state.config->id = "abc";
    testing::internal::CaptureStdout();
    arm_game_options(state);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(psx_game_option_store(0x80001000u, 1), 6u);
    EXPECT_EQ(psx_game_option_store(0x80001010u, 1), 70000u) << "a field without a range takes any value";
}

TEST_F(GameOptionsStart, TheArmedCountIsTheFieldsInUse) {
    std::string options;
    for (int i = 0; i < 40; ++i) {
        char option[96];
        std::snprintf(option, sizeof option, "[[option]]\nname = \"o%d\"\naddr = \"0x%08X\"\nsize = 1\n", i,
                      0x80001000u + unsigned(i));
        options += option;
    }
    testsupport::write_text(folder.file("game_options.toml"), options);
    state.config->id = "abc";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    arm_game_options(state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "psxzorv: game_options.toml: 8 option(s) after the first 32 ignored\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: game options persistence armed (32 field(s)) -> " + state.memcard_dir + "/abc.options\n");
}

TEST_F(GameOptionsStart, ABrokenOptionsFileOnlyLogs) {
    testsupport::write_text(folder.file("game_options.toml"),
                            "[[option]]\nname = \"volume\"\naddr = \"0x80001000\"\nsize = 3\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    arm_game_options(state);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: game_options.toml ignored: game_options [[option]] 'volume' size must be 1 or 2: 3\n");
}

TEST_F(GameOptionsStart, NothingWithoutOptionsOrWithoutGameToml) {
    testing::internal::CaptureStdout();
    arm_game_options(state);
    state.config.reset();
    testsupport::write_text(folder.file("game_options.toml"),
                            "[[option]]\nname = \"volume\"\naddr = \"0x80001000\"\nsize = 1\n");
    arm_game_options(state);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(GameOptionsStart, PackagesLoadWithoutMessages) {
    testing::internal::CaptureStderr();
    start_mod_runtime(state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no mods folder, nothing to load";
    const fs::path package = folder.path() / "mods" / "installed" / "p" / "1.0.0";
    fs::create_directories(package);
    const std::string manifest = "format_version = 13\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\"\n[[target]]\n"
                                 "game_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
    testsupport::write_text(package / "manifest.toml", manifest);
    testing::internal::CaptureStderr();
    start_mod_runtime(state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a package that is off is not in the way";
    testsupport::write_text(package / "manifest.toml", manifest + "default_enabled = true\n");
    testing::internal::CaptureStderr();
    start_mod_runtime(state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a package that is on loads";
}

TEST_F(GameOptionsFile, AFailedWriteIsReported) {
    testsupport::write_text(folder.file("plain"), "a file, not a folder");
    path = folder.file("plain") + "/abc.options";
    arm();
    poke(kVolume, 3);
    testing::internal::CaptureStderr();
    game_options_save_now();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: game options not saved to " + path + ": cannot create a file in its folder: Not a directory\n");
}

}  // namespace

}  // namespace game_options_file_test
