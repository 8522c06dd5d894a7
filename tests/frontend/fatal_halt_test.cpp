// The fatal halt without a debug server, in a child process: status 1, one report with the fatal
// reason escaped and one freeze dump; the runtime's fail-fast report reaches the same writer.
#include <gtest/gtest.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "frontend/startup/reports/crash_trace.h"
#include "program_runner.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/memory/dirty_ram_block_log.h"
#include "frontend/startup/reports/freeze_dump.h"

namespace fatal_halt_test {

namespace {

int run_child(const std::filesystem::path& folder, const char* reason) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(99);
        psx_crash_trace_install_handlers();
        psx_fatal_halt(reason);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text of the freeze dump in `folder`; empty when there is none.
std::string only_dump(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("psx_freeze_dump_", 0) == 0) return read_file(entry.path());
    }
    return "";
}

size_t dump_count(const std::filesystem::path& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        n += entry.path().filename().string().rfind("psx_freeze_dump_", 0) == 0;
    }
    return n;
}

TEST(FatalHalt, WritesOneReportWithTheEscapedReasonAndOneDump) {
    TempFolder folder;
    EXPECT_EQ(run_child(folder.path(), "gpu said \"no\" at C:\\x\nthen stopped"), 1);
    const std::string text = read_file(folder / "psx_last_run_report.json");
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    const nlohmann::json report = nlohmann::json::parse(text);
    EXPECT_EQ(report["reason"], "gpu said \"no\" at C:\\xthen stopped");
    EXPECT_EQ(report["exit_origin"], "unknown");
    EXPECT_TRUE(report["cpu"].is_null()) << "no CPU state registered";
    EXPECT_EQ(report["ram_peeks"]["jal_target"]["len"], 0);
    ASSERT_EQ(dump_count(folder.path()), 1u);
    const std::string dump = only_dump(folder.path());
    ASSERT_TRUE(nlohmann::json::accept(dump)) << dump;
    const nlohmann::json fields = nlohmann::json::parse(dump);
    EXPECT_EQ(fields["wedge_kind_name"], "fatal");
    EXPECT_EQ(fields["tcp_send_stall_ms"], 0) << "no reply was ever sent";
    EXPECT_EQ(fields["tcp_clients_dropped"], 0);
}

// The trace sections are the debug server's own: the dirty-block log's last entry reaches the dump.
TEST(FatalHalt, TheDumpCarriesTheDebugServersTraceSections) {
    TempFolder folder;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.path().c_str()) != 0) _exit(99);
        freeze_heartbeat_start("psx-runtime");
        g_dirty_ram_block_log = DirtyRamBlockLogEntry{};
        g_dirty_ram_block_log.seq = 7;
        g_dirty_ram_block_log.target = 0x80012340u;
        g_dirty_ram_block_log_seq = 7;
        psx_crash_trace_install_handlers();
        psx_fatal_halt("stopped");
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    ASSERT_EQ(dump_count(folder.path()), 1u);
    const std::string dump = only_dump(folder.path());
    ASSERT_TRUE(nlohmann::json::accept(dump)) << dump;
    const nlohmann::json fields = nlohmann::json::parse(dump);
    ASSERT_EQ(fields["dirty_block"].size(), 1u) << dump;
    EXPECT_EQ(fields["dirty_block"][0]["seq"], 7);
    EXPECT_EQ(fields["dirty_block"][0]["target"], "0x80012340");
    for (const char* key : {"wtrace_all", "wtrace", "frame_history", "sio_pc_trace", "thread_trace",
                            "restore_trace", "fn_entry"}) {
        EXPECT_TRUE(fields[key].is_array()) << key;
    }
    EXPECT_TRUE(fields["main_stack"].is_array());
    EXPECT_EQ(fields["cpu"]["pc"].is_string(), true) << "the tail follows the sections";
}

// The unknown-dispatch trap writes the report through the exception hooks before it stops.
TEST(FatalHalt, TheRuntimesFailFastReportIsTheLastRunReport) {
    TempFolder folder;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.path().c_str()) != 0) _exit(99);
        psx_crash_trace_install_handlers();
        const PsxExceptionHooks* hooks = psx_exception_hooks();
        if (hooks->crash_trace_dump == nullptr) _exit(2);
        hooks->crash_trace_dump("fail_fast_unknown_dispatch");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no report writer in the hooks";
    const std::string text = read_file(folder / "psx_last_run_report.json");
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    EXPECT_EQ(nlohmann::json::parse(text)["reason"], "fail_fast_unknown_dispatch");
}

TEST(FatalHalt, EmptyAndMissingReasons) {
    TempFolder empty;
    EXPECT_EQ(run_child(empty.path(), ""), 1);
    EXPECT_EQ(nlohmann::json::parse(read_file(empty / "psx_last_run_report.json"))["reason"], "(unknown)");
    TempFolder missing;
    EXPECT_EQ(run_child(missing.path(), nullptr), 1);
    EXPECT_EQ(nlohmann::json::parse(read_file(missing / "psx_last_run_report.json"))["reason"], "(fatal)");
}

// A folder in the way of the report (a read-only working folder does not stop root): the failed
// write is said on standard error.
TEST(FatalHalt, AReportThatCannotBeWrittenIsSaidOnStandardError) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "psx_last_run_report.json");
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(err[0]);
        if (dup2(err[1], STDERR_FILENO) < 0 || chdir(folder.path().c_str()) != 0) _exit(99);
        psx_crash_trace_install_handlers();
        psx_fatal_halt("stopped");
    }
    close(err[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(text.find("psxzorv: the last-run report psx_last_run_report.json could not be written: Is a directory\n"),
              std::string::npos)
        << text;
}

// The X connection cut from outside reaches Xlib as a write to a closed socket: that write fails
// with EPIPE (and Xlib's connection-lost handler ends the run in order) instead of a SIGPIPE.
TEST(FatalHalt, AWriteToAClosedPipeFailsInsteadOfEndingTheProcess) {
    const pid_t pid = fork();
    if (pid == 0) {
        int ends[2];
        if (pipe(ends) != 0) _exit(99);
        close(ends[0]);
        psx_crash_trace_install_handlers();
        const ssize_t n = write(ends[1], "x", 1);
        _exit(n < 0 && errno == EPIPE ? 0 : 98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

}  // namespace fatal_halt_test
