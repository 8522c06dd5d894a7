// The product's netplay options in a program without a netplay library: every kind of bad or
// incomplete configuration ends before any guest instruction with its refusal, status 1 and a
// last-run report that names it, and no network socket is ever made.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "frontend/program_runner.h"

namespace netplay_start_product_test {

namespace {

struct StartCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* settings;  // settings.toml, or empty
    const char* log_line;  // on standard error
    const char* kind;
    const char* title;
    const char* message;
    const char* out_line;  // on standard output, or null
};

const std::string kDemo = std::string(PSXZORV_DEMO_DIR) + "/demo.iso";

const StartCase kCases[] = {
    {"NoNetplayLibrary",
     {"--disc", kDemo, "--netplay", "--net-peer", "peer.example:9"},
     {},
     "",
     "psxzorv: netplay start failed (-1) \u2014 This build has no netplay: it was built without the netplay library. "
     "(slot=0 bind=0.0.0.0:7777 peer=peer.example:9)\n",
     "netplay_start",
     "Match could not start",
     "This build has no netplay: it was built without the netplay library.",
     // The match's mod commit ran before the refusal: no lobby and no content negotiation, so only
     // the player's own view features could stay.
     "psxzorv: mods cleared for netplay (vanilla session)\n"},
    {"EmptyBind",
     {"--disc", kDemo, "--net-bind", ""},
     {{"PSX_NET_SESSION_ID", "42"}, {"PSX_NET_PEER", "peer.example:9"}},
     "",
     "psxzorv: netplay refused \u2014 empty bind (bind='' peer='peer.example:9' session=42)\n",
     "netplay_address",
     "Match could not start",
     "No address to listen on was given for this match, so it cannot start.",
     nullptr},
    {"NoDisc",
     {},
     {{"PSX_NETPLAY", "1"}},
     "",
     "psxzorv: netplay refused \u2014 no verified disc TOC fingerprint (mount the supported .cue dump)\n",
     "netplay_disc",
     "Disc not valid for online play",
     "Online play needs a verified disc image and none is selected, so the match cannot start. Select the disc image "
     "this build needs: its .cue file, or a .chd.",
     nullptr},
    {"MouseSeat",
     {"--disc", kDemo, "--net-slot", "0", "--renderer", "software"},
     {},
     "[controller]\np1_device = \"mouse\"\n",
     "psxzorv: netplay refused \u2014 Netplay needs a pad or the keyboard: port 1 is set to a PS1 Mouse. Change the "
     "controller for that port and start again.\n",
     "netplay_seat",
     "Match could not start",
     "Netplay needs a pad or the keyboard: port 1 is set to a PS1 Mouse. Change the controller for that port and "
     "start again.",
     nullptr},
};

// Whether strace can trace a child here (a container may refuse ptrace).
bool strace_traces() {
    static const bool traces = std::system("strace -f -qq -e trace=socket -o /dev/null true >/dev/null 2>&1") == 0;
    return traces;
}

// Runs the product, through strace when it can trace, which writes every socket the process tree
// makes into `trace`.
RunResult run_traced(const TempFolder& install, const StartCase& c, const std::filesystem::path& trace) {
    const std::filesystem::path real = install.path() / "psxzorv-real";
    std::filesystem::create_symlink(PSXZORV_PROGRAM, real);
    const std::filesystem::path wrapper = install.path() / "traced.sh";
    write_file(wrapper, strace_traces() ? "#!/bin/sh\nexec strace -f -qq -e trace=socket -o '" + trace.string() + "' '" +
                                              real.string() + "' \"$@\"\n"
                                        : "#!/bin/sh\nexec '" + real.string() + "' \"$@\"\n");
    chmod(wrapper.c_str(), 0755);
    std::map<std::string, std::string> env = c.env;
    env["PSX_NO_LAUNCHER"] = "1";
    env["SDL_VIDEODRIVER"] = "dummy";
    env["SDL_AUDIODRIVER"] = "dummy";
    std::vector<std::string> args = c.args;
    // A headless run has no host devices; the seat case opens its window on SDL's dummy driver.
    if (c.settings[0] == '\0') args.push_back("--headless");
    ProgramRun run(wrapper.string(), install.path(), install.path(), args, env);
    return run.finish();
}

class NetplayStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(NetplayStart, RefusesWithItsKindAndMakesNoSocket) {
    const StartCase& c = GetParam();
    ASSERT_EQ(std::system("command -v strace >/dev/null 2>&1"), 0) << "strace is needed (scripts/install-deps.sh)";
    TempFolder install;
    write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    if (c.settings[0] != '\0') write_file(install.path() / "settings.toml", c.settings);
    const std::filesystem::path trace = install.path() / "sockets.txt";
    const RunResult r = run_traced(install, c, trace);
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.log_line), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("psxzorv: start refused (") + c.kind + ")\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("executing from PC="), std::string::npos) << "no guest instruction runs";
    if (c.out_line != nullptr) { EXPECT_NE(r.out.find(c.out_line), std::string::npos) << r.out; }

    const std::string text = read_file(install.path() / "psx_last_run_report.json");
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;  // valid JSON, and so valid UTF-8
    const nlohmann::json report = nlohmann::json::parse(text);
    EXPECT_EQ(report["exit_origin"], "start_refused");
    ASSERT_TRUE(report["start_refused"].is_object()) << report.dump(2);
    EXPECT_EQ(report["start_refused"]["kind"], c.kind);
    EXPECT_EQ(report["start_refused"]["title"], c.title);
    EXPECT_EQ(report["start_refused"]["message"], c.message);
    EXPECT_TRUE(report["launcher_status"].is_null());

    if (!strace_traces()) GTEST_SKIP() << "the socket check needs strace, which cannot trace here";
    const std::string sockets = read_file(trace);
    EXPECT_EQ(sockets.find("AF_INET"), std::string::npos) << sockets;  // AF_INET and AF_INET6
}

INSTANTIATE_TEST_SUITE_P(Configurations, NetplayStart, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace netplay_start_product_test
