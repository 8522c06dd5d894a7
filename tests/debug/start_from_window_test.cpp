// Start-from through the product: a headless run of the demo disc records a replay from power-on
// and saves two slots through the debug port; the launcher window (under its own Xvfb, driven by
// its automation script) then lists them with thumbnails. Choosing a save state starts the run from
// it, choosing the replay plays it back.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "support/child_process.h"
#include "support/debug_run.h"
#include "support/demo_length.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace start_from_window_test {

namespace {

namespace fs = std::filesystem;

// Screen places in the 1,500 x 900 window, where the START FROM list stands beside the column.
constexpr const char* kSize = "size:1500x900;wait:20;";
constexpr const char* kFirstState = "click:1178,321;wait:5;";
constexpr const char* kReplay = "click:1178,514;wait:5;";
constexpr const char* kPlay = "click:1369,838;wait:30";
constexpr const char* kRecordReplay = "click:300,839;wait:5;";
// The thumbnail box of the first save-state row.
constexpr int kThumbX0 = 1120, kThumbY0 = 300, kThumbX1 = 1170, kThumbY1 = 340;

// Pixels of clearly coloured content (not the grey-blue of the placeholder) inside the box.
int coloured_pixels(const std::string& png, int x0, int y0, int x1, int y1) {
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (p == nullptr) return -1;
    int count = 0;
    for (int y = y0; y < y1 && y < h; ++y) {
        for (int x = x0; x < x1 && x < w; ++x) {
            const unsigned char* c = &p[(static_cast<size_t>(y) * w + x) * 3];
            const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
            count += hi - lo > 80 ? 1 : 0;
        }
    }
    stbi_image_free(p);
    return count;
}

std::string ocr(const std::string& png) {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");  // its thread pool only spins on a shared machine
    return testsupport::run_child({"tesseract", png, "-"}).out;
}

class StartFromWindow : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(install_.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        disc_ = std::string(PSXZORV_DEMO_DIR) + "/demo.cue";
    }
    // The launcher on the demo disc, driven by `script`; PLAY's run ends with the demo, or after the
    // demo's cap when it hangs.
    RunResult launcher(const std::string& script) {
        fs::remove(install_.path() / "launcher-window.ini");  // every run opens at the same size
        const auto exit_after = std::chrono::milliseconds(testsupport::kDemoRunCap).count();
        return run_program(PSXZORV_PROGRAM, install_.path(), install_.path(), {"--launcher", "--disc", disc_},
                           {{"DISPLAY", x_.display()},
                            {"SDL_VIDEODRIVER", "x11"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"ZUZ_FORCE_USABLE_BOUNDS", "1600x1000"},
                            {"PSX_EXIT_AFTER_MS", std::to_string(exit_after)},
                            {"ZUZ_SCRIPT", script}});
    }

    // The game on the demo disc without the launcher, in a window on the software renderer, with the
    // debug server on `port`; `more_env` adds variables.
    ProgramRun windowed_game(int port, const std::map<std::string, std::string>& more_env = {}) {
        std::map<std::string, std::string> env = {{"DISPLAY", x_.display()},
                                                  {"SDL_VIDEODRIVER", "x11"},
                                                  {"SDL_AUDIODRIVER", "dummy"},
                                                  {"PSX_DEBUG_SERVER", "1"}};
        env.insert(more_env.begin(), more_env.end());
        return ProgramRun(PSXZORV_PROGRAM, install_.path(), install_.path(),
                          {"--no-launcher", "--renderer", "software", "--disc", disc_, "--debug-port", std::to_string(port)},
                          env);
    }

    // The next launcher's START FROM list shows a replay.
    void expect_a_replay_listed() {
        const std::string list = (install_.path() / "list.png").string();
        const RunResult listed = launcher(std::string(kSize) + "shot:" + list + ";quit");
        ASSERT_EQ(listed.exit_status, 0) << listed.out << listed.err;
        const std::string seen = ocr(list);
        EXPECT_NE(seen.find("Replays"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("No replay yet"), std::string::npos) << seen;
    }

    testsupport::XServer x_{"1600x1000x24"};  // room for the wide layout
    TempFolder install_;
    std::string disc_;
};

TEST_F(StartFromWindow, SavedSlotsAndARecordedReplayStartTheGame) {
    ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
    // The run that makes them: recording from power-on, two slots saved while the demo waits.
    std::map<int, std::string> saved_pc;
    std::string recorded;
    {
        const int port = free_loopback_port();
        // In a window, paced to the console's frame rate: a headless run is not paced, and the
        // demo's two-second wait would be over before the saves are asked for.
        ProgramRun run = windowed_game(port, {{"PSX_REPLAY_RECORD_BOOT", "1"}});
        // Past the greeting, with the scene on screen for the thumbnails (the demo then waits two seconds).
        ASSERT_NO_FATAL_FAILURE(testsupport::wait_for_demo_scene(run, port));
        for (int slot : {0, 1}) {
            const std::string reply =
                debug_exchange(port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":" + std::to_string(slot) + "}\n");
            EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
            ASSERT_TRUE(run.wait_for_error("savestate: SAVED slot " + std::to_string(slot) + " @ pc="));
        }
        const RunResult& r = run.finish();
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        const std::regex saved("savestate: SAVED slot ([01]) @ pc=(0x[0-9A-F]{8})");
        for (std::sregex_iterator it(r.err.begin(), r.err.end(), saved), end; it != end; ++it) {
            saved_pc[std::stoi((*it)[1])] = (*it)[2];
        }
        for (const auto& entry : fs::directory_iterator(install_.path() / "replays")) recorded = entry.path().string();
    }
    ASSERT_EQ(saved_pc.size(), 2u);
    ASSERT_FALSE(recorded.empty());

    // The list: both slots with their thumbnails and the replay; the first save state starts the run.
    const std::string list = (install_.path() / "list.png").string();
    const RunResult from_state = launcher(std::string(kSize) + "shot:" + list + ";" + kFirstState + kPlay);
    ASSERT_EQ(from_state.exit_status, 0) << from_state.out << from_state.err;
    const std::string seen = ocr(list);
    for (const char* text : {"START FROM", "Power on", "Save states", "Slot 2", "Replays"}) {
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
    }
    EXPECT_GT(coloured_pixels(list, kThumbX0, kThumbY0, kThumbX1, kThumbY1), 100) << "the save state's thumbnail";
    const std::smatch staged = [&] {
        std::smatch m;
        std::regex_search(from_state.out, m, std::regex("PSX_LOAD_SLOT=([01]) staged"));
        return m;
    }();
    ASSERT_FALSE(staged.empty()) << from_state.out;
    const int slot = std::stoi(staged[1]);
    // The run's first frame is the state's: it resumes where the save was taken, past the greeting.
    EXPECT_NE(from_state.err.find("savestate: LOADED slot " + std::to_string(slot) + " -> resuming pc=" +
                                  saved_pc[slot]),
              std::string::npos)
        << from_state.err;
    EXPECT_EQ(from_state.err.find("tty: demo: hello from the demo disc"), std::string::npos) << from_state.err;
    EXPECT_EQ(from_state.out.find("replay_playing"), std::string::npos);

    // The replay plays back from power-on.
    const RunResult from_replay = launcher(std::string(kSize) + kReplay + kPlay);
    ASSERT_EQ(from_replay.exit_status, 0) << from_replay.out << from_replay.err;
    EXPECT_NE(from_replay.out.find("replay_playing: path=" + recorded + " frames="), std::string::npos)
        << from_replay.out;
    EXPECT_NE(from_replay.out.find("power_on=1"), std::string::npos) << from_replay.out;
    EXPECT_EQ(from_replay.out.find("PSX_LOAD_SLOT="), std::string::npos) << from_replay.out;
}

// "Record replay" ticked on the dashboard records that launch from power-on into the replays
// folder, and the next launcher lists the replay under START FROM.
TEST_F(StartFromWindow, RecordReplayTickedRecordsTheLaunchAndTheNextLauncherListsIt) {
    ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
    const RunResult recorded = launcher(std::string(kSize) + kRecordReplay + kPlay);
    ASSERT_EQ(recorded.exit_status, 0) << recorded.out << recorded.err;
    EXPECT_NE(recorded.out.find("replay_recording: path=" + (install_.path() / "replays").string()), std::string::npos)
        << recorded.out;
    std::vector<std::string> files;
    if (fs::is_directory(install_.path() / "replays")) {
        for (const auto& entry : fs::directory_iterator(install_.path() / "replays")) files.push_back(entry.path().string());
    }
    ASSERT_EQ(files.size(), 1u) << recorded.out;
    EXPECT_NE(recorded.out.find("replay_recorded: path=" + files[0] + " frames="), std::string::npos) << recorded.out;

    expect_a_replay_listed();
    // The tick is for that launch only: the next PLAY records nothing.
    const RunResult again = launcher(std::string(kSize) + kPlay);
    ASSERT_EQ(again.exit_status, 0) << again.out << again.err;
    EXPECT_EQ(again.out.find("replay_recording:"), std::string::npos) << again.out;
}

// The replay hotkey twice saves slot 1: the message and the file's number agree, and the launcher
// lists the replay.
TEST_F(StartFromWindow, AReplaySavedWithTheHotkeyIsListedUnderTheNumberItWasSavedAs) {
    ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
    const int port = free_loopback_port();
    ProgramRun run = windowed_game(port);
    ASSERT_TRUE(run.wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(run.wait_for_error("tty: demo: texture 512 bytes"));
    const auto key = [&](const char* name) {
        EXPECT_NE(debug_exchange(port, std::string("{\"cmd\":\"host_key\",\"name\":\"") + name + "\"}\n").find(
                      "\"ok\":true"),
                  std::string::npos);
    };
    key("F12");
    ASSERT_TRUE(run.wait_for_output("replay_recording: path="));
    key("F12");
    ASSERT_TRUE(run.wait_for_output("replay_osd: Replay saved: slot 1"));
    const RunResult& r = run.finish();
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install_.path() / "openbios")) {
        const std::string name = entry.path().filename().string();
        if (name.find(".psxrpl") != std::string::npos) names.push_back(name);
    }
    ASSERT_EQ(names.size(), 1u) << r.out;
    EXPECT_NE(names[0].find("_slot01.psxrpl"), std::string::npos) << names[0];

    expect_a_replay_listed();
}

}  // namespace

}  // namespace start_from_window_test
