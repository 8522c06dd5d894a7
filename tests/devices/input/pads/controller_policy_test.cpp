// Controller presentation: installing a mod's policy and mode override, the stick and d-pad
// activity it is told about, mapped d-pad activity, and any-controller input from every gamepad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/input/pads/any_controller.h"
#include "devices/input/pads/controller_policy.h"
#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/pad_capture.h"
#include "devices/input/pads/pad_ext.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "support/scratch_dir.h"
#include "tests/devices/virtual_pad.h"

namespace controller_policy_test {

namespace {

PsxControllerPolicyQuery s_query{};
uint32_t s_answer = 1;

uint32_t policy(const PsxControllerPolicyQuery* q) {
    s_query = *q;
    return s_answer;
}

class ControllerPolicy : public testsupport::PadInputTest {
protected:
    void SetUp() override {
        PadInputTest::SetUp();
        s_query = PsxControllerPolicyQuery{};
        s_answer = 1;
    }
    void TearDown() override {
        PadInputTest::TearDown();
        sio_init();
    }
};

TEST_F(ControllerPolicy, InstallRefusesAllButPlayer0WithAValidModeAndStopsLiveModeSwitching) {
    struct Case {
        uint32_t player;
        bool callback;
        uint32_t mode;
        int result;
        const char* log;
    };
    const Case cases[] = {
        {0, true, 1, 1, ""},
        {0, true, 2, 1, ""},
        {1, true, 1, 0, "psxzorv: mod rejected controller-presentation policy (player 1, initial mode 1)\n"},
        {0, false, 1, 0, "psxzorv: mod rejected controller-presentation policy (player 0, initial mode 1)\n"},
        {0, true, 3, 0, "psxzorv: mod rejected controller-presentation policy (player 0, initial mode 3)\n"},
    };
    for (const Case& c : cases) {
        controller_policy_reset();
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_controller_presentation_policy(c.player, c.callback ? policy : nullptr, c.mode, 1),
                  c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(controller_policy_installed(0), c.result == 1);
        EXPECT_FALSE(controller_policy_installed(1));
        input_players()[0].device = PLAYER_DEVICE_KEYBOARD;
        EXPECT_EQ(live_pad_mode(0), c.result == 1 ? 0 : 1) << "a policy decides the mode, not the game";
    }
}

TEST_F(ControllerPolicy, PolicyIsToldWhatTheOwnGamepadIsDoing) {
    testsupport::VirtualPad pad("Policy Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_DIGITAL);
    refresh_player_devices();
    ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, policy, 1, 0), 1);
    struct Case {
        const char* name;
        int button;  // SDL button held, -1 none
        int left_x;
        uint32_t answer;
        uint32_t stick, dpad;
        int mode;
    };
    const Case cases[] = {
        {"idle", -1, 0, 2, 0, 0, 2},
        {"d-pad left", 13, 0, 1, 0, 1, 1},
        {"cross is no d-pad", 0, 0, 1, 0, 0, 1},
        {"left stick", -1, 20000, 2, 1, 0, 2},
        {"inside the dead zone", -1, 3000, 2, 0, 0, 2},
        {"invalid answer keeps the mode", -1, 0, 0, 0, 0, 2},
    };
    const uint8_t sticks[4] = {1, 2, 3, 4};
    const PlayerInput& p = input_players()[0];
    for (const Case& c : cases) {
        for (int b = 0; b < 15; ++b) pad.button(b, false);
        if (c.button >= 0) pad.button(c.button, true);
        pad.axis(0, c.left_x);
        s_answer = c.answer;
        testing::internal::CaptureStderr();
        const int mode = controller_policy_resolve_mode(0, 1, PAD_MODE_DIGITAL, PadSources{1, 0, 0}, &p, 0xABCD, sticks);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(mode, c.mode) << c.name;
        EXPECT_EQ(s_query.stick_active, c.stick) << c.name;
        EXPECT_EQ(s_query.dpad_active, c.dpad) << c.name;
        EXPECT_EQ(s_query.requested_mode, 2u) << c.name;
        EXPECT_EQ(s_query.buttons, 0xABCDu) << c.name;
        EXPECT_EQ(s_query.sticks[3], 4u) << c.name;
    }
}

TEST_F(ControllerPolicy, CapturedPadPresentsThePolicyMode) {
    testsupport::VirtualPad pad("Presented Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_DIGITAL);
    refresh_player_devices();
    ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, policy, 1, 0), 1);
    pad.axis(2, 32767);  // right stick full right
    s_answer = 1;
    PsxNetPad out{};
    ASSERT_EQ(capture_pad_slot_view(0, &out, false, false), 1);
    EXPECT_EQ(out.type, 1) << "the policy turned a digital pad analog";
    EXPECT_EQ(out.sticks[2], 0xFF);
    s_answer = 2;
    ASSERT_EQ(capture_pad_slot_view(0, &out, false, false), 1);
    EXPECT_EQ(out.type, 0);
    EXPECT_EQ(out.sticks[2], 0x80);
}

TEST_F(ControllerPolicy, MappedDpadActivityCountsButtonsAndTriggersNotSticks) {
    testsupport::VirtualPad pad("Mapped Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_ANALOG);
    refresh_player_devices();
    PsxButtonMapping& map = gamepad_default_map();
    apply_sources_to_map(map, "left", "dpleft, lefttrigger+");
    apply_sources_to_map(map, "down", "dpdown, lefty+");
    const PlayerInput& p = input_players()[0];
    struct Case {
        const char* name;
        int button, axis, value;
        int active;
    };
    const Case cases[] = {
        {"nothing", -1, -1, 0, 0},
        {"d-pad up", 11, -1, 0, 1},
        {"triangle", 3, -1, 0, 0},
        {"left trigger mapped to left", -1, 4, 20000, 1},
        {"left trigger inside the dead zone", -1, 4, 1000, 0},
        {"left stick mapped to down is ignored", -1, 1, 32767, 0},
    };
    for (const Case& c : cases) {
        for (int b = 0; b < 15; ++b) pad.button(b, false);
        for (int a = 0; a < 6; ++a) pad.axis(a, 0);
        if (c.button >= 0) pad.button(c.button, true);
        if (c.axis >= 0) pad.axis(c.axis, c.value);
        EXPECT_EQ(controller_mapped_dpad_active(&p, p.gamepad, 0), c.active) << c.name;
    }
    EXPECT_EQ(controller_mapped_dpad_active(&p, nullptr, 0), 0);
}

int supply_nothing(DEZEvuControllerState*) { return 0; }

TEST_F(ControllerPolicy, ModSourcePadIsPresentedThroughThePolicy) {
    ASSERT_EQ(psx_mod_set_controller_source(0, supply_nothing), 1);
    input_players()[0].device = PLAYER_DEVICE_KEYBOARD;
    input_players()[0].pad_mode = PAD_MODE_ANALOG;
    const DEZEvuControllerState state{28, 0xFFFE, 0x10, 0x20, 0x30, 0x40, 1};
    struct Case {
        const char* name;
        int connected;
        bool policy;
        uint32_t answer;
        uint32_t config_capable;
        int type, present, port_connected, capable;
        uint8_t stick0;
    };
    const Case cases[] = {
        {"disconnected source", 0, false, 1, 0, 1, 0, 0, 1, 0x10},
        {"analog as the player", 1, false, 1, 0, 1, 1, 1, 1, 0x10},
        {"policy presents digital", 1, true, 2, 1, 0, 1, 1, 1, 0x80},
        {"policy keeps analog, not capable", 1, true, 1, 0, 1, 1, 1, 0, 0x10},
    };
    for (const Case& c : cases) {
        controller_policy_reset();
        sio_init();
        sio_connect_pad(0);
        ASSERT_EQ(psx_mod_set_controller_source_connected(0, c.connected), 1);
        s_answer = c.answer;
        if (c.policy) { ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, policy, 1, c.config_capable), 1); }
        PsxNetPad pad{};
        pad_ext_sampler_ops().source_resolve(nullptr, 0, &state, 0, &pad);
        EXPECT_EQ(pad.buttons, 0xFFFE) << c.name;
        EXPECT_EQ(pad.type, c.type) << c.name;
        EXPECT_EQ(pad.present, c.present) << c.name;
        EXPECT_EQ(pad.sticks[0], c.stick0) << c.name;
        EXPECT_EQ(sio_get_pad_connected(0), c.port_connected) << c.name;
        EXPECT_EQ(sio_get_pad_config_capable(0), c.capable) << c.name;
    }
}

TEST(AnyInput, EnvironmentSwitch) {
    struct Case {
        const char* value;
        int on;
    };
    const Case cases[] = {{"1", 1}, {" TRUE ", 1}, {"Yes", 1}, {"on", 1}, {"0", 0}, {"", 0}, {"onn", 0}};
    for (const Case& c : cases) {
        testsupport::ScopedEnv env("PSX_DEV_INPUT", c.value);
        dev_any_input_reset();
        EXPECT_EQ(dev_any_input_enabled(), c.on) << c.value;
    }
    dev_any_input_reset();
}

TEST_F(ControllerPolicy, AnyControllerDrivesPlayer1WithoutADevice) {
    testsupport::ScopedEnv env("PSX_DEV_INPUT", "on");
    dev_any_input_reset();
    input_players()[0].device = PLAYER_DEVICE_NONE;
    input_players()[0].pad_mode = PAD_MODE_ANALOG;
    sio_connect_pad(0);
    sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);  // the pad switches modes itself: analog now
    PsxNetPad out{};
    EXPECT_EQ(capture_pad_slot_view(1, &out, false, false), 0) << "other slots need a device";
    testsupport::VirtualPad a("Any Pad A");
    testsupport::VirtualPad b("Any Pad B");
    ASSERT_TRUE(a.ok() && b.ok());
    a.button(0, true);      // cross
    b.button(3, true);      // triangle
    b.axis(2, -32768);      // right stick full left
    ASSERT_EQ(capture_pad_slot_view(0, &out, false, false), 1);
    EXPECT_EQ(out.buttons, 0xFFFF & ~0x4000 & ~0x1000);
    EXPECT_EQ(out.sticks[2], 0x00);
    EXPECT_EQ(out.sticks[0], 0x80);
    EXPECT_FALSE(any_controller_stick_active());
    b.axis(0, 32767);
    EXPECT_TRUE(any_controller_stick_active());
    dev_any_input_reset();
}

}  // namespace

}  // namespace controller_policy_test
