// Start refusals reachable without a game: each ends with status 1, its log line and a last-run
// report that names it.
#include "startup_fixture.h"

namespace refusal_test {

namespace {

struct RefusalCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string prepare;  // what the install folder holds before the run
    const char* kind;
    const char* title;
    const char* message_part;
};

class Refusal : public StartupRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, EndsWithStatusOneLineAndReport) {
    const RefusalCase& c = GetParam();
    if (c.prepare == "bundled") install_bundled_bios();
    if (c.prepare == "game") write_file(install / "game.toml", "[game]\nname = \"Test Title\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\n"
                                                     "load_address = \"80010000\"\ntext_size = \"0\"\n"
                                                     "[recompiler]\nseeds = \"seeds.txt\"\n");
    if (c.prepare == "file-named-cards") write_file(install / "cards", "not a folder");
    const std::string program = c.program;
    const RunResult r = program == "product" ? run_product(c.args)
                        : program == "setup host" ? run_setup_host(c.args)
                                                  : run_host(c.args);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("psxzorv: start refused (") + c.kind + ")\n"), std::string::npos) << r.err;
    const nlohmann::json report = this->report();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["reason"], "atexit");
    EXPECT_EQ(report["exit_origin"], "start_refused");
    ASSERT_TRUE(report["start_refused"].is_object()) << report.dump(2);
    EXPECT_EQ(report["start_refused"]["kind"], c.kind);
    EXPECT_EQ(report["start_refused"]["title"], c.title);
    EXPECT_NE(report["start_refused"]["message"].get<std::string>().find(c.message_part), std::string::npos)
        << report["start_refused"].dump();
}

INSTANTIATE_TEST_SUITE_P(
    WithoutAGame, Refusal,
    ::testing::Values(
        // A --disc that names nothing: the reader's warning is what the report keeps.
        RefusalCase{"missing_disc", "built", {"--headless", "--disc", "/no/such/disc.cue"}, "", "no_disc",
                    "Disc Image Not Found", "Selected path:\n"},
        // A game configuration in force and no disc anywhere.
        RefusalCase{"no_disc_with_game", "built", {"--headless"}, "game", "no_disc", "No disc selected",
                    "No disc image was selected, so the game cannot start."},
        // The setup host has no BIOS backend at all.
        RefusalCase{"setup_host_bios", "setup host", {"--headless"}, "", "setup_program",
                    "Setup host — finish Generate & rebuild", "first-run setup host"},
        // A product whose bundled image is missing beside the program.
        RefusalCase{"bundled_bios_missing", "product", {"--headless"}, "", "no_bios", "Bundled BIOS Missing",
                    "Expected next to the executable:\nbios/openbios.bin"},
        RefusalCase{"memcard_dir", "built", {"--headless", "--memcard-dir", "cards"}, "file-named-cards", "memcard_dir",
                    "Save folder could not be created", "The folder for memory cards could not be created"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Without a display the launcher cannot choose a disc: the start is the no-disc refusal instead of
// a BIOS booting an empty drive, whether SDL fails to start or falls back to a driver without one.
TEST_F(StartupRun, NoDisplayAndNoDiscIsTheNoDiscRefusal) {
    install_bundled_bios();
    for (const char* driver : {"x11", "offscreen"}) {
        SCOPED_TRACE(driver);
        const RunResult r = run_product({}, {{"SDL_VIDEODRIVER", driver}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(r.exit_status, 1) << r.err;
        if (std::string(driver) == "x11") {
            EXPECT_NE(r.err.find("psxzorv: the launcher cannot open: "), std::string::npos) << r.err;
        }
        EXPECT_NE(r.err.find("psxzorv: no disc image selected; exiting.\n"), std::string::npos) << r.err;
        const nlohmann::json report = this->report();
        EXPECT_EQ(report["start_refused"]["kind"], "no_disc");
        EXPECT_EQ(report["start_refused"]["message"], "No disc image was selected, so the game cannot start.");
        EXPECT_EQ(r.out.find("executing from PC="), std::string::npos) << r.out;
    }
}

TEST_F(StartupRun, UnreadableConfigIsRecordedWithoutRefusalLine) {
    write_file(install / "broken.toml", "[game\nname = ");
    const RunResult r = run_host({"--headless", "--game", "broken.toml"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("psxzorv: failed to load --game " + (install / "broken.toml").string() + ": "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("start refused"), std::string::npos) << "recorded directly, without the refusal line";
    const nlohmann::json report = this->report();
    EXPECT_EQ(report["exit_origin"], "start_refused");
    EXPECT_EQ(report["start_refused"]["kind"], "config_unreadable");
    EXPECT_EQ(report["start_refused"]["title"], "Configuration could not be read");
    const std::string message = report["start_refused"]["message"];
    EXPECT_EQ(message.rfind("This program could not read its configuration file and cannot start.\n\n", 0), 0u);
    EXPECT_EQ(message.find(install.path().string()), std::string::npos) << "folders are removed: " << message;
}

TEST_F(StartupRun, FirstRefusalWinsAndTheWarningTitleIsKept) {
    // The disc warning comes first; the report keeps it even though the BIOS would fail later too.
    const RunResult r = run_setup_host({"--headless", "--disc", "/no/such.iso"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("Disc Image Not Found: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("start refused (setup_program)"), std::string::npos);
    EXPECT_EQ(report()["start_refused"]["title"], "Disc Image Not Found");
}

TEST_F(StartupRun, ChosenBiosThatMatchesNothingFallsBackToTheBundledImage) {
    install_bundled_bios();
    write_file(install / "mine.bin", std::string(524288, 'x'));
    const RunResult r = run_product({"--headless", "--bios", "mine.bin"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("BIOS Mismatch: That BIOS (524288 bytes, CRC32 "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("psxzorv runtime: loading BIOS from " + (install / "bios/openbios.bin").string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("psxzorv: this run uses the bundled BIOS " + (install / "bios/openbios.bin").string() + "; " +
                         (install / "mine.bin").string() + " is not used: this build does not accept that image\n"),
              std::string::npos)
        << r.err;
}

TEST_F(StartupRun, ChosenBiosFolderIsNamedAsTheReasonForTheBundledImage) {
    install_bundled_bios();
    std::filesystem::create_directories(install / "bioses");
    const RunResult r = run_product({"--headless", "--bios", "bioses"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("psxzorv: this run uses the bundled BIOS " + (install / "bios/openbios.bin").string() + "; " +
                         (install / "bioses").string() + " is not used: it is a folder, not a BIOS image\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("BIOS Mismatch"), std::string::npos) << r.err;
}

TEST_F(StartupRun, ABuildThatRunsOnlyItsBundledBiosSaysSoForAChosenOne) {
    const auto bios = std::filesystem::path(PSXZORV_PROGRAM).parent_path() / "bios/openbios.bin";
    if (!std::filesystem::exists(bios)) GTEST_SKIP() << "the program carries no BIOS image";
    std::filesystem::create_directories(install / "bios");
    std::filesystem::copy_file(bios, install / "bios/openbios.bin");
    write_bytes(install / "SCPH1001.BIN", test_bios_image(TestBiosKind::returning));
    const RunResult r = run_host({"--headless", "--bios", "SCPH1001.BIN"}, {{"PSX_EXIT_AFTER_MS", "1"}});
    EXPECT_NE(r.err.find("psxzorv: this run uses the bundled BIOS " + (install / "bios/openbios.bin").string() + "; " +
                         (install / "SCPH1001.BIN").string() + " is not used: this build runs on its bundled BIOS only\n"),
              std::string::npos)
        << r.err;
}

TEST_F(StartupRun, ANamedBiosThatDoesNotExistIsRefused) {
    install_bundled_bios();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--headless", "--bios", "nosuch.bin"},
                                                 std::vector<std::string>{"--headless", "nosuch.bin"}}) {
        const RunResult r = run_product(args);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_NE(r.err.find("psxzorv: the BIOS 'nosuch.bin' does not exist\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("executing from"), std::string::npos) << r.out;
        const nlohmann::json report = this->report();
        EXPECT_EQ(report["start_refused"]["kind"], "bios_not_found");
        EXPECT_EQ(report["start_refused"]["title"], "PlayStation BIOS not found");
    }
}

}  // namespace

}  // namespace refusal_test
