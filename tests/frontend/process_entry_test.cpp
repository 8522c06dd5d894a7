// Process entry: help handling and the identity lines, run against the built executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/startup/command_line.h"
#include "startup_fixture.h"

namespace process_entry_test {

TEST(HelpScan, FindsHelpButNotOptionValues) {
    struct Case {
        std::vector<const char*> args;
        int expected;
    } cases[] = {
        {{"psxzorv"}, 0},
        {{"psxzorv", "-h"}, 1},
        {{"psxzorv", "--help"}, 1},
        {{"psxzorv", "--disc", "-h"}, 0},
        {{"psxzorv", "--set", "--help"}, 0},
        {{"psxzorv", "--set", "a.b=1", "--help"}, 1},
        {{"psxzorv", "--headless", "-h"}, 1},
        {{"psxzorv", "-help"}, 0},
        {{"psxzorv", "--HELP"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(psx_help_requested(static_cast<int>(argv.size()), argv.data()), c.expected)
            << c.args.back();
    }
}

TEST_F(StartupRun, HelpPrintsUsageWithProgramNameAndExitsZero) {
    RunResult r = run_host({"--help"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    r.output = r.out;
    EXPECT_EQ(r.output.rfind("Usage: psxzorv [options] [bios-path]\n", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("  -h, --help                print this help and exit\n"), std::string::npos);
    // The query only forces the launcher; the line says so rather than promising an answer.
    EXPECT_NE(r.output.find("  --netplay-query <request> show the launcher; the request is not used\n"),
              std::string::npos);
    // Netplay is not offered as something this build does.
    EXPECT_NE(r.output.find("Netplay (this build has no netplay library: a netplay start is refused):\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("enable delay-sync LAN play"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("main() entered"), std::string::npos) << "help is answered before anything else";
    size_t lines = 0;
    for (char ch : r.output) lines += ch == '\n';
    EXPECT_EQ(lines, 46u);
    EXPECT_FALSE(std::filesystem::exists(install / "psx_last_run_report.json")) << "no handler is installed yet";
}

TEST_F(StartupRun, PrintsIdentityLinesFirst) {
    RunResult r = run_host({"--headless"});
    r.output = r.err;
    EXPECT_EQ(r.output.rfind("psxzorv: main() entered\npsxzorv: execution=ENHANCED identity=", 0), 0u)
        << r.output;
    const size_t at = r.output.find("identity=") + 9;
    const std::string identity = r.output.substr(at, r.output.find('\n', at) - at);
    ASSERT_EQ(identity.size(), 64u);
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace process_entry_test
