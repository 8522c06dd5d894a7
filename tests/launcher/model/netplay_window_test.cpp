// The product's launcher window under Xvfb reached its netplay view through the automation key: this
// program has no netplay library, so online play shows as unavailable.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace netplay_window_test {

namespace {

// The screenshot's text as tesseract reads it, wrapped lines as one text.
std::string read_shot(const std::string& shot) {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");  // tesseract's thread pool only spins here
    std::string seen;
    for (const char c : testsupport::run_child({"tesseract", shot, "-"}).out) {
        if (c == '\n' || c == ' ') {
            if (!seen.empty() && seen.back() != ' ') seen += ' ';
        } else {
            seen += c;
        }
    }
    return seen;
}

TEST(NetplayWindow, OnlinePlayIsUnavailable) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string shot = (install.path() / "netplay.png").string();
    const std::string lobby = (install.path() / "lobby.png").string();
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                    {"--launcher", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.cue"},
                                    {{"DISPLAY", x.display()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"SDL_AUDIODRIVER", "dummy"},
                                     {"ZUZ_SCRIPT", "wait:10;view:netplay_mode;wait:5;shot:" + shot +
                                                        ";view:lobby;wait:5;shot:" + lobby}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = read_shot(shot);
    for (const char* text : {"NETPLAY", "LAN / Direct IP", "Online Netplay", "Online play is not available in this"}) {
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
    }
    // Without a netplay callbacks record the Lobby view keeps its header and draws no room.
    const std::string room = read_shot(lobby);
    EXPECT_NE(room.find("LOBBY"), std::string::npos) << room;
    for (const char* text : {"PLAYERS", "seated", "CHAT", "Leaving lobby"}) {
        EXPECT_EQ(room.find(text), std::string::npos) << text << "\n" << room;
    }
}

}  // namespace

}  // namespace netplay_window_test
