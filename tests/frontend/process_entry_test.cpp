// Process entry: help handling and the identity lines, run against the built executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/startup/command_line.h"
#include "support/child_process.h"

namespace {

// Runs the built program with `args`; its standard error is merged into the output.
testsupport::ChildResult run_program(std::vector<std::string> args) {
    args.insert(args.begin(), PSXZORV_PROGRAM);
    return testsupport::run_child(args, true);
}

}  // namespace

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

TEST(ProcessEntry, HelpPrintsUsageWithProgramNameAndExitsZero) {
    testsupport::ChildResult r = run_program({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: psxzorv [options] [bios-path]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  -h, --help                print this help and exit\n"), std::string::npos);
    EXPECT_EQ(r.out.find("main() entered"), std::string::npos) << "help is answered before anything else";
    size_t lines = 0;
    for (char ch : r.out) lines += ch == '\n';
    EXPECT_EQ(lines, 46u);
}

TEST(ProcessEntry, PrintsIdentityLines) {
    testsupport::ChildResult r = run_program({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("psxzorv: main() entered\npsxzorv: execution=ENHANCED identity=", 0), 0u)
        << r.out;
    const size_t at = r.out.find("identity=") + 9;
    const std::string identity = r.out.substr(at, r.out.find('\n', at) - at);
    ASSERT_EQ(identity.size(), 64u);
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos);
}
