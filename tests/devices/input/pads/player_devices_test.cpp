// Player devices on SDL virtual gamepads: choosing, opening and closing player 1's gamepad, a
// keyboard seat adopting a plugged gamepad and giving it back, wheels, and the profile the serial
// port receives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/input/host_input_reset.h"
#include "devices/input/input_config.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "tests/devices/virtual_pad.h"

namespace player_devices_test {

namespace {

class PlayerDevices : public testing::Test {
protected:
    void SetUp() override {
        host_input_reset();
        sio_init();
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
    }
    void TearDown() override {
        host_input_reset();  // closes player 1's gamepad while SDL still runs
    }
    PlayerInput& p1() { return input_players()[0]; }

    testsupport::GamepadSubsystem sdl_;
};

TEST_F(PlayerDevices, DeviceNames) {
    struct Case {
        const char* name;
        int device;
        const char* guid;
    };
    const Case cases[] = {
        {"  Keyboard ", PLAYER_DEVICE_KEYBOARD, ""},
        {"", PLAYER_DEVICE_NONE, ""},
        {nullptr, PLAYER_DEVICE_NONE, ""},
        {"NONE", PLAYER_DEVICE_NONE, ""},
        {"mouse", PLAYER_DEVICE_MOUSE, ""},
        {"GunCon", PLAYER_DEVICE_GUNCON, ""},
        {"auto", PLAYER_DEVICE_GAMEPAD, ""},
        {"Controller", PLAYER_DEVICE_GAMEPAD, ""},
        {" 03000000abcd ", PLAYER_DEVICE_GAMEPAD, "03000000abcd"},
        {"0123456789012345678901234567890123456789XYZ", PLAYER_DEVICE_GAMEPAD,
         "012345678901234567890123456789012345678"},
    };
    for (const Case& c : cases) {
        p1().seat_adopted = true;
        set_player_device(c.name, 2);
        EXPECT_EQ(p1().device, c.device) << (c.name ? c.name : "null");
        EXPECT_STREQ(p1().guid, c.guid) << (c.name ? c.name : "null");
        EXPECT_EQ(p1().pad_mode, 2);
        EXPECT_FALSE(p1().seat_adopted);
    }
}

TEST_F(PlayerDevices, WheelNames) {
    struct Case {
        const char* name;
        int wheel;
    };
    const Case cases[] = {
        {"G29 Driving Force Racing Wheel", 1}, {"Thrustmaster T300RS", 1}, {"FANATEC CSL", 1},
        {"Xbox 360 Controller", 0},            {"", 0},                   {nullptr, 0},
        {"MOZA R5", 1},                        {"Logitech G920", 1},      {"PS4 Controller", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_controller_name_is_wheel(c.name), c.wheel) << (c.name ? c.name : "null");
    }
}

TEST_F(PlayerDevices, GamepadPlayerOpensThePluggedPadAndClosesItWhenUnplugged) {
    set_player_device("gamepad", PAD_MODE_ANALOG);
    refresh_player_devices();
    EXPECT_EQ(p1().gamepad, nullptr);
    testsupport::VirtualPad pad("Test Pad");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    refresh_player_devices();
    ASSERT_NE(p1().gamepad, nullptr);
    EXPECT_EQ(p1().instance, int(pad.instance()));
    EXPECT_EQ(p1().last_instance, int(pad.instance()));
    EXPECT_EQ(std::strlen(p1().guid), 32u);
    EXPECT_EQ(sio_get_pad_connected(0), 1);
    EXPECT_EQ(sio_get_pad_config_capable(0), 1);

    pad.unplug();
    refresh_player_devices();
    EXPECT_EQ(p1().gamepad, nullptr);
    EXPECT_EQ(p1().instance, -1);
    EXPECT_EQ(p1().device, PLAYER_DEVICE_GAMEPAD) << "a gamepad player waits for a pad";
}

TEST_F(PlayerDevices, KeyboardSeatAdoptsAPluggedPadAndRevertsWhenItGoes) {
    set_player_device("keyboard", PAD_MODE_ANALOG);
    refresh_player_devices();
    EXPECT_EQ(p1().device, PLAYER_DEVICE_KEYBOARD) << "nothing to adopt";
    EXPECT_FALSE(p1().seat_adopted);
    {
        testsupport::VirtualPad pad("Adopted Pad");
        ASSERT_TRUE(pad.ok());
        refresh_player_devices();
        EXPECT_EQ(p1().device, PLAYER_DEVICE_GAMEPAD);
        EXPECT_TRUE(p1().seat_adopted);
        EXPECT_EQ(p1().instance, int(pad.instance()));
    }
    refresh_player_devices();
    EXPECT_EQ(p1().device, PLAYER_DEVICE_KEYBOARD);
    EXPECT_FALSE(p1().seat_adopted);
    EXPECT_STREQ(p1().guid, "");
    EXPECT_EQ(p1().gamepad, nullptr);
}

TEST_F(PlayerDevices, NetplayKeepsTheKeyboardSeat) {
    InputHostHooks hooks{};
    hooks.netplay_active = [] { return 1; };
    input_set_host_hooks(&hooks);
    testsupport::VirtualPad pad("Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("keyboard", PAD_MODE_ANALOG);
    refresh_player_devices();
    EXPECT_EQ(p1().device, PLAYER_DEVICE_KEYBOARD);
    EXPECT_EQ(p1().gamepad, nullptr);
}

TEST_F(PlayerDevices, ChoicePrefersLastInstanceThenGuidThenNonSteamPads) {
    testsupport::VirtualPad steam("Steam Controller", 0x28DE, 0x1102);
    testsupport::VirtualPad first("First Pad", 0x045E, 0x028E);
    testsupport::VirtualPad second("Second Pad", 0x054C, 0x05C4);
    ASSERT_TRUE(steam.ok() && first.ok() && second.ok());

    set_player_device("gamepad", PAD_MODE_ANALOG);
    open_player();
    EXPECT_EQ(p1().instance, int(first.instance())) << "a Steam hardware controller comes last";
    const std::string first_guid = p1().guid;
    close_player();

    set_player_device("gamepad", PAD_MODE_ANALOG);  // the GUID of the pad opened last is forgotten
    p1().last_instance = int(second.instance());
    open_player();
    EXPECT_EQ(p1().instance, int(second.instance()));
    const std::string second_guid = p1().guid;
    close_player();

    set_player_device(first_guid.c_str(), PAD_MODE_ANALOG);
    p1().last_instance = int(second.instance());
    open_player();
    EXPECT_EQ(p1().instance, int(first.instance())) << "the last instance counts only with the wanted GUID";
    close_player();

    first.unplug();
    second.unplug();
    set_player_device("gamepad", PAD_MODE_ANALOG);
    p1().last_instance = -1;
    open_player();
    EXPECT_EQ(p1().instance, int(steam.instance())) << "the Steam controller when nothing else is there";
    EXPECT_NE(second_guid, first_guid);
}

TEST_F(PlayerDevices, WheelBecomesAJogconPad) {
    testsupport::VirtualPad wheel("G29 Driving Force Racing Wheel", 0x046D, 0xC24F);
    ASSERT_TRUE(wheel.ok());
    set_player_device("gamepad", PAD_MODE_DIGITAL);
    refresh_player_devices();
    ASSERT_NE(p1().gamepad, nullptr);
    EXPECT_TRUE(p1().is_wheel);
    EXPECT_EQ(live_pad_mode(0), 0);
    EXPECT_EQ(sio_get_pad_analog(0), 2) << "pad type 2, the JogCon";
    EXPECT_EQ(sio_get_pad_config_capable(0), 1);
    close_player();
    EXPECT_FALSE(p1().is_wheel);
}

TEST_F(PlayerDevices, ProfileOfEachDeviceKind) {
    struct Case {
        const char* device;
        int pad_mode;
        int port_device;
        int connected;
        int type;
    };
    // A locked pad mode keeps the pad from switching by itself, so the type follows the mode.
    InputHostHooks hooks{};
    hooks.pad_mode_locked = [] { return 1; };
    input_set_host_hooks(&hooks);
    const Case cases[] = {
        {"keyboard", PAD_MODE_ANALOG, 0, 1, 1},
        {"keyboard", PAD_MODE_DIGITAL, 0, 1, 0},
        {"keyboard", PAD_MODE_NEGCON, 0, 1, 3},
        {"mouse", PAD_MODE_DIGITAL, 1, 1, 0},
        {"guncon", PAD_MODE_DIGITAL, 3, 1, 0},
        {"none", PAD_MODE_DIGITAL, 0, 0, 0},
    };
    for (const Case& c : cases) {
        sio_init();
        set_player_device(c.device, c.pad_mode);
        refresh_player_devices();
        EXPECT_EQ(sio_get_port_device(0), c.port_device) << c.device << c.pad_mode;
        EXPECT_EQ(sio_get_pad_connected(0), c.connected) << c.device << c.pad_mode;
        EXPECT_EQ(sio_get_pad_analog(0), c.type) << c.device << c.pad_mode;
    }
}

TEST_F(PlayerDevices, LivePadModeOnlyWithoutAnythingThatFixesTheMode) {
    set_player_device("keyboard", PAD_MODE_ANALOG);
    EXPECT_EQ(live_pad_mode(0), 1);
    EXPECT_EQ(assert_sio_pad_profile(0, 0), PAD_MODE_DIGITAL) << "a live pad starts digital";
    set_player_device("guncon", PAD_MODE_ANALOG);
    EXPECT_EQ(live_pad_mode(0), 0);
    set_player_device("keyboard", PAD_MODE_NEGCON);
    EXPECT_EQ(live_pad_mode(0), 0);
    set_player_device("keyboard", PAD_MODE_ANALOG);
    using Probe = int (*)(void);
    const Probe on = [] { return 1; };
    const Probe playing = [] { return 4; };
    Probe InputHostHooks::*const flags[] = {
        &InputHostHooks::pad_mode_locked,       &InputHostHooks::netplay_active,
        &InputHostHooks::selfcheck_input_locked, &InputHostHooks::input_from_environment,
        &InputHostHooks::input_route_recording, &InputHostHooks::start_consumer_enabled,
    };
    for (auto flag : flags) {
        InputHostHooks hooks{};
        hooks.*flag = on;
        input_set_host_hooks(&hooks);
        EXPECT_EQ(live_pad_mode(0), 0);
    }
    InputHostHooks hooks{};
    hooks.replay_state = playing;
    input_set_host_hooks(&hooks);
    EXPECT_EQ(live_pad_mode(0), 0);
    input_set_host_hooks(nullptr);
    const DEZEvuPadTransform transform{24, 0x3, 1, 0, [](const DEZEvuPadFrame*, DEZEvuPadOutput*) { return 0; }};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &transform), 1);
    EXPECT_EQ(live_pad_mode(0), 0);
    ASSERT_EQ(psx_mod_set_pad_transform(0, nullptr), 1);
    EXPECT_EQ(live_pad_mode(0), 1);
    const auto supply = [](DEZEvuControllerState*) { return 0; };
    ASSERT_EQ(psx_mod_set_controller_source(0, supply), 1);
    EXPECT_EQ(live_pad_mode(0), 0);
}

}  // namespace

}  // namespace player_devices_test
