// Early ends of start-up and the folder, override and path steps, run against the built programs.
#include <sys/stat.h>

#include "startup_fixture.h"

namespace early_end_test {

namespace {

TEST_F(StartupRun, EarlyEnds) {
    write_file(install / "occupied", "a file");
    std::string declarations = "[[feature]]\nid = \"f\"\nname = \"F\"\n";
    for (const char* id : {"psx.fast-loading", "psx.cd-speed", "psx.debug-server", "psx.pgxp", "psx.bezel", "psx.8mb-ram",
                           "psx.hd-textures", "psx.crt-filter", "psx.image-filtering", "psx.enhanced-audio", "psx.rewind",
                           "psx.internal-resolution", "psx.post-processing"})
        declarations += std::string("[[plugin]]\nfeature = \"f\"\nid = \"") + id + "\"\n";
    write_file(install / "builtins/manifest.toml",
               "format_version = 13\nid = \"builtins\"\nversion = \"1.0.0\"\nname = \"Built-ins\"\n\n[[target]]\n"
               "game_id = \"SLUS-00001\"\n" +
                   declarations);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out_part;
        const char* err_part;
    } cases[] = {
        {{"-h"}, 0, "Usage: psxzorv [options] [bios-path]\n", ""},
        {{"--window-title", "-h", "--help"}, 0, "Usage: ", ""},
        // The built-in plugins are registered before main; only manifests that declare them pass.
        {{"--audit-mod-plugins"}, 1,
         "mod plugin audit: 0 manifest(s), 0 declared id(s), 13 registered id(s)\n"
         "  UNDECLARED (can never run): psx.8mb-ram\n",
         ""},
        {{"--audit-mod-plugins", "occupied"}, 1, "  manifest error: occupied: not a directory\n", ""},
        {{"--audit-mod-plugins", "."}, 0,
         "mod plugin audit: 1 manifest(s), 13 declared id(s), 13 registered id(s)\nmod plugin audit: PASS\n", ""},
        {{"--data-dir", "occupied"}, 1, "", "psxzorv: cannot create --data-dir "},
        {{"--debug-port", "70000"}, 2, "", "psxzorv: --debug-port needs a decimal port from 1 to 65535, not '70000'\n"},
        {{"--launcher-disc-check", "--disc", "missing.cue"}, 1,
         "launcher-disc-check expected= serial= verdict=3 iso=0 handoff=0 crc_required=0 config=\n", ""},
    };
    for (const Case& c : cases) {
        const RunResult r = run_host(c.args);
        EXPECT_EQ(r.exit_status, c.status) << c.args[0] << "\n" << r.err;
        EXPECT_NE(r.out.find(c.out_part), std::string::npos) << c.args[0] << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << c.args[0] << "\n" << r.err;
    }
}

TEST_F(StartupRun, DataDirThatIsAFileIsNotAFolder) {
    write_file(install / "occupied", "a file");
    const RunResult r = run_host({"--headless", "--data-dir", "occupied"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("psxzorv: cannot create --data-dir " + (install / "occupied").string() + ": not a folder\n"),
              std::string::npos)
        << r.err;
}

TEST_F(StartupRun, RelativeDataDirIsTakenFromTheWorkingFolderAndSeeded) {
    TempFolder elsewhere;  // the working folder of the run
    write_file(install / "keybinds.ini", "program keybinds");
    write_file(install / "config.ini", "program config");
    write_file(install / "mods/state.toml", "program state");
    write_file(elsewhere / "saves/config.ini", "player config");
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), elsewhere.path(), {"--headless", "--data-dir", "saves"});
    EXPECT_NE(r.out.find("psxzorv: data directory = " + (elsewhere / "saves").string() + "\n"), std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(install / "saves")) << "not the program folder";
    EXPECT_EQ(read_file(elsewhere / "saves/keybinds.ini"), "program keybinds");
    EXPECT_EQ(read_file(elsewhere / "saves/config.ini"), "player config") << "never overwritten";
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "saves/input.ini")) << "nothing to copy";
    EXPECT_EQ(read_file(elsewhere / "saves/mods/state.toml"), "program state");
    // "." is the working folder itself.
    const RunResult dot = run_program(PSXZORV_PROGRAM, install.path(), elsewhere.path(), {"--headless", "--data-dir", "."});
    EXPECT_NE(dot.out.find("psxzorv: data directory = " + elsewhere.path().string() + "\n"), std::string::npos)
        << dot.out;
}

TEST_F(StartupRun, AbsoluteDataDirIsCreatedWithItsParents) {
    TempFolder data;
    const auto folder = data / "a/b/c";
    const RunResult r = run_host({"--headless", "--data-dir", folder.string()});
    EXPECT_NE(r.out.find("psxzorv: data directory = " + folder.string() + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(install / "mods/state.toml")) << "mod choices are kept in the data folder";
}

TEST_F(StartupRun, ModChoicesAreReadFromTheDataFolder) {
    TempFolder data;
    write_file(install / "mods/state.toml", "[packages]\n");
    write_file(data / "mods/state.toml", "[[[\n");
    const RunResult r = run_host({"--headless", "--data-dir", data.path().string()});
    EXPECT_NE(r.err.find("psxzorv: mods unavailable: " + (data / "mods/state.toml").string() + ": "), std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(install / "mods/state.toml"), "[packages]\n");
}

// Under any umask the folders the program makes (the data folder with its parents, its mods and
// card folders) can be written by neither group nor others.
TEST_F(StartupRun, FoldersTheProgramMakesAreItsUsersAlone) {
    TempFolder data;
    write_file(install / "mods/state.toml", "program state");
    write_file(install / "game.toml",
               "[game]\nname = \"T\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\nload_address = \"80010000\"\ntext_size = \"0\"\n"
               "[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\noverlay_cache = true\n");
    const mode_t before = umask(0);
    const RunResult r =
        run_host({"--headless", "--data-dir", (data / "a/b/c").string(), "--memcard-dir", "cards/slot"});
    umask(before);
    ASSERT_NE(r.out.find("psxzorv: data directory = " + (data / "a/b/c").string() + "\n"), std::string::npos) << r.out;
    int folders = 0;
    for (const std::filesystem::path& top : {data.path(), install.path()}) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(top)) {
            if (!e.is_directory() || e.is_symlink()) continue;
            struct stat st;
            ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 022, 0u) << e.path() << " " << std::oct << st.st_mode;
            ++folders;
        }
    }
    for (const char* made : {"a/b/c/mods", "a/b/c/cards/slot"}) EXPECT_TRUE(std::filesystem::is_directory(data / made)) << made;
    EXPECT_GE(folders, 7);
}

TEST_F(StartupRun, SetOverridesAreAcceptedOrRefusedOneByOne) {
    const RunResult r = run_setup_host({"--headless", "--fullscreen", "--set", "audio.volume=50", "--set", "renderer=opengl",
                                  "--set", "video.renderer", "--set", "video.nosuch=1", "--set", "controller.p3_mode=digital",
                                  "--set", "controller.p6_mode=digital", "--set", "video.window_width = 1920",
                                  "--set", "audio.volume=abc", "--set", "audio.volume=99999", "--set", "audio.volume=-7",
                                  "--set", "video.fullscreen=maybe", "--set", "video.renderer=potato",
                                  "--set", "video.renderer=" + std::string(10000, '[')});
    EXPECT_EQ(r.exit_status, 1) << "the setup host still refuses the BIOS";
    const char* const accepted[] = {"audio.volume=50", "controller.p3_mode=digital"};
    for (const char* entry : accepted) {
        EXPECT_NE(r.out.find(std::string("psxzorv: --set ") + entry + " (this run only)\n"), std::string::npos) << r.out;
    }
    // The implied fullscreen entry comes after every explicit one.
    EXPECT_NE(r.out.find("psxzorv: --set controller.p3_mode=digital (this run only)\npsxzorv: --set video.fullscreen=1 "
                         "(this run only)\n"),
              std::string::npos)
        << r.out;
    const char* const refused[] = {
        "psxzorv: warning: --set renderer=opengl ignored: expected SECTION.KEY=VALUE, got key 'renderer'\n",
        "psxzorv: warning: --set video.renderer ignored: expected SECTION.KEY=VALUE\n",
        "psxzorv: warning: --set video.nosuch=1 ignored: unknown settings.toml key 'video.nosuch'\n",
        "psxzorv: warning: --set controller.p6_mode=digital ignored: unknown settings.toml key 'controller.p6_mode'\n",
        "psxzorv: warning: --set video.window_width = 1920 ignored: unknown settings.toml key 'video.window_width '\n",
        "psxzorv: warning: --set audio.volume=abc ignored: [audio] volume must be an integer from 0 to 100, got 'abc'\n",
        "psxzorv: warning: --set audio.volume=99999 ignored: [audio] volume must be an integer from 0 to 100, got "
        "'99999'\n",
        "psxzorv: warning: --set audio.volume=-7 ignored: [audio] volume must be an integer from 0 to 100, got '-7'\n",
        "psxzorv: warning: --set video.fullscreen=maybe ignored: [video] fullscreen must be true, false or a mode 0, 1 "
        "or 2, got 'maybe'\n",
        "psxzorv: warning: --set video.renderer=potato ignored: [video] renderer must be \"software\", \"opengl\" or "
        "\"vulkan\", got 'potato'\n",
        "psxzorv: warning: --set video.renderer=[[[[",
    };
    for (const char* entry : {"audio.volume=abc", "video.renderer=potato"}) {
        EXPECT_EQ(r.out.find(std::string("psxzorv: --set ") + entry + " (this run only)"), std::string::npos) << r.out;
    }
    for (const char* line : refused) EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
}

TEST_F(StartupRun, MemcardDirIsTakenFromTheDataFolder) {
    TempFolder data;
    const RunResult with_data = run_host({"--headless", "--data-dir", data.path().string(), "--memcard-dir", "cards"});
    EXPECT_NE(with_data.out.find("psxzorv: CLI writable-state directory = " + (data / "cards").string() + "\n"),
              std::string::npos)
        << with_data.out;
    const RunResult without = run_host({"--headless", "--memcard-dir", "cards"});
    EXPECT_NE(without.out.find("psxzorv: CLI writable-state directory = " + (install / "cards").string() + "\n"),
              std::string::npos)
        << without.out;
    EXPECT_TRUE(std::filesystem::is_directory(install / "cards"));
}

TEST_F(StartupRun, BiosAndDiscPathsWithSpacesArriveWhole) {
    install_bundled_bios();
    write_bytes(install / "My BIOS/boot image.bin", test_bios_image(TestBiosKind::returning));
    const RunResult bios = run_product({"--headless", "--bios", "My", "BIOS/boot", "image.bin"});
    EXPECT_EQ(bios.exit_status, 0) << bios.err;
    EXPECT_NE(bios.out.find("psxzorv runtime: loading BIOS from " + (install / "My BIOS/boot image.bin").string() + "\n"),
              std::string::npos)
        << bios.out;

    write_file(install / "My Discs/not a disc.iso", "too short to be a disc");
    const RunResult disc = run_product({"--headless", "--disc", "My", "Discs/not", "a", "disc.iso"});
    // The whole path was opened: an image without a volume is run with a warning, where the first
    // piece alone would be refused as not found.
    EXPECT_EQ(disc.exit_status, 0) << disc.err;
    EXPECT_NE(disc.err.find("Disc Image Warning: "), std::string::npos) << disc.err;
    EXPECT_EQ(disc.err.find("ignoring unexpected positional argument"), std::string::npos) << disc.err;
}

TEST_F(StartupRun, BrokenSettingsAreSetAsideAndTheStartGoesOn) {
    write_file(install / "settings.toml", "[video\nrenderer = ");
    const RunResult r = run_setup_host({"--headless"});
    EXPECT_NE(r.err.find("Settings file ignored: settings.toml has a TOML syntax error"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(install / "settings.toml.bad"));
    EXPECT_FALSE(std::filesystem::exists(install / "settings.toml"));
    EXPECT_EQ(r.exit_status, 1) << "the setup host still refuses the BIOS";
}

}  // namespace

namespace {

TEST_F(StartupRun, SetOverridesReachTheSettingsBeingLoaded) {
    write_file(install / "settings.toml", "[video]\nrenderer = \"software\"\n");
    for (const char* entry : {"video.renderer=vulkan", "video.renderer=\"vulkan\""}) {
        const RunResult r = run_host({"--headless", "--set", entry});
        EXPECT_NE(r.out.find("psxzorv: settings requested Vulkan, but this game does not offer Vulkan in the launcher; "
                             "using OpenGL.\n"),
                  std::string::npos)
            << entry << "\n" << r.out;
    }
    EXPECT_EQ(read_file(install / "settings.toml"), "[video]\nrenderer = \"software\"\n") << "never saved";
}

}  // namespace

}  // namespace early_end_test
