// Host input as SDL's queue carries it: keys and gamepad buttons the debug server pushes reach the
// pads' readers as the window system's do, and a real press still counts beside them.
#include <gtest/gtest.h>

#include <vector>

#include "devices/input/debug_input_push.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/host_input_state.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/pads/any_controller.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "support/scratch_dir.h"
#include "tests/devices/sio/sio_fixture.h"
#include "tests/devices/virtual_pad.h"

namespace host_input_state_test {

namespace {

constexpr uint16_t kNothing = 0xFFFF;
constexpr uint16_t kCross = 0xBFFF;
constexpr uint16_t kCircle = 0xDFFF;

class HostInputState : public testing::Test {
protected:
    void SetUp() override {
        host_input_reset();
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        ASSERT_TRUE(pad_.ok()) << SDL_GetError();
        host_input_state_start();
    }
    void TearDown() override {
        if (gamepad_ != nullptr) SDL_CloseGamepad(gamepad_);
        host_input_reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Player 1 plays on the virtual pad with the built-in mapping.
    SDL_Gamepad* player_one_pad() {
        testsupport::load_builtin_default_map();
        gamepad_ = SDL_OpenGamepad(pad_.instance());
        input_players()[0].instance = pad_.instance();
        input_players()[0].gamepad = gamepad_;
        return gamepad_;
    }

    testsupport::GamepadSubsystem sdl_;
    testsupport::VirtualPad pad_{"Pushed Pad"};
    SDL_Gamepad* gamepad_ = nullptr;
};

TEST_F(HostInputState, APushedKeyDrivesTheKeyboardPadUntilItsRelease) {
    EXPECT_EQ(pad_from_keyboard(1), kNothing);
    ASSERT_EQ(psx_debug_push_host_key("X", 1, 0), 1);
    EXPECT_NE(host_keyboard_state()[SDL_SCANCODE_X], 0);
    EXPECT_EQ(pad_from_keyboard(1), kCross) << "X is cross's default key";
    EXPECT_EQ(pad_from_keyboard(2), kCross) << "every keyboard player's default";
    ASSERT_EQ(psx_debug_push_host_key("X", 0, 0), 1);
    EXPECT_EQ(pad_from_keyboard(1), kNothing);

    host_input_state_reset();
    ASSERT_EQ(psx_debug_push_host_key("X", 1, 0), 1);
    EXPECT_EQ(pad_from_keyboard(1), kNothing) << "without the watch the queue's keys reach no pad";
}

// The pads and host menus read the keys once a turn (a frame, a menu round): a press and release
// queued within one turn reads as held for the whole next turn, and a second tap follows after a
// turn up; a key held across turns is not delayed or stretched.
TEST_F(HostInputState, KeyTapsWithinOneTurnEachReadAsHeldForATurn) {
    const auto tap = [] {
        ASSERT_EQ(psx_debug_push_host_key("X", 1, 0), 1);
        ASSERT_EQ(psx_debug_push_host_key("X", 0, 0), 1);
    };
    const auto turns = [](int count) {
        std::vector<uint16_t> words;
        for (int i = 0; i < count; ++i) {
            host_keyboard_next_turn();
            words.push_back(pad_from_keyboard(1));
            EXPECT_EQ(pad_from_keyboard(1), words.back()) << "every reader of a turn reads the same";
        }
        return words;
    };
    tap();
    EXPECT_EQ(turns(2), (std::vector<uint16_t>{kCross, kNothing}));
    tap();
    tap();
    tap();
    EXPECT_EQ(turns(7), (std::vector<uint16_t>{kCross, kNothing, kCross, kNothing, kCross, kNothing, kNothing}));

    ASSERT_EQ(psx_debug_push_host_key("X", 1, 0), 1);
    EXPECT_EQ(pad_from_keyboard(1), kCross) << "a press reads as held at once";
    EXPECT_EQ(turns(3), (std::vector<uint16_t>{kCross, kCross, kCross}));
    ASSERT_EQ(psx_debug_push_host_key("X", 0, 0), 1);
    EXPECT_EQ(pad_from_keyboard(1), kNothing) << "the release of a key held for turns reads at once";
    EXPECT_EQ(turns(2), (std::vector<uint16_t>{kNothing, kNothing}));
}

// A game frame samples the keys into port 1's pad as the frame loop does; a game reads the pad
// through the serial port only on some frames (the demo's cube every second one). Every tap
// queued between two frames reaches one of the game's reads, and two taps reach it as two presses
// with a release between them, whichever frame the game reads on; a game that reads no pad gets no
// key held for longer than the wait.
struct ReadingCase {
    const char* name;
    int read_every;  // the game reads on frames where frame % read_every == read_phase
    int read_phase;
    std::vector<int> taps_before_frame;  // taps queued before each frame; frames after run empty
    int presses_seen;                    // press runs in the game's reads
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class GameReads : public HostInputState, public testing::WithParamInterface<ReadingCase> {
protected:
    void SetUp() override {
        HostInputState::SetUp();
        memcard_reset_all();
        sio_init();
        sio_connect_pad(0);
    }
    void TearDown() override {
        memcard_reset_all();
        sio_init();
        HostInputState::TearDown();
    }
    // The game's read of port 1: the buttons word the pad answers.
    static uint16_t game_read() {
        const auto bytes = siotest::SioTest::transfer_for_child({0x01, 0x42, 0x00, 0x00, 0x00});
        return uint16_t(bytes[3].rx | bytes[4].rx << 8);
    }
};

TEST_P(GameReads, EveryTapBetweenTwoFramesReachesARead) {
    const ReadingCase c = GetParam();
    std::vector<uint16_t> reads;
    for (int frame = 0; frame < 40; ++frame) {
        const int taps = frame < int(c.taps_before_frame.size()) ? c.taps_before_frame[size_t(frame)] : 0;
        for (int t = 0; t < taps; ++t) {
            ASSERT_EQ(psx_debug_push_host_key("X", 1, 0), 1);
            ASSERT_EQ(psx_debug_push_host_key("X", 0, 0), 1);
        }
        host_keyboard_next_frame();
        sio_set_pad_state(pad_from_keyboard(1));
        if (frame % c.read_every == c.read_phase) reads.push_back(game_read());
    }
    int runs = 0;
    for (size_t i = 0; i < reads.size(); ++i) {
        if (reads[i] == kCross && (i == 0 || reads[i - 1] != kCross)) ++runs;
        EXPECT_TRUE(reads[i] == kCross || reads[i] == kNothing) << i;
    }
    EXPECT_EQ(runs, c.presses_seen);
    EXPECT_EQ(reads.back(), kNothing) << "the last tap is let go";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GameReads,
    testing::Values(ReadingCase{"EveryFrameOneTap", 1, 0, {0, 1}, 1},
                    ReadingCase{"EverySecondFrameTapOnAnUnreadFrame", 2, 0, {0, 1}, 1},
                    ReadingCase{"EverySecondFrameTapOnAReadFrame", 2, 1, {0, 1}, 1},
                    ReadingCase{"EveryThirdFrameTap", 3, 0, {0, 1}, 1},
                    ReadingCase{"EverySecondFrameTwoTapsInOneFrame", 2, 0, {0, 2}, 2},
                    ReadingCase{"EverySecondFrameTapsOnTwoFramesInARow", 2, 0, {0, 1, 1}, 2},
                    ReadingCase{"EveryThirdFrameThreeTaps", 3, 2, {1, 1, 0, 1}, 3}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST_F(HostInputState, AGameThatReadsNoPadGetsATapForAtMostEightFrames) {
    ASSERT_EQ(psx_debug_push_host_key("X", 1, 0), 1);
    ASSERT_EQ(psx_debug_push_host_key("X", 0, 0), 1);
    std::vector<uint16_t> words;
    for (int frame = 0; frame < 10; ++frame) {
        host_keyboard_next_frame();
        words.push_back(pad_from_keyboard(1));
    }
    const std::vector<uint16_t> expected = {kCross, kCross, kCross, kCross, kCross,
                                            kCross, kCross, kCross, kNothing, kNothing};
    EXPECT_EQ(words, expected);
}

TEST_F(HostInputState, APushedButtonDrivesPlayerOnesGamepadBesideRealPresses) {
    SDL_Gamepad* gamepad = player_one_pad();
    ASSERT_NE(gamepad, nullptr) << SDL_GetError();
    const PsxButtonMapping& map = gamepad_default_map();
    EXPECT_EQ(controller_pad_buttons(map, gamepad, true, 3277, 0), kNothing);
    ASSERT_EQ(psx_debug_push_host_button("a", 1), 1);
    EXPECT_TRUE(host_gamepad_button(gamepad, SDL_GAMEPAD_BUTTON_SOUTH));
    EXPECT_EQ(controller_pad_buttons(map, gamepad, true, 3277, 0), kCross);
    pad_.button(1, true);  // east, circle, pressed on the pad itself
    EXPECT_EQ(controller_pad_buttons(map, gamepad, true, 3277, 0), kCross & kCircle);
    ASSERT_EQ(psx_debug_push_host_button("a", 0), 1);
    pad_.button(1, false);
    EXPECT_EQ(controller_pad_buttons(map, gamepad, true, 3277, 0), kNothing);
    EXPECT_FALSE(host_gamepad_button(nullptr, SDL_GAMEPAD_BUTTON_SOUTH));
}

TEST_F(HostInputState, ModsReadTheLocalPlayersSticks) {
    uint8_t sticks[4] = {1, 2, 3, 4};
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, sticks), 0) << "no device";
    EXPECT_EQ(sticks[1], 0x80) << "centred first";
    input_players()[0].device = PLAYER_DEVICE_KEYBOARD;
    ASSERT_EQ(psx_debug_push_host_key("Up", 1, 0), 1);  // the left stick's up key
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, sticks), 1);
    EXPECT_EQ(sticks[0], 0x80);
    EXPECT_EQ(sticks[1], 0x00);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(1, sticks), 0) << "only the local player";
    EXPECT_EQ(sticks[1], 0x80);

    const InputHostHooks saved = input_host_hooks();
    InputHostHooks netplay = saved;
    netplay.netplay_active = [] { return 1; };
    input_set_host_hooks(&netplay);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, sticks), 0);
    input_set_host_hooks(&saved);

    // Developer input without a device: the stick keys, then the last deflected gamepad's stick.
    input_players()[0].device = PLAYER_DEVICE_NONE;
    testsupport::ScopedEnv dev("PSX_DEV_INPUT", " Yes ");
    dev_any_input_reset();
    pad_.axis(2, 32767);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, sticks), 1);
    EXPECT_EQ(sticks[1], 0x00);
    EXPECT_EQ(sticks[2], 0xFF);
    dev_any_input_reset();
}

}  // namespace

}  // namespace host_input_state_test
