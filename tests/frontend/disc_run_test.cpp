// The disc of a run: a mastered disc checked against the title's id, mounted, or refused.
#include "startup_fixture.h"

namespace disc_run_test {

namespace {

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
