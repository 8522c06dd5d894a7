// The disc of a run: a mastered disc checked against the title's id, mounted, or refused.
#include "startup_fixture.h"

#include "config/codegen_config_hash.h"
#include "config/game_toml/game_config.h"
#include "runtime/overlay_unit_fixture.h"

namespace disc_run_test {

namespace {

namespace fs = std::filesystem;

class DiscRun : public StartupRun {
protected:
    void SetUp() override {
        if (!master_disc(install / "tree", install / "game.iso")) GTEST_SKIP() << "xorriso is not installed";
    }
    void title(const char* id) {
        write_file(install / "game.toml", std::string("[game]\nname = \"Test Title\"\nid = \"") + id +
                                              "\"\nexe = \"MAIN.EXE\"\nload_address = \"80010000\"\ntext_size = \"0\"\n"
                                              "[recompiler]\nseeds = \"seeds.txt\"\n");
    }
};

TEST_F(DiscRun, LauncherDiscCheckOfTheRightAndTheWrongDisc) {
    title("SLUS-00001");
    const RunResult good = run_host({"--launcher-disc-check", "--disc", "game.iso"});
    EXPECT_EQ(good.exit_status, 0) << good.err;
    EXPECT_NE(good.out.find("launcher-disc-check expected=SLUS-00001 serial=SLUS-00001 verdict=1 iso=1 handoff=0 "
                            "crc_required=0 config=" + (install / "game.toml").string() + "\n"),
              std::string::npos)
        << good.out;
    title("SCUS-99999");
    const RunResult wrong = run_host({"--launcher-disc-check", "--disc", "game.iso"});
    EXPECT_EQ(wrong.exit_status, 1);
    EXPECT_NE(wrong.out.find("verdict=3"), std::string::npos) << wrong.out;
}

TEST_F(DiscRun, LauncherDiscCheckReportsTheTitlesChecksumRequirement) {
    for (const bool named : {false, true}) {
        title("SLUS-00001");
        if (named) {
            std::string text = read_file(install / "game.toml");
            text.insert(text.find("[recompiler]"), "disc_crc = \"0\"\n");
            write_file(install / "game.toml", text);
        }
        const RunResult r = run_host({"--launcher-disc-check", "--disc", "game.iso"});
        EXPECT_NE(r.out.find(named ? " crc_required=1 config=" : " crc_required=0 config="), std::string::npos) << r.out;
    }
}

TEST_F(DiscRun, TheRightDiscIsMountedAndTheGameRuns) {
    title("SLUS-00001");
    install_bundled_bios();
    const RunResult r = run_product({"--headless", "--disc", "game.iso"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("psxzorv runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
}

// Overlay units in the program's cache whose constructors leave a marker: a start refused for its
// disc runs none of them, a unit others could have written never runs and is named with the reason,
// and on the right disc the title's BIOS-resident unit is loaded as the game runs.
TEST_F(DiscRun, OverlayUnitsRunOnlyWhenTheGameStartsAndOnlyTheUsersOwn) {
    install_bundled_bios();
    fs::permissions(install.path(), fs::perms(0755));
    for (const char* id : {"SCUS-99999", "SLUS-00001"}) {
        SCOPED_TRACE(id);
        const bool right = std::string(id) == "SLUS-00001";
        title(id);
        std::ofstream(install / "game.toml", std::ios::app) << "[runtime]\noverlay_cache = true\n";
        const uint32_t hash = PSXZorvV4::overlay_codegen_config_hash(PSXZorvV4::load_game_config(install / "game.toml"));
        const fs::path folder = overlayunit::tag_folder(install / "cache", id, "gcc", hash);
        const struct {
            const char* name;
            const char* abi;
            unsigned mode;
        } units[] = {{"00010000_00000001.so", "37", 0755}, {"00020000_00000002.so", "36", 0755}, {"00030000_00000003.so", "37", 0666}};
        for (const auto& u : units) {
            const fs::path unit = folder / u.name;
            const std::string stem = unit.stem().string();
            overlayunit::compile_unit(unit, {"FUNC_ADDR_HEX=80010000", std::string("UNIT_ABI=") + u.abi,
                                             "MARKER=\"" + (install / ("ran-" + stem)).string() + "\""});
            fs::permissions(unit, fs::perms(u.mode));
            write_file(folder / (stem + ".ranges"), overlayunit::manifest_text(0x80010000u, 12, 0));
            write_file(folder / (stem + ".resident"), "psxzorv bios resident shard v1\n");
        }
        const RunResult r = run_product({"--headless", "--disc", "game.iso"});
        EXPECT_EQ(r.exit_status, right ? 0 : 1) << r.err;
        EXPECT_EQ(r.err.find("psxzorv: start refused (wrong_disc)\n") != std::string::npos, !right) << r.err;
        EXPECT_EQ(fs::exists(install / "ran-00010000_00000001"), right) << "the user's own unit of this ABI";
        EXPECT_FALSE(fs::exists(install / "ran-00020000_00000002")) << "another ABI";
        EXPECT_FALSE(fs::exists(install / "ran-00030000_00000003")) << "writable by every user";
        const fs::path planted = folder / "00030000_00000003.so";
        EXPECT_NE(r.err.find("psxzorv: refusing overlay unit " + planted.string() + ": " + planted.string() +
                             " is writable by every user\n"),
                  std::string::npos)
            << r.err;
    }
}

// SDL, and the window, sound and input libraries below it, load with the first SDL call: a run
// without a window makes none, start to exit.
TEST_F(DiscRun, AHeadlessRunNeverLoadsSdl) {
    title("SLUS-00001");
    install_bundled_bios();
    const RunResult r = run_product({"--headless", "--disc", "game.iso"}, {{"LD_DEBUG", "files"}});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    ASSERT_NE(r.err.find("file=libc.so.6"), std::string::npos) << "the dynamic loader logged no loads: " << r.err;
    EXPECT_EQ(r.err.find("libSDL2"), std::string::npos) << r.err;
}

TEST_F(DiscRun, TheTitlesHighQualitySoundTurnsTheSpuFloatShadowOn) {
    install_bundled_bios();
    const std::string line = "psxzorv: SPU float-shadow enabled (verified-enhancement)\n";
    for (const bool on : {false, true}) {
        title("SLUS-00001");
        std::ofstream(install / "game.toml", std::ios::app) << "[audio]\nspu_hq = " << (on ? "true" : "false") << "\n";
        const RunResult r = run_product({"--headless", "--disc", "game.iso"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out.find(line) != std::string::npos, on) << r.out;
    }
}

TEST_F(DiscRun, TheSetsDiscSerialsDecideWhichDiscIsRight) {
    install_bundled_bios();
    for (const char* serial : {"SLUS-00001", "SCUS-99999"}) {
        title("SLUS-00001");
        std::string text = read_file(install / "game.toml");
        text.insert(text.find("[recompiler]"), std::string("discs = [\"game.iso\"]\ndisc_serials = [\"") + serial + "\"]\n");
        write_file(install / "game.toml", text);
        const RunResult r = run_product({"--headless", "--disc", "game.iso"});
        const bool right = std::string(serial) == "SLUS-00001";
        EXPECT_EQ(r.exit_status, right ? 0 : 1) << serial << r.err;
        EXPECT_EQ(r.err.find("This disc is SLUS-00001. This build needs SCUS-99999.") != std::string::npos, !right)
            << r.err;
    }
}

TEST_F(DiscRun, TheWrongDiscIsRefusedWithTheVerificationSentence) {
    title("SCUS-99999");
    install_bundled_bios();
    const RunResult r = run_product({"--headless", "--disc", "game.iso"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("Disc verification failed: This disc is SLUS-00001. This build needs SCUS-99999.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("psxzorv: start refused (wrong_disc)\n"), std::string::npos) << r.err;
    const nlohmann::json report = this->report();
    EXPECT_EQ(report["start_refused"]["kind"], "wrong_disc");
    EXPECT_EQ(report["start_refused"]["message"], "This disc is SLUS-00001. This build needs SCUS-99999.");
}

}  // namespace

}  // namespace disc_run_test
