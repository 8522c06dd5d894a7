// Game options files: [[option]] tables, their checks and the missing-file cases.
#include <gtest/gtest.h>

#include "config/game_options.h"
#include "config_fixture.h"

namespace game_options_test {

using PSXZorvV4::GameOptions;
using PSXZorvV4::load_game_options;

namespace {

class GameOptionsFile : public ConfigFolder {
protected:
    GameOptions load(const std::string& text) { return load_game_options(write("options.toml", text)); }
    std::string error(const std::string& text) {
        const auto path = write("options.toml", text);
        return error_of([&] { load_game_options(path); });
    }
};

TEST_F(GameOptionsFile, NothingToRead) {
    EXPECT_TRUE(load_game_options("").empty());
    EXPECT_TRUE(load_game_options(root() / "absent.toml").empty());
    EXPECT_TRUE(load("[other]\nx = 1\n").empty());
}

TEST_F(GameOptionsFile, OptionsInFileOrder) {
    const GameOptions options = load(
        "[[option]]\nname = \"volume\"\naddr = \"0x800F0000\"\nsize = 1\n"
        "[[option]]\nname = \"volume\"\naddr = \"800F0002\"\nsize = 2\ninit_store_pc = \"80012345\"\nmax = 3\n"
        "[[option]]\nname = \"ignored min\"\naddr = \"0\"\nsize = 1\nmin = 5\n");
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].addr, 0x800F0000u);
    EXPECT_EQ(options[0].size, 1);
    EXPECT_EQ(options[0].init_store_pc, 0u);
    EXPECT_FALSE(options[0].has_range);
    EXPECT_EQ(options[1].name, "volume");
    EXPECT_EQ(options[1].init_store_pc, 0x80012345u);
    EXPECT_TRUE(options[1].has_range);
    EXPECT_EQ(options[1].min, 0);
    EXPECT_EQ(options[1].max, 3);
    EXPECT_FALSE(options[2].has_range);
    EXPECT_EQ(options[2].min, 0);
}

TEST_F(GameOptionsFile, Refusals) {
    const struct { std::string toml; std::string error; } rows[] = {
        {"[[option]]\nname = \"o\"\naddr = \"0\"\nsize = 4\n", "game_options [[option]] 'o' size must be 1 or 2: 4"},
        {"[[option]]\nname = \"o\"\naddr = \"0\"\nsize = 0\n", "game_options [[option]] 'o' size must be 1 or 2: 0"},
        {"[[option]]\nname = \"o\"\naddr = \"0\"\nsize = 1\nmax = -1\n", "game_options 'o' max (-1) < min (0)"},
        {"[[option]]\nname = \"o\"\naddr = \"zz\"\nsize = 1\n",
         "config field 'game_options [[option]] 'o' addr': expected hex string, got 'zz' (no hexadecimal digits)"},
        {"[[option]]\nname = \"o\"\naddr = \"0\"\nsize = 1\ninit_store_pc = \"- 4\"\n",
         "config field 'game_options 'o' init_store_pc': expected hex string, got '- 4' (no hexadecimal digits)"},
    };
    for (const auto& row : rows) EXPECT_EQ(error(row.toml), row.error) << row.toml;
    for (const std::string text : {"option = \"x\"\n", "option = [1]\n", "[[option]]\nname = \"o\"\nsize = 1\n", "[[option]\n"}) {
        const std::string message = error(text);
        EXPECT_FALSE(message.empty()) << text;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

}  // namespace

}  // namespace game_options_test
