// The built program's configuration lines at start: game.toml values, the player's settings, game
// options and the mods folder, printed before the run ends for want of a disc.
#include "startup_fixture.h"

namespace config_start_run_test {

namespace {

// game_options.toml is found by its name beside game.toml: one others can write is passed over with
// one line and no option is armed from it.
TEST_F(StartupRun, GameOptionsOthersCanWriteArePassedOver) {
    write_file(install / "game.toml",
               "[game]\nname = \"Test Title\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\nload_address = \"80010000\"\n"
               "text_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
    write_file(install / "game_options.toml", "[[option]]\nname = \"volume\"\naddr = \"0x80001000\"\nsize = 1\n");
    std::filesystem::permissions(install / "game_options.toml", std::filesystem::perms(0666));
    const RunResult r = run_host({"--headless"});
    const std::string file = (install / "game_options.toml").string();
    EXPECT_NE(r.err.find("psxzorv: passing over " + file + ": " + file + " is writable by every user\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("game options persistence armed"), std::string::npos) << r.out;
}

TEST_F(StartupRun, ConfigurationSettingsGameOptionsAndModsAtStart) {
    write_file(install / "game.toml",
               "[game]\nname = \"Test Title\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\nload_address = \"80010000\"\n"
               "text_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\nturbo_audio_sink = true\n"
               "[controller]\nexperimental_jogcon_force_feedback = true\n[video]\nauto_skip_fmv = true\n");
    write_file(install / "game_options.toml", "[[option]]\nname = \"volume\"\naddr = \"0x80001000\"\nsize = 1\n");
    write_file(install / "settings.toml", "[video]\nfov_scale = 9\n[controller]\njogcon_force_feedback = false\n");
    // A package that is on by default: this build cannot apply it.
    std::filesystem::create_directories(install / "mods" / "installed" / "p" / "1.0.0");
    write_file(install / "mods" / "installed" / "p" / "1.0.0" / "manifest.toml",
               "format_version = 13\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\"\n[[target]]\ngame_id = \"*\"\n"
               "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n");
    const RunResult r = run_host({"--headless"});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    const std::vector<std::string> in_order = {
        "psxzorv: turbo_audio_sink enabled (opt-in)\n",
        "psxzorv: EXPERIMENTAL JogCon force feedback on by the title's default",
        "psxzorv: loaded game config ",
        "psxzorv: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n",
        "psxzorv: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n",
        "psxzorv: game options persistence armed (1 field(s)) -> ",
    };
    size_t at = 0;
    for (const std::string& line : in_order) {
        const size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n--- after offset " << at << " of:\n" << r.out;
        at = found + line.size();
    }
    EXPECT_NE(r.out.find("SLUS-00001.options\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("psxzorv: settings.toml [video] fov_scale 9 ignored (must be > 0 and <= 8)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("psxzorv: mods unavailable: "), std::string::npos) << r.err;
}

// A game.toml planted above the program folder configures the run only when its user, or root,
// owns it and the folders on the way and no other user can write any of them.
TEST_F(StartupRun, GameTomlAboveTheProgramCountsOnlyWhenOthersCannotWriteIt) {
    const std::filesystem::path up = install / "up";
    const std::filesystem::path program = up / "a/b/prod";
    std::filesystem::create_directories(program);
    for (const std::filesystem::path& folder : {up, up / "a", up / "a/b", program}) {
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
    }
    write_file(up / "game.toml",
               "[game]\nname = \"Planted\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\nload_address = \"80010000\"\n"
               "text_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
    const struct {
        std::filesystem::path changed;
        unsigned mode;
        const char* why;  // empty: the file counts
    } cases[] = {{up / "game.toml", 0644, ""}, {up / "game.toml", 0666, "game.toml is writable by every user"},
                 {up / "a", 0777, "up/a is writable by every user"}, {up, 01777, "up is writable by every user"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed.string() + " " + std::to_string(c.mode));
        const std::filesystem::perms before = std::filesystem::status(c.changed).permissions();
        std::filesystem::permissions(c.changed, std::filesystem::perms(c.mode));
        const RunResult r = run_program(PSXZORV_PROGRAM, program, program, {"--headless"});
        std::filesystem::permissions(c.changed, before);
        const bool counts = *c.why == '\0';
        EXPECT_EQ(r.out.find("psxzorv: loaded game config " + (up / "game.toml").string() + " (Planted") != std::string::npos,
                  counts)
            << r.out;
        const std::string line = "psxzorv: passing over " + (up / "game.toml").string() + " found above the program folder: ";
        EXPECT_EQ(r.err.find(line) != std::string::npos, !counts) << r.err;
        if (!counts) { EXPECT_NE(r.err.find(c.why, r.err.find(line) + line.size()), std::string::npos) << r.err; }
    }
}

}  // namespace

}  // namespace config_start_run_test
