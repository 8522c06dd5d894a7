// JogCon force feedback: motor commands to effect levels, the per-vblank play and stop through a
// recording backend, and opening on devices without haptics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/input/pads/jogcon_haptics.h"
#include "tests/devices/virtual_pad.h"

namespace jogcon_haptics_test {

namespace {

TEST(JogconFfb, CommandsToEffectLevels) {
    struct Case {
        int command, force;
        bool invert;
        int constant, spring;
    };
    const Case cases[] = {
        {1, 15, false, 32767, 0},  {1, 15, true, -32767, 0}, {2, 15, false, -32767, 0}, {2, 15, true, 32767, 0},
        {3, 8, false, 0, 17475},   {15, 1, true, 0, 2184},   {0, 15, false, 0, 0},      {1, 0, false, 0, 0},
        {9, 0, false, 0, 0},       {0x11, 0xF1, false, 2184, 0},  // only the low nibbles count
    };
    for (const Case& c : cases) {
        const PsxJogconFfb f = jogcon_ffb_command(uint8_t(c.command), uint8_t(c.force), c.invert);
        EXPECT_EQ(f.constant, c.constant) << c.command << "/" << c.force << (c.invert ? " inverted" : "");
        EXPECT_EQ(f.spring, c.spring) << c.command << "/" << c.force;
    }
}

struct Recorder {
    std::vector<std::string> calls;
};

void record_play(void* user, const PsxJogconFfb* f, uint32_t ms) {
    static_cast<Recorder*>(user)->calls.push_back("play " + std::to_string(f->constant) + " " +
                                                  std::to_string(f->spring) + " " + std::to_string(ms));
}

void record_stop(void* user) { static_cast<Recorder*>(user)->calls.push_back("stop"); }

TEST(JogconFfb, FramesPlayEveryFrameAndStopOnceWhenTheCommandEnds) {
    Recorder rec;
    const JogconHapticBackend backend{&rec, record_play, record_stop};
    JogconFfbState state;
    jogcon_ffb_frame(&state, backend, true, 0, 0, false);   // nothing active: no stop
    jogcon_ffb_frame(&state, backend, true, 1, 15, false);
    jogcon_ffb_frame(&state, backend, true, 1, 15, false);
    jogcon_ffb_frame(&state, backend, true, 3, 0, false);   // strength 0 stops
    jogcon_ffb_frame(&state, backend, true, 3, 0, false);
    jogcon_ffb_frame(&state, backend, true, 4, 15, false);
    jogcon_ffb_frame(&state, backend, false, 4, 15, false);  // no longer a JogCon: stops
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"play 32767 0 120", "play 32767 0 120", "stop",
                                                   "play 0 32767 120", "stop"}));
    EXPECT_FALSE(state.active);
}

TEST(JogconHaptic, OpeningWithoutAHapticDeviceLeavesTheStateClosed) {
    EXPECT_EQ(psx_jogcon_haptic_open(nullptr, nullptr), 0);
    JogconHaptic state;
    state.constant_effect = 5;
    EXPECT_EQ(psx_jogcon_haptic_open(&state, nullptr), 0);
    EXPECT_EQ(state.constant_effect, -1);

    testsupport::GamepadSubsystem sdl;
    ASSERT_TRUE(sdl.ok());
    testsupport::VirtualPad wheel("G29 Driving Force Racing Wheel");
    ASSERT_TRUE(wheel.ok());
    SDL_Gamepad* pad = SDL_OpenGamepad(wheel.instance());
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(psx_jogcon_haptic_open(&state, SDL_GetGamepadJoystick(pad)), 0) << "a virtual wheel has no haptics";
    EXPECT_EQ(state.device, nullptr);
    EXPECT_EQ(state.spring_effect, -1);
    // Playing and stopping a closed device does nothing.
    const JogconHapticBackend backend = psx_jogcon_haptic_backend(&state);
    const PsxJogconFfb f{1000, 0};
    backend.play(backend.user, &f, 120);
    backend.stop(backend.user);
    psx_jogcon_haptic_close(&state);
    psx_jogcon_haptic_close(nullptr);
    SDL_CloseGamepad(pad);
}

}  // namespace

}  // namespace jogcon_haptics_test
