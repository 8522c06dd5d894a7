// Background overlay compilation: the command's output protocol, runs of a real child with their
// environment, back-off and degraded state on a fake clock, the command-length limit and the
// shutdown that stops a whole process group.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/coherence/autocompile.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/overlay/compile/compile_output.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/runtime/host_span_recorder.h"

namespace autocompile_test {

namespace {

CompileOutput fed(const std::string& text) {
    CompileOutput out;
    out.begin_run();
    out.feed(text.data(), text.size());
    out.finish();
    return out;
}

uint64_t g_now = 0;
uint64_t fake_clock() { return g_now; }

std::string status() {
    char text[8192];
    autocompile_status_json(text, sizeof text);
    return text;
}

std::string report() {
    char text[16384];
    autocompile_report_json(text, sizeof text);
    return text;
}

// Polls until the run ended and was taken in.
void finish_run() {
    for (int i = 0; i < 10000 && autocompile_busy(); ++i) {
        autocompile_poll_main();
        if (autocompile_busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

}  // namespace

TEST(CompileOutput, ResultLines) {
    struct Case {
        const char* line;
        bool valid;
        uint32_t ok, failed, skipped;
    };
    const Case cases[] = {
        {"PSX_SHARD_RESULT ok=3 failed=1 skipped=2", true, 3, 1, 2},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=0 \tunits=4 ms_total=120", true, 3, 0, 0},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=0 ", true, 3, 0, 0},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=0 done", false, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=0 units=", false, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=3 failed=0 skipped=0units=4", false, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=x failed=0 skipped=0", false, 0, 0, 0},
        {" PSX_SHARD_RESULT ok=1 failed=0 skipped=0", false, 0, 0, 0},
        {"PSX_SHARD_RESULT ok=1 skipped=0", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CompileResult r{};
        EXPECT_EQ(compile_parse_result(c.line, &r), c.valid) << c.line;
        if (c.valid) {
            EXPECT_EQ(r.ok, c.ok) << c.line;
            EXPECT_EQ(r.failed, c.failed) << c.line;
            EXPECT_EQ(r.skipped, c.skipped) << c.line;
        }
    }
}

TEST(CompileOutput, LinesClassesAndErrors) {
    // Two results: the later counts; carriage returns are ignored.
    CompileOutput two = fed("PSX_SHARD_RESULT ok=1 failed=0 skipped=0\r\nPSX_SHARD_RESULT ok=2 failed=0 skipped=0\n");
    EXPECT_TRUE(two.result.seen);
    EXPECT_EQ(two.result.ok, 2u);
    EXPECT_EQ(two.bad_lines, 0u);

    // 1,023 characters are a line; 1,024 are dropped as a bad line; so is an unterminated end.
    EXPECT_EQ(fed(std::string(1023, 'a') + "\n").bad_lines, 0u);
    EXPECT_EQ(fed(std::string(1024, 'a') + "\nPSX_SHARD_RESULT ok=1 failed=0 skipped=0\n").bad_lines, 1u);
    const CompileOutput cut = fed("PSX_SHARD_RESULT ok=1 failed=0 skipped=0");
    EXPECT_EQ(cut.bad_lines, 1u);
    EXPECT_FALSE(cut.result.seen);
    CompileResult found{};
    EXPECT_TRUE(compile_find_result_in_tail("noise PSX_SHARD_RESULT ok=5 failed=0 skipped=1", &found));
    EXPECT_EQ(found.ok, 5u);

    // The compile error before a failure line is kept with its class.
    testing::internal::CaptureStderr();
    const CompileOutput errors = fed(
        "COMPILE ERROR in shard 3: \n  unit.c:4: note: here\n  unit.c:5: error: bad\n  more\n\t SHARD FAIL [cc] shard 3\n"
        "SHARD FAIL [cc] shard 4\nSHARD FAIL [] empty\nSHARD FAIL [open\nTCC COMPILE ERROR\nSHARD FAIL [tcc] x\n");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(errors.class_count, 2);
    EXPECT_EQ(errors.classes[0].name, "cc");
    EXPECT_EQ(errors.classes[0].count, 2u);
    EXPECT_EQ(errors.classes[0].first, "SHARD FAIL [cc] shard 3");
    EXPECT_EQ(errors.classes[0].first_error, "unit.c:5: error: bad");
    EXPECT_EQ(errors.classes[1].first_error, "");
    EXPECT_EQ(errors.fail_lines, 3u);
    EXPECT_NE(err.find("psxzorv: overlay compile: a unit failed and runs interpreted: SHARD FAIL [cc] shard 3 | unit.c:5: error: bad\n"),
              std::string::npos)
        << err;

    // The ninth class is counted, not named, with one notice.
    std::string nine;
    for (int k = 1; k <= 10; ++k) nine += "SHARD FAIL [class" + std::to_string(k) + "] x\n";
    testing::internal::CaptureStderr();
    const CompileOutput many = fed(nine);
    const std::string notice = testing::internal::GetCapturedStderr();
    EXPECT_EQ(many.class_count, 8);
    EXPECT_EQ(many.unnamed_lines, 2u);
    EXPECT_EQ(many.fail_lines, 10u);
    EXPECT_NE(notice.find("more than 8 failure classes; later classes are counted, not named\n"), std::string::npos);
    EXPECT_EQ(notice.find("counted, not named"), notice.rfind("counted, not named"));

    // The tail keeps the last 8,192 bytes.
    const CompileOutput big = fed(std::string(9000, 'x') + "\nend\n");
    EXPECT_EQ(big.tail.size(), 8192u);
    EXPECT_EQ(big.tail.substr(8187), "\nend\n");
}

TEST(CompileOutput, JsonEscape) {
    char out[64];
    const std::string text = "a\tb\nc\rd\"e\\f\x01g\xC3\xA9";
    json_escape_into(out, sizeof out, text.data(), text.size());
    EXPECT_STREQ(out, "a\\tb\\ncd\\\"e\\\\f\\u0001g\\u00c3\\u00a9");
    char small[8] = "zz";
    json_escape_into(small, sizeof small, "abc", 3);
    EXPECT_STREQ(small, "");
    char nine[10];
    json_escape_into(nine, sizeof nine, "abc", 3);
    EXPECT_STREQ(nine, "ab") << "stops once fewer than 9 bytes remain";
}

class Autocompile : public ::testing::Test {
protected:
    void SetUp() override {
        autocompile_reset_for_test();
        g_now = 1000000;
    }
    void TearDown() override { autocompile_reset_for_test(); }
    testsupport::ScratchDir dir{"autocompile"};
};

// A request is one host span of kind 9, whether it starts a run or is refused.
TEST_F(Autocompile, RequestsAreTimedAsHostSpans) {
    hostspans::Recorder recorder;
    EXPECT_EQ(autocompile_request(), 0) << "no command";
    testing::internal::CaptureStdout();
    autocompile_configure(sh("echo PSX_SHARD_RESULT ok=0 failed=0 skipped=0"), dir.path().string());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    // The finished run's rescan of a started loader is a span of its own.
    std::vector<hostspans::Span> requests;
    for (const hostspans::Span& span : recorder.spans()) {
        if (span.kind != PSX_HOST_SPAN_LOADER_RESCAN) requests.push_back(span);
    }
    const std::vector<hostspans::Span> expected = {{PSX_HOST_SPAN_COMPILE_REQUEST, 1000, 0},
                                                   {PSX_HOST_SPAN_COMPILE_REQUEST, 1000, 0}};
    EXPECT_EQ(requests, expected);
}

TEST_F(Autocompile, CommandLengthLimit) {
    autocompile_configure({std::string(8191, 'x')}, "");
    EXPECT_EQ(autocompile_configured(), 1);
    testing::internal::CaptureStderr();
    autocompile_configure({std::string(4095, 'x'), std::string(4096, 'y')}, "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(autocompile_configured(), 0) << "8,192 characters with the blank";
    EXPECT_NE(err.find("psxzorv: overlay autocompile command is 8192 chars, over the 8191-char limit; autocompile DISABLED."),
              std::string::npos);
    EXPECT_EQ(autocompile_request(), 0);
}

// The child gets the compile variables; the runtime's own environment stays as it was.
// The interpreter of a shell command is the first word of its text; one without '/' is left to
// the shell's search.
TEST_F(Autocompile, InterpreterCheckOfAShellCommand) {
    const struct {
        const char* text;
        const char* says;  // nullptr: nothing printed
        bool degraded;
    } cases[] = {
        {"'/no/such dir/py' x.py", "interpreter '/no/such dir/py' is missing or not executable", true},
        {"/bin/true && echo", "psxzorv: overlay autocompile interpreter: /bin/true\n", false},
        {"python3 x.py", nullptr, false},
        {" /no/such x", nullptr, false},
    };
    for (const auto& c : cases) {
        autocompile_reset_for_test();
        testing::internal::CaptureStdout();
        autocompile_configure(autocompile_shell_command(c.text), "");
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.says != nullptr) {
            EXPECT_NE(out.find(c.says), std::string::npos) << c.text << "\n" << out;
        } else {
            EXPECT_EQ(out.find("interpreter"), std::string::npos) << c.text << "\n" << out;
        }
        const char* degraded = autocompile_degraded_reason();
        EXPECT_EQ(degraded != nullptr && degraded[0] != '\0', c.degraded) << c.text;
    }
    autocompile_reset_for_test();
}

TEST_F(Autocompile, SuccessfulRunWithItsEnvironment) {
    const std::string seen = (dir.path() / "env.txt").string();
    overlay_loader_init("", "SLUS-00001", 0x00C0FFEEu);  // the title and hash of the loader's cache tag
    autocompile_set_cache_paths("/cache", "/captures/c.json");
    testing::internal::CaptureStdout();
    autocompile_configure(sh("env > '" + seen + "'; echo PSX_SHARD_RESULT ok=2 failed=0 skipped=1"), dir.path().string());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(autocompile_request(), 1);
    EXPECT_EQ(autocompile_busy(), 1);
    finish_run();
    const std::string env = testsupport::read_text(seen);
    for (const char* line : {"PSX_OVERLAY_CACHE_DIR=/cache\n", "PSX_OVERLAY_CAPTURES=/captures/c.json\n",
                             "PSX_OVERLAY_LIVE_AUTOCOMPILE=1\n", "PSX_OVERLAY_FLAVOR=0\n", "PSX_OVERLAY_ARCH_ABI=linux-x86_64\n",
                             "PSX_OVERLAY_TITLE=SLUS-00001\n", "PSX_OVERLAY_CONFIG_HASH=00c0ffee\n"}) {
        EXPECT_NE(env.find(line), std::string::npos) << line;
    }
    overlay_loader_init("", "", 0);
    EXPECT_EQ(std::getenv("PSX_OVERLAY_LIVE_AUTOCOMPILE"), nullptr);
    const std::string s = status();
    EXPECT_NE(s.find("\"state\":\"idle\",\"runs\":1,\"fails\":0,\"rescans\":1,\"last_exit\":0,\"consecutive_fails\":0,"
                     "\"retry_ms\":0,\"shard_ok\":2,\"shard_fail\":0,\"shard_skipped\":1,"),
              std::string::npos)
        << s;
    EXPECT_NE(report().find("\"runs_with_result\":1,\"units_attempted\":2,\"units_compiled\":2,\"units_failed\":0,\"units_skipped\":1"),
              std::string::npos)
        << report();
}

TEST_F(Autocompile, FailedRunsBackOff) {
    autocompile_set_clock_for_test(fake_clock);
    autocompile_configure(sh("echo nothing useful"), "");
    // The back-off doubles from 1 s and stops at 5 minutes; the warning comes once, at the third.
    const uint64_t backoff[] = {1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000};
    testing::internal::CaptureStdout();
    for (int n = 0; n < 11; ++n) {
        ASSERT_EQ(autocompile_request(), 1) << n;
        finish_run();
        EXPECT_NE(status().find("\"retry_ms\":" + std::to_string(backoff[n]) + ","), std::string::npos) << status();
        g_now += backoff[n] - 1;
        EXPECT_EQ(autocompile_request(), 0) << "still backing off";
        g_now += 1;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string warning = "psxzorv: WARNING: overlay autocompile has failed ";
    EXPECT_NE(out.find(warning + "3 consecutive runs (last exit 0).\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(warning), out.rfind(warning)) << "printed once";
    EXPECT_NE(out.find("  Last compiler output:\nnothing useful\n"), std::string::npos) << out;
    ASSERT_NE(autocompile_degraded_reason(), nullptr);
    EXPECT_EQ(std::string(autocompile_degraded_reason()).rfind("overlay autocompile failed 3 consecutive runs (last exit 0);", 0), 0u);
    EXPECT_NE(status().find("\"degraded\":1,"), std::string::npos);

    // A run that succeeds clears the back-off.
    autocompile_configure(sh("echo PSX_SHARD_RESULT ok=1 failed=0 skipped=0"), "");
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    EXPECT_NE(status().find("\"consecutive_fails\":0,\"retry_ms\":0,"), std::string::npos) << status();
}

TEST_F(Autocompile, WhatMakesARunFail) {
    autocompile_set_clock_for_test(fake_clock);
    struct Case {
        const char* label;
        const char* script;
        bool failed;
        const char* exit;
        const char* ok;  // the run's result as the status shows it
    };
    const Case cases[] = {
        {"result, exit 0", "echo PSX_SHARD_RESULT ok=1 failed=0 skipped=0", false, "0", "1"},
        {"exit 3", "echo PSX_SHARD_RESULT ok=1 failed=0 skipped=0; exit 3", true, "3", "1"},
        {"no result", "true", true, "0", "0"},
        {"failed units", "echo PSX_SHARD_RESULT ok=1 failed=1 skipped=0", true, "0", "1"},
        {"an unterminated result line, still found", "printf 'PSX_SHARD_RESULT ok=4 failed=0 skipped=0'", true, "0", "4"},
        {"killed by a signal", "kill -9 $$", true, "137", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        autocompile_reset_for_test();
        autocompile_set_clock_for_test(fake_clock);
        autocompile_configure(sh(c.script), "");
        ASSERT_EQ(autocompile_request(), 1);
        for (int i = 0; i < 5000 && status().find("\"state\":\"done\"") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(autocompile_request(), 0) << "done, not yet polled";
        finish_run();
        const std::string s = status();
        EXPECT_NE(s.find(std::string("\"fails\":") + (c.failed ? "1" : "0") + ",\"rescans\":1,\"last_exit\":" + c.exit + ","),
                  std::string::npos)
            << s;
        EXPECT_NE(s.find(std::string("\"shard_ok\":") + c.ok + ","), std::string::npos) << s;
    }
}

// A run that cannot start ends as the shell would: 126 for a working folder it cannot enter, 127
// for a command it cannot find.
TEST_F(Autocompile, ARunThatCannotStartEndsWithTheShellsStatus) {
    std::ofstream(dir.path() / "a file") << "x";
    const struct {
        const char* label;
        std::vector<std::string> command;
        std::string folder;
        const char* exit;
        const char* says;
    } cases[] = {
        {"missing folder", sh("true"), (dir.path() / "gone").string(), "126", "could not enter its working folder"},
        {"a file as the folder", sh("true"), (dir.path() / "a file").string(), "126", "could not enter its working folder"},
        {"missing command", {(dir.path() / "no-such-compiler").string()}, dir.path().string(), "127", "could not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        autocompile_reset_for_test();
        autocompile_set_clock_for_test(fake_clock);
        testing::internal::CaptureStdout();
        autocompile_configure(c.command, c.folder);
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(autocompile_request(), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(status().find(std::string("\"last_exit\":") + c.exit + ","), std::string::npos) << status();
    }
    autocompile_reset_for_test();
}

// Shutdown signals the command's whole group: a background child of the command ends too.
TEST_F(Autocompile, ShutdownStopsTheProcessGroup) {
    const std::string pid_file = (dir.path() / "pid").string();
    autocompile_configure(sh("sleep 30 & echo $! > '" + pid_file + "'; echo PSX_SHARD_RESULT ok=1 failed=0 skipped=0; wait"), "");
    ASSERT_EQ(autocompile_request(), 1);
    std::string pid_text;
    for (int i = 0; i < 5000 && (pid_text = testsupport::read_text(pid_file)).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(pid_text.empty());
    const pid_t sleeper = pid_t(std::stol(pid_text));
    autocompile_shutdown();
    EXPECT_EQ(autocompile_busy(), 0);
    const std::string r = report();
    EXPECT_NE(r.find("\"runs_stopped_at_quit\":1,"), std::string::npos) << r;
    bool gone = false;
    for (int i = 0; i < 2000 && !gone; ++i) {
        const std::string stat = testsupport::read_text("/proc/" + std::to_string(sleeper) + "/stat");
        gone = stat.empty() || stat.find(") Z ") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(gone) << "the background sleep of the command was signalled";
}

}  // namespace autocompile_test
