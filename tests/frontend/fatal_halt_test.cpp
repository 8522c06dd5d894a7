// The fatal halt without a debug server, in a child process: status 1, one report with the fatal
// reason escaped and one freeze dump.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frontend/startup/crash_trace.h"
#include "program_runner.h"
#include "runtime/fatal.h"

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
    EXPECT_EQ(dump_count(folder.path()), 1u);
}

TEST(FatalHalt, EmptyAndMissingReasons) {
    TempFolder empty;
    EXPECT_EQ(run_child(empty.path(), ""), 1);
    EXPECT_EQ(nlohmann::json::parse(read_file(empty / "psx_last_run_report.json"))["reason"], "(unknown)");
    TempFolder missing;
    EXPECT_EQ(run_child(missing.path(), nullptr), 1);
    EXPECT_EQ(nlohmann::json::parse(read_file(missing / "psx_last_run_report.json"))["reason"], "(fatal)");
}

}  // namespace
