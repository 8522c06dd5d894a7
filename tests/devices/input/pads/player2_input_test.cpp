// Player 2's host device on SDL virtual gamepads: its device names, its own gamepad (never player
// 1's) driving port 2's digital pad through the frame's sampling, and port 2 left to an override.
#include <gtest/gtest.h>

#include "devices/input/host_input_reset.h"
#include "devices/input/pads/pad_sampling.h"
#include "devices/input/pads/player2_input.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "tests/devices/virtual_pad.h"

namespace player2_input_test {

namespace {

class Player2Input : public testsupport::PadInputTest {
protected:
    PlayerInput& p2() { return input_players()[1]; }
};

TEST_F(Player2Input, DeviceNames) {
    const struct {
        const char* name;
        int device;
    } cases[] = {{"keyboard", PLAYER_DEVICE_KEYBOARD}, {"none", PLAYER_DEVICE_NONE}, {nullptr, PLAYER_DEVICE_NONE},
                 {"gamepad", PLAYER_DEVICE_GAMEPAD},   {"03000000abcd", PLAYER_DEVICE_GAMEPAD},
                 // A mouse or GunCon seat is player 1's alone.
                 {"mouse", PLAYER_DEVICE_NONE},        {"guncon", PLAYER_DEVICE_NONE}};
    for (const auto& c : cases) {
        set_player2_device(c.name);
        EXPECT_EQ(p2().device, c.device) << (c.name ? c.name : "null");
        EXPECT_EQ(p2().pad_mode, PAD_MODE_DIGITAL);
    }
}

TEST_F(Player2Input, ItsOwnGamepadDrivesPort2) {
    testsupport::VirtualPad first("Pad One");
    testsupport::VirtualPad second("Pad Two");
    ASSERT_TRUE(first.ok() && second.ok());
    set_player_device("gamepad", PAD_MODE_DIGITAL);
    open_player();
    ASSERT_NE(input_players()[0].gamepad, nullptr);
    set_player2_device("gamepad");
    refresh_player2_device();
    ASSERT_NE(p2().gamepad, nullptr);
    EXPECT_NE(p2().instance, input_players()[0].instance) << "player 1's gamepad is never taken";
    EXPECT_EQ(sio_get_pad_connected(1), 1);
    const bool second_is_p2 = p2().instance == int(second.instance());
    testsupport::VirtualPad& mine = second_is_p2 ? second : first;
    testsupport::VirtualPad& theirs = second_is_p2 ? first : second;
    mine.button(0, true);  // cross
    theirs.button(3, true);  // triangle on player 1's pad
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xBFFF);
    // An override of port 1 owns the frame: player 2 is not sampled.
    mine.button(0, false);
    sample_pad_into_sio(0xFFFF);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xBFFF);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFF);
}

TEST_F(Player2Input, WithoutAFreeGamepadPort2StaysReleased) {
    testsupport::VirtualPad only("Only Pad");
    ASSERT_TRUE(only.ok());
    set_player_device("gamepad", PAD_MODE_DIGITAL);
    open_player();
    set_player2_device("gamepad");
    refresh_player2_device();
    EXPECT_EQ(p2().gamepad, nullptr);
    only.button(0, true);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFF);
}

TEST_F(Player2Input, NoDeviceLeavesPort2Alone) {
    set_player2_device("none");
    refresh_player2_device();
    EXPECT_EQ(sio_get_pad_connected(1), 0);
    sio_set_pad_state_slot(1, 0x1234);
    sample_pad_into_sio(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0x1234);
}

}  // namespace

}  // namespace player2_input_test
