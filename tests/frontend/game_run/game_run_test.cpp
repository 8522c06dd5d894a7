// Headless game runs of the test product: the guest run and its exit trace, the timed exit, and
// the two kinds of signal (a stop that leaves through the shutdown, a crash that leaves reports).
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/frontend/startup_fixture.h"

namespace game_run_test {

namespace {

std::vector<std::filesystem::path> freeze_dumps(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("psx_freeze_dump_psx-runtime_", 0) == 0) dumps.push_back(entry.path());
    }
    return dumps;
}

TEST_F(StartupRun, GuestRunReturnsAndWritesTheExitTrace) {
    install_bundled_bios();
    const RunResult r = run_product({"--headless"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string bios = (install / "bios/openbios.bin").string();
    const std::string expected_lines = "psxzorv runtime: loading BIOS from " + bios +
                                       "\npsxzorv: renderer backend requested: software (headless)"
                                       "\npsxzorv: runtime disc roster registered=0 selected=0"
                                       "\npsxzorv: window mode = windowed (settings)"
                                       "\npsxzorv: headless frontend enabled"
                                       "\npsxzorv: bios_backend=LLE (recompiled BIOS)  bios_boot=LLE (real intro)  "
                                       "image=TEST-OPENBIOS"
                                       "\npsxzorv runtime: executing from PC=0xBFC00000\n";
    EXPECT_NE(r.out.find(expected_lines), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("psxzorv runtime: execution completed, PC=0x00000000\n"), std::string::npos) << r.out;

    const std::string trace_text = read_file(install / "psx_cps_exit_trace.json");
    ASSERT_TRUE(nlohmann::json::accept(trace_text)) << trace_text;
    const nlohmann::json trace = nlohmann::json::parse(trace_text);
    EXPECT_EQ(trace["final_pc"], "0x00000000");
    EXPECT_EQ(trace["stack"].size(), 40u);
    EXPECT_EQ(trace["stack"][0]["addr"], "0xFFFFFFC0") << "64 bytes below a zero sp";
    EXPECT_EQ(trace_text.rfind("{\n  \"final_pc\": \"0x00000000\",\n  \"final_ra\": ", 0), 0u) << trace_text;
    EXPECT_EQ(trace_text.substr(trace_text.size() - 6), "  ]\n}\n");

    const nlohmann::json report = this->report();
    EXPECT_EQ(report["reason"], "atexit");
    EXPECT_EQ(report["exit_origin"], "unknown");
    EXPECT_TRUE(report["start_refused"].is_null()) << "a started run clears the refusal";
    EXPECT_EQ(report["cpu"]["pc"], "0x00000000");
    EXPECT_EQ(report["cpu"]["sr"], "0x00400000");
    EXPECT_GT(report["frame"].get<uint64_t>(), 0u) << "the guest ran through vertical blanks";
    ASSERT_TRUE(report.contains("stack_profile")) << trace_text;
    EXPECT_EQ(report["stack_profile"]["stride"], 128);
    EXPECT_EQ(report["stack_profile"]["count"], report["stack_profile"]["samples"].size());
}

// settings.toml's render thread and frame generation reach the frame loop, which reports that
// neither can start here; PSX_RENDER_THREAD, when set, decides instead.
TEST_F(StartupRun, RenderThreadFromTheSettingsOrTheEnvironment) {
    install_bundled_bios();
    const std::string line = "psxzorv: render thread requested but not started";
    const std::string frame_generation = "psxzorv: Smooth motion (frame generation) needs the render thread; off";
    struct Case {
        const char* settings;
        const char* env;  // nullptr: unset
        bool requested;
        bool frame_generation;
    };
    const Case cases[] = {
        {"", nullptr, false, false},
        {"[video]\nrender_thread = true\n", nullptr, true, false},
        {"[video]\nrender_thread = true\n", "0", false, false},
        {"[video]\nrender_thread = false\n", "1", true, false},
        {"[video]\nrender_thread = true\nframe_generation = true\n", nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.env ? c.env : "-"));
        write_file(install / "settings.toml", c.settings);
        std::map<std::string, std::string> env;
        if (c.env) env["PSX_RENDER_THREAD"] = c.env;
        const RunResult r = run_product({"--headless"}, env);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out.find(line) != std::string::npos, c.requested) << r.out;
        EXPECT_EQ(r.out.find(frame_generation) != std::string::npos, c.frame_generation) << r.out;
    }
}

TEST_F(StartupRun, ExitAfterMsEndsASpinningGuestWithStatusZero) {
    install_bundled_bios();
    write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    const RunResult r = run_product({"--headless", "--bios", "spin.bin"}, {{"PSX_EXIT_AFTER_MS", "300"}});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("psxzorv: will exit after 300 ms (PSX_EXIT_AFTER_MS)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("psxzorv: PSX_EXIT_AFTER_MS reached, exiting\n"), std::string::npos) << r.out;
    EXPECT_EQ(report()["exit_origin"], "exit_after_ms");
}

class SignalRun : public StartupRun {
protected:
    void SetUp() override {
        install_bundled_bios();
        write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    }
};

TEST_F(SignalRun, InterruptLeavesThroughTheShutdownWithStatusZero) {
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--headless", "--bios", "spin.bin"});
    ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
    run.send(SIGINT);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.signal, 0);
    const nlohmann::json report = this->report();
    EXPECT_EQ(report["reason"], "atexit");
    EXPECT_EQ(report["exit_origin"], "signal_sigint");
    EXPECT_TRUE(freeze_dumps(install.path()).empty());
}

TEST_F(SignalRun, TerminateRecordsItsOwnOrigin) {
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--headless", "--bios", "spin.bin"});
    ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
    run.send(SIGTERM);
    EXPECT_EQ(run.finish().exit_status, 0);
    EXPECT_EQ(report()["exit_origin"], "signal_sigterm");
}

// A guest that keeps the memory card busy holds the vertical blank back; a stop still ends the run.
TEST_F(SignalRun, StopsGetThroughWhileTheGuestKeepsTheCardBusy) {
    write_bytes(install / "card.bin", test_bios_image(TestBiosKind::card_busy));
    const std::map<std::string, std::string> card_model = {{"PSX_INPUT_ROUTE_CARD_MODEL", "nymashock-1.29.0"}};
    {
        ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--headless", "--bios", "card.bin"},
                       card_model);
        ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.send(SIGTERM);
        const RunResult& r = run.finish();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_EQ(report()["exit_origin"], "signal_sigterm");
    }
    std::map<std::string, std::string> timed = card_model;
    timed["PSX_EXIT_AFTER_MS"] = "300";
    const RunResult r = run_product({"--headless", "--bios", "card.bin"}, timed);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("psxzorv: PSX_EXIT_AFTER_MS reached, exiting\n"), std::string::npos) << r.out;
}

TEST_F(SignalRun, HangupLeavesThroughTheShutdownLikeTerminate) {
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--headless", "--bios", "spin.bin"});
    ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
    run.send(SIGHUP);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(report()["exit_origin"], "signal_sighup");
}

// A pipe named as the game configuration is refused at once, with a line that names it, instead of
// holding the start until someone writes to it.
TEST_F(SignalRun, APipeAsTheGameConfigurationIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo((install / "game.toml").c_str(), 0600), 0);
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--headless", "--game", "game.toml"});
    const std::string line = "psxzorv: failed to load --game " + (install / "game.toml").string() + ": " +
                             (install / "game.toml").string() + ": it is not a regular file\n";
    const bool refused = run.wait_for_error(line, std::chrono::seconds(60));
    EXPECT_TRUE(refused);
    if (!refused) run.send(SIGKILL);  // the start waits on the pipe
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(report()["exit_origin"], "start_refused");
}

// A disc path that is a pipe is refused at once instead of waiting for a writer.
TEST_F(SignalRun, APipeAsTheDiscIsRefusedWithoutWaiting) {
    for (const char* name : {"pipe.cue", "pipe.iso", "pipe.chd", "pipe.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mkfifo((install / name).c_str(), 0600), 0);
        const RunResult r = run_product({"--headless", "--disc", name});
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string("\"") + name + "\" is a pipe or device, not a disc image file."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(report()["start_refused"]["kind"], "no_disc");
    }
}

TEST_F(SignalRun, SegmentationFaultLeavesReportAndOneFreezeDumpThenDiesBySignal) {
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--headless", "--bios", "spin.bin"});
    ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
    run.send(SIGSEGV);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.signal, SIGSEGV) << "re-raised with the default action";
    const nlohmann::json report = this->report();
    EXPECT_EQ(report["reason"], "signal_11") << "the exit handler did not overwrite it";
    EXPECT_EQ(report["cpu"]["sr"], "0x00400000");
    const auto dumps = freeze_dumps(install.path());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_NE(dumps[0].filename().string().find("_0.json"), std::string::npos);
    const std::string dump_text = read_file(dumps[0]);
    ASSERT_TRUE(nlohmann::json::accept(dump_text)) << dump_text;
    const nlohmann::json dump = nlohmann::json::parse(dump_text);
    EXPECT_EQ(dump["backend"], "psx-runtime");
    EXPECT_EQ(dump["wedge_kind"], 4);
    EXPECT_EQ(dump["wedge_kind_name"], "fatal");
    EXPECT_EQ(dump["cpu"]["gpr"].size(), 32u);
    EXPECT_EQ(dump["scratchpad"].get<std::string>().size(), 2048u);
}

}  // namespace

}  // namespace game_run_test
