// Per-vblank sampling into the serial port: the local gamepad's word on port 1 through plug,
// unplug and seat adoption, override words, the port-2 override, the PSX_HOLD_PADS hold and the
// GunCon pointer mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/pads/pad_sampling.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "support/scratch_dir.h"
#include "tests/devices/virtual_pad.h"

namespace pad_sampling_test {

namespace {

class PadSampling : public testsupport::PadInputTest {
protected:
    // One vblank as the frame loop runs it.
    void frame(int override_word = -1, int port2_word = -1) {
        sample_pad_into_sio(override_word);
        apply_input_override_port(port2_word);
        env_pad_hold_apply();
    }
    uint16_t port1() { return sio_get_pad_buttons_slot(0); }
    std::vector<int> sticks() {
        uint8_t s[4] = {};
        sio_get_pad_sticks(0, s);
        return {s[0], s[1], s[2], s[3]};
    }

};

TEST_F(PadSampling, GamepadDrivesThePadWordFromPlugToUnplug) {
    set_player_device("gamepad", PAD_MODE_ANALOG);
    refresh_player_devices();
    frame();
    EXPECT_EQ(port1(), 0xFFFF) << "nothing plugged";
    testsupport::VirtualPad pad("Sampled Pad");
    ASSERT_TRUE(pad.ok());
    refresh_player_devices();
    pad.button(0, true);   // cross
    pad.button(6, true);   // start
    pad.axis(0, -32768);   // left stick full left
    frame();
    // The pad switches modes by itself and starts digital: the stick presses Left.
    EXPECT_EQ(port1(), 0xBF77);
    EXPECT_EQ(sticks(), (std::vector<int>{0x80, 0x80, 0x80, 0x80}));
    pad.button(0, false);
    frame();
    EXPECT_EQ(port1(), 0xFF77);

    pad.unplug();
    refresh_player_devices();
    frame();
    EXPECT_EQ(port1(), 0xFFFF) << "an unplugged pad leaves every button released";
}

TEST_F(PadSampling, DigitalModeStickPressesTheDpad) {
    InputHostHooks hooks{};
    hooks.pad_mode_locked = [] { return 1; };
    input_set_host_hooks(&hooks);
    testsupport::VirtualPad pad("Digital Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_DIGITAL);
    refresh_player_devices();
    EXPECT_EQ(sio_get_pad_analog(0), 0);
    pad.axis(1, 32767);  // left stick down
    frame();
    EXPECT_EQ(port1(), 0xFFBF);
    EXPECT_EQ(sticks(), (std::vector<int>{0x80, 0x80, 0x80, 0x80}));
}

TEST_F(PadSampling, AnalogModeCarriesTheSticksAndTheAnalogType) {
    InputHostHooks hooks{};
    hooks.pad_mode_locked = [] { return 1; };
    input_set_host_hooks(&hooks);
    testsupport::VirtualPad pad("Analog Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_ANALOG);
    refresh_player_devices();
    pad.axis(0, -32768);
    pad.axis(3, 32767);
    frame();
    EXPECT_EQ(port1(), 0xFFFF);
    EXPECT_EQ(sticks(), (std::vector<int>{0x00, 0x80, 0x80, 0xFF}));
    EXPECT_EQ(sio_get_pad_analog(0), 1);
}

TEST_F(PadSampling, AdoptedSeatDrivesThePadAndGivesItBack) {
    set_player_device("keyboard", PAD_MODE_ANALOG);
    refresh_player_devices();
    {
        testsupport::VirtualPad pad("Seat Pad");
        ASSERT_TRUE(pad.ok());
        refresh_player_devices();
        ASSERT_TRUE(input_players()[0].seat_adopted);
        pad.button(3, true);  // north: triangle
        frame();
        EXPECT_EQ(port1(), 0xEFFF);
    }
    refresh_player_devices();
    frame();
    EXPECT_EQ(input_players()[0].device, PLAYER_DEVICE_KEYBOARD);
    EXPECT_EQ(port1(), 0xFFFF);
}

TEST_F(PadSampling, OverrideWordOwnsPort1) {
    testsupport::VirtualPad pad("Overridden Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_ANALOG);
    refresh_player_devices();
    pad.button(0, true);
    struct Case {
        int mode;
        int word;
        std::vector<int> sticks;
    };
    const Case cases[] = {
        {PAD_MODE_ANALOG, 0xFFAF, {0x80, 0xFF, 0x80, 0x80}},  // Up and Down: Down wins
        {PAD_MODE_ANALOG, 0xFF5F, {0xFF, 0x80, 0x80, 0x80}},  // Left and Right: Right wins
        {PAD_MODE_ANALOG, 0xFF7F, {0x00, 0x80, 0x80, 0x80}},
        {PAD_MODE_DIGITAL, 0xFFAF, {0x80, 0x80, 0x80, 0x80}},
    };
    for (const Case& c : cases) {
        input_players()[0].pad_mode = c.mode;
        frame(c.word);
        EXPECT_EQ(port1(), c.word);
        EXPECT_EQ(sticks(), c.sticks) << std::hex << c.word;
    }
}

TEST_F(PadSampling, HoldPressesItsWordsEveryFrameApartFromThePort2Override) {
    testsupport::ScopedEnv hold("PSX_HOLD_PADS", "fff7,ffef");
    set_player_device("keyboard", PAD_MODE_DIGITAL);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 4; ++i) {
        frame(-1, i == 1 ? 0x0000 : -1);
        EXPECT_EQ(port1(), 0xFFF7) << "frame " << i;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psxzorv: PSX_HOLD_PADS 2 port(s)\n");
}

TEST_F(PadSampling, HoldValues) {
    struct Case {
        const char* value;
        uint16_t port1;
        const char* message;
    };
    const Case cases[] = {
        {"fff7", 0xFFF7, "psxzorv: PSX_HOLD_PADS 1 port(s)\n"},
        {"zz", 0xFFFF, ""},
        {"", 0xFFFF, ""},
        {"1fffe,ffff", 0xFFFE, "psxzorv: PSX_HOLD_PADS 2 port(s)\n"},  // the low 16 bits
    };
    for (const Case& c : cases) {
        host_input_reset();
        sio_init();
        testsupport::ScopedEnv hold("PSX_HOLD_PADS", c.value);
        testing::internal::CaptureStdout();
        env_pad_hold_apply();
        env_pad_hold_apply();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.value;
        EXPECT_EQ(port1(), c.port1) << c.value;
    }
}

TEST_F(PadSampling, Port2OverrideLeavesPort1ToTheSampler) {
    testsupport::VirtualPad pad("Port One Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_ANALOG);
    refresh_player_devices();
    pad.button(0, true);
    for (int i = 0; i < 3; ++i) {
        frame(-1, 0xFFEF);
        EXPECT_EQ(port1(), 0xBFFF) << "frame " << i;
    }
    frame();
    EXPECT_EQ(port1(), 0xBFFF);
}

TEST_F(PadSampling, HeadlessReleasesBothPortsWithoutAnOverride) {
    sio_set_pad_state_slot(0, 0x1234);
    sample_headless_pad_into_sio(-1);
    EXPECT_EQ(port1(), 0xFFFF);
    sample_headless_pad_into_sio(0xFFF7);
    EXPECT_EQ(port1(), 0xFFF7);
    InputHostHooks hooks{};
    hooks.selfcheck_mash_override = [] { return 0xBFFF; };
    input_set_host_hooks(&hooks);
    sample_headless_pad_into_sio(-1);
    EXPECT_EQ(port1(), 0xBFFF) << "the self-check's mash word";
}

TEST_F(PadSampling, ReplayOwnsPort1BeforeEverything) {
    InputHostHooks hooks{};
    hooks.replay_owns_p1 = [] { return 1; };
    hooks.replay_p1_pad = [](uint16_t* buttons, uint8_t sticks[4]) {
        *buttons = 0x7FFF;
        sticks[0] = 0x11;
        sticks[1] = 0x22;
        sticks[2] = 0x33;
        sticks[3] = 0x44;
    };
    input_set_host_hooks(&hooks);
    testsupport::ScopedEnv hold("PSX_HOLD_PADS", "fff7");
    frame(0xFFEF);
    EXPECT_EQ(port1(), 0x7FFF);
    EXPECT_EQ(sticks(), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
}

TEST(GunconPointer, MapsIntoTheDisplayRanges) {
    struct Case {
        double u, v;
        uint32_t x1, x2, y1, y2;
        int pal;
        int x, y;
    };
    const Case cases[] = {
        {0.0, 0.0, 0, 0, 0, 0, 0, 78, 16},           // default NTSC ranges
        {1.0, 1.0, 0, 0, 0, 0, 0, 460, 255},         // the right and bottom edges still map
        {0.0, 0.0, 0, 0, 0, 0, 1, 83, 20},           // default PAL ranges
        {1.0, 1.0, 0, 0, 0, 0, 1, 468, 307},
        {0.5, 0.5, 500, 2000, 30, 270, 0, 175, 143}, // bottom clamped to line 256
        {0.5, 0.5, 500, 2000, 100, 100, 0, 175, 136},  // y2 <= y1: 240 lines from 16
        {0.5, 0.5, 500, 2000, 300, 400, 0, 175, 136},  // entirely below the limit: default
        {1.0001, 0.5, 0, 0, 0, 0, 0, 1, 10},
        {0.5, -0.1, 0, 0, 0, 0, 0, 1, 10},
        {NAN, 0.5, 0, 0, 0, 0, 0, 1, 10},
    };
    for (const Case& c : cases) {
        uint16_t x = 0, y = 0;
        guncon_map_pointer(c.u, c.v, c.x1, c.x2, c.y1, c.y2, c.pal, &x, &y);
        EXPECT_EQ(x, c.x) << c.u << "," << c.v << " pal " << c.pal << " y " << c.y1 << ".." << c.y2;
        EXPECT_EQ(y, c.y) << c.u << "," << c.v << " pal " << c.pal << " y " << c.y1 << ".." << c.y2;
    }
}

}  // namespace

namespace {

int s_direct_index = -1;

TEST_F(PadSampling, GamepadShortcutBindings) {
    testsupport::VirtualPad pad("Shortcut Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_ANALOG);
    refresh_player_devices();
    ASSERT_NE(input_players()[0].gamepad, nullptr);
    InputHostHooks hooks{};
    hooks.direct_shortcut = [](int index) { return index == s_direct_index ? 1 : 0; };
    input_set_host_hooks(&hooks);
    struct Case {
        const char* what;
        std::vector<int> buttons;  // held SDL buttons
        int axis0;                 // left X
        int index, binding, direct, fires;
    };
    const Case cases[] = {
        {"unbound", {0, 4}, 0, 0, 0, -1, 0},
        {"1000 is unbound", {0, 4}, 0, 0, 1000, -1, 0},
        {"button with Back", {0, 4}, 0, 0, 1, -1, 1},
        {"button without Back", {0}, 0, 0, 1, -1, 0},
        {"button 27 never fires", {0, 4}, 0, 0, 27, -1, 0},
        {"axis + with Back", {4}, 20000, 0, 101, -1, 1},
        {"axis - needs the other side", {4}, 20000, 0, 100, -1, 0},
        {"axis below 16000", {4}, 15000, 0, 101, -1, 0},
        {"axis 112 never fires", {4}, 20000, 0, 112, -1, 0},
        {"chord of two", {0, 1}, 0, 2, 1000 + 3, -1, 1},
        {"chord missing a button", {0}, 0, 2, 1000 + 3, -1, 0},
        {"single chord needs Back", {0}, 0, 2, 1001, -1, 0},
        {"single chord with Back", {0, 4}, 0, 2, 1001, -1, 1},
        {"single chord direct", {0}, 0, 2, 1001, 2, 1},
        {"direct for another shortcut", {0}, 0, 2, 1001, 1, 0},
        {"chord bit above 25", {0}, 0, 2, 1000 + (1 << 26) + 1, 2, 0},
    };
    for (const Case& c : cases) {
        for (int b = 0; b < 15; ++b) pad.button(b, false);
        for (int b : c.buttons) pad.button(b, true);
        pad.axis(0, c.axis0);
        s_direct_index = c.direct;
        EXPECT_EQ(hotkey_shortcut_down(c.index, c.binding), c.fires) << c.what;
    }
}

}  // namespace

}  // namespace pad_sampling_test
