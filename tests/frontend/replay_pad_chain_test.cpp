// Player 1's pad-extension chain in the frame loop's input step while replays record and play: a
// mod's pad transform and controller source run once per frame in every replay state, and a
// recording made through the input step plays back the same port-1 words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/input/host_input_reset.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "devices/input/pads/pad_sampling.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/memcard.h"
#include "devices/sio/sio.h"
#include "devices/virtual_pad.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/game_run/state_services/replay_run.h"
#include "state/savestates/disc_digest.h"
#include "state/replays/replay_host.h"
#include "state/replays/replay_identity.h"
#include "state/replays/replay_session.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"
#include "state/state_fixture.h"
#include "support/scratch_dir.h"

namespace replay_pad_chain_test {

namespace {

// The mod: a controller source handing out `word` and a transform that keeps the proposal.
struct Mod {
    uint16_t word = 0xFFFF;
    int source_calls = 0;
    int transform_calls = 0;
};
Mod s_mod;

int source(DEZEvuControllerState* state) {
    ++s_mod.source_calls;
    *state = DEZEvuControllerState{28, s_mod.word, 128, 128, 128, 128, 0};
    return 1;
}

int transform(const DEZEvuPadFrame*, DEZEvuPadOutput*) {
    ++s_mod.transform_calls;
    return 0;
}

// A word that changes every few frames, never idle for long.
uint16_t scripted(int f) { return f % 5 < 3 ? uint16_t(0xFFFF & ~(1u << (4 + f % 12))) : 0xFFFF; }

class ReplayPadChain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        statetest::boot_machine();
        savestate_slots_reset_for_test();
        savestate_requests_reset_for_test();
        savestate_configure(dir_.path().c_str(), 0x1234u, 0x0A1B2C3Du, "scph1001", 0);
        disc_ = (dir_.path() / "game.iso").string();
        std::ofstream(disc_, std::ios::binary) << std::string(4096, 'D');
        // As a run's start sets it up: the disc digest read afresh, no cancelled digest left over.
        disc_digest_cache_set_path(nullptr);
        disc_digest_cache_cancel(0);
        {
            std::lock_guard<std::mutex> lock(replay_identity_mutex());
            replay_identity_set_product("SLUS-00001", disc_.c_str(), "scph1001");
        }
        savestate_set_resume_for_test([](uint32_t) {});
        cpu_.pc = 0x80012000u;
        start_run();
    }
    void TearDown() override {
        replay_session_shutdown();
        replay_session_set_verdict_path(nullptr);
        replay_host_reset_for_test();
        savestate_set_resume_for_test(nullptr);
        savestate_slots_reset_for_test();
        memcard_reset_all();
        host_input_reset();
        frame_input_reset();
        input_set_host_hooks(nullptr);
        frame_loop_set_services(nullptr);
        frame_loop_reset();
        {
            std::lock_guard<std::mutex> lock(replay_identity_mutex());
            replay_identity_set_product("", "", "");
        }
        s_mod = Mod{};
    }

    // A game run's input path: the replay step and the windowed sampler, player 1 on the keyboard
    // with the mod's source and transform installed.
    void start_run() {
        frame_loop_reset();
        host_input_reset();
        frame_input_reset();
        replay_session_shutdown();
        replay_host_reset_for_test();
        replay_run_start(StartupState{}, "", &cpu_);
        services_ = FrameLoopServices{};
        replay_fill_services(&services_);
        services_.sample_pad = sample_pad_into_sio;
        frame_loop_set_services(&services_);
        hooks_ = InputHostHooks{};
        replay_fill_host_hooks(&hooks_);
        input_set_host_hooks(&hooks_);
        set_player_device("keyboard", PAD_MODE_DIGITAL);
        refresh_player_devices();
        sio_connect_pad(0);
        s_mod = Mod{};
        ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
        const DEZEvuPadTransform r{24, 0x1, 0, 0, transform};
        ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
    }
    // One vblank's input step; the transform's calls during it.
    int vblank(uint16_t word) {
        s_mod.word = word;
        const int before = s_mod.transform_calls;
        frame_input_step(-1, -1);
        return s_mod.transform_calls - before;
    }
    static uint16_t port1() { return sio_get_pad_buttons_slot(0); }
    // Runs a vblank and checks the chain ran once; `what` names the replay state.
    void once(const char* what, uint16_t word = 0xFFFF) {
        const int source_before = s_mod.source_calls;
        EXPECT_EQ(vblank(word), 1) << what;
        EXPECT_EQ(s_mod.source_calls - source_before, 1) << what;
    }
    // Records an anchored replay into `path` through the input step: the words port 1 carried.
    std::vector<uint16_t> record(const std::string& path, int frames) {
        std::vector<uint16_t> words;
        once("none");
        EXPECT_EQ(port1(), 0xFFFF);
        EXPECT_EQ(replay_session_record_to(path.c_str()), 1);
        EXPECT_EQ(replay_session_state(), 1);
        once("recording requested, anchor pending", 0xFFEF);
        EXPECT_EQ(port1(), 0xFFEF) << "the host still drives port 1";
        EXPECT_EQ(replay_session_state(), 1);
        savestate_poll(&cpu_, cpu_.pc);
        for (int f = 0; f < frames; ++f) {
            once(f == 0 ? "the anchor boundary" : "recording", scripted(f));
            EXPECT_EQ(replay_session_state(), 2);
            EXPECT_EQ(port1(), scripted(f)) << "frame " << f;
            words.push_back(port1());
        }
        EXPECT_EQ(replay_session_toggle_record(), 1);
        once("the recording stops", 0xFFBF);
        EXPECT_EQ(replay_session_state(), 0);
        EXPECT_EQ(port1(), 0xFFBF);
        once("the first frame after the recording", 0xFF7F);
        EXPECT_EQ(port1(), 0xFF7F);
        once("none again");
        EXPECT_TRUE(std::filesystem::exists(path));
        return words;
    }

    testsupport::GamepadSubsystem sdl_;
    testsupport::ScratchDir dir_{"replay-pad-chain"};
    std::string disc_;
    CPUState cpu_{};
    FrameLoopServices services_{};
    InputHostHooks hooks_{};
};

TEST_F(ReplayPadChain, TheChainRunsOncePerFrameInEveryReplayStateAndPlaybackMatchesTheRecording) {
    const std::string path = (dir_.path() / "chain.psxrpl").string();
    constexpr int kFrames = 40;
    const std::vector<uint16_t> recorded = record(path, kFrames);

    start_run();
    ASSERT_EQ(replay_session_play_file(path.c_str()), 1);
    ASSERT_EQ(replay_session_state(), 3);
    once("playback requested, anchor load pending");
    EXPECT_EQ(replay_session_state(), 3);
    savestate_poll(&cpu_, cpu_.pc);
    std::vector<uint16_t> played;
    for (int f = 0; f < kFrames; ++f) {
        once(f == 0 ? "the anchor is loaded" : "playing");
        ASSERT_EQ(replay_session_state(), 4) << "frame " << f;
        played.push_back(port1());
    }
    EXPECT_EQ(played, recorded);
    once("the playback ends");
    EXPECT_EQ(replay_session_state(), 0);
    once("the first frame after the playback", 0xFFDF);
    EXPECT_EQ(port1(), 0xFFDF);
}

// The player takes over a playback: the frame that ends it and the next run the chain once and
// hand port 1 back to the host's pad.
TEST_F(ReplayPadChain, TakingOverAPlaybackRunsTheChainOnce) {
    const std::string path = (dir_.path() / "over.psxrpl").string();
    record(path, 10);
    start_run();
    ASSERT_EQ(replay_session_play_file(path.c_str()), 1);
    savestate_poll(&cpu_, cpu_.pc);
    for (int f = 0; f < 3; ++f) once("playing");
    ASSERT_EQ(replay_session_state(), 4);
    once("the player presses a button", 0xBFFF);
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_EQ(port1(), 0xBFFF);
    once("the next frame", 0xBFFF);
    EXPECT_EQ(port1(), 0xBFFF);
}

// Outside an input step every sample runs the chain: the low-latency resample before the present
// takes fresh host input.
TEST_F(ReplayPadChain, ASampleOutsideTheInputStepRunsTheChainAgain) {
    once("none", 0xFFEF);
    s_mod.word = 0xFFDF;
    sample_pad_into_sio(-1);
    EXPECT_EQ(s_mod.transform_calls, 2);
    EXPECT_EQ(port1(), 0xFFEF) << "the source is asked once per frame";
    once("the next frame", 0xFFDF);
    EXPECT_EQ(port1(), 0xFFDF);
}

}  // namespace

}  // namespace replay_pad_chain_test
