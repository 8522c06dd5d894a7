// Pad conversions: the stick dead-zone table, a virtual gamepad's button word through the mapping
// in analog and digital mode, the stick rules, and the savestate input guard.
#include <gtest/gtest.h>

#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/input_config.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/player_devices.h"
#include "tests/devices/virtual_pad.h"

namespace pad_convert_test {

namespace {

TEST(StickConversion, DeadZoneTable) {
    struct Case {
        int x, y, deadzone, anti;
        int bx, by;
    };
    const Case cases[] = {
        {0, -32768, 3277, 0, 0x80, 0x00},
        {3000, 0, 3277, 0, 0x80, 0x80},         // inside the dead zone
        {3277, 0, 3277, 0, 0x80, 0x80},         // on its edge
        {32767, 32767, 3277, 0, 0xDA, 0xDA},    // the length is capped: no corners
        {3278, 0, 3277, 8000, 0x9F, 0x80},      // the anti-deadzone's jump
        {-32768, 0, 0, 0, 0x00, 0x80},
        {16384, 0, 0, 0, 0xC0, 0x80},
        {-16384, 0, 0, 0, 0x40, 0x80},
        {16384, 0, -5, 0, 0xC0, 0x80},          // a negative dead zone counts as 0
        {32767, 0, 32767, 0, 0x80, 0x80},       // a full dead zone keeps the stick centred
        {-32768, -32768, 40000, 0, 0x80, 0x80},
        {0, 0, 0, 8000, 0x80, 0x80},
        {20000, 0, 3277, 40000, 0xFF, 0x80},    // an anti-deadzone above full scale is clamped
        {0, 32767, 3277, 0, 0x80, 0xFF},
    };
    for (const Case& c : cases) {
        uint8_t bx = 0, by = 0;
        psx_stick_to_dualshock(c.x, c.y, c.deadzone, c.anti, &bx, &by);
        EXPECT_EQ(bx, c.bx) << c.x << "," << c.y << " dz " << c.deadzone << " anti " << c.anti;
        EXPECT_EQ(by, c.by) << c.x << "," << c.y << " dz " << c.deadzone << " anti " << c.anti;
    }
}

TEST(StickConversion, SingleAxis) {
    struct Case {
        int value, deadzone, anti, byte;
    };
    const Case cases[] = {
        {32767, 3277, 0, 0xFF}, {-32768, 3277, 0, 0x00}, {3277, 3277, 0, 0x80}, {-3277, 3277, 0, 0x80},
        {3278, 3277, 8000, 0x9F}, {-3278, 3277, 8000, 0x60}, {12345, 32767, 0, 0x80}, {16384, -1, 0, 0xC0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_stick_axis_to_byte(c.value, c.deadzone, c.anti), c.byte) << c.value << " dz " << c.deadzone;
    }
}

class GamepadWord : public testing::Test {
protected:
    void SetUp() override {
        host_input_reset();
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        ASSERT_TRUE(pad_.ok()) << SDL_GetError();
        for (size_t i = 0; i < kPsxButtonMapSlots; ++i) {
            apply_sources_to_map(map_, map_[i].name, gamepad_builtin_source(i));
        }
        gamepad_ = SDL_OpenGamepad(pad_.instance());
        ASSERT_NE(gamepad_, nullptr);
    }
    void TearDown() override {
        SDL_CloseGamepad(gamepad_);
        host_input_reset();
    }

    testsupport::GamepadSubsystem sdl_;
    testsupport::VirtualPad pad_{"Word Pad"};
    PsxButtonMapping map_ = gamepad_default_map();
    SDL_Gamepad* gamepad_ = nullptr;
};

TEST_F(GamepadWord, LeftStickPressesTheDpadOnlyInDigitalMode) {
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, false, 3277, 0), 0xFFFF);
    pad_.axis(1, -32768);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, false, 3277, 0), 0xFFEF);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, true, 3277, 0), 0xFFFF);
    pad_.axis(1, 0);
    pad_.button(11, true);  // d-pad up
    pad_.button(0, true);   // south: cross
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, true, 3277, 0), 0xBFEF);
    EXPECT_EQ(controller_pad_buttons(map_, nullptr, true, 3277, 0), 0xFFFF);
}

TEST_F(GamepadWord, TriggerPressesL2BeyondTheDeadZoneInBothModes) {
    pad_.axis(4, 20000);
    ASSERT_GT(SDL_GetGamepadAxis(gamepad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 3277);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, false, 3277, 0), 0xFEFF);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, true, 3277, 0), 0xFEFF);
    pad_.axis(4, 3000);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, true, 3277, 0), 0xFFFF);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, true, 2000, 0), 0xFEFF) << "the caller's dead zone";
    input_set_default_deadzone(1000);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, true, 0, 0), 0xFEFF) << "0 means the shared default";
}

TEST_F(GamepadWord, IgnoredButtonsSkipButtonSourcesButNotAxes) {
    apply_sources_to_map(map_, "cross", "a, righttrigger");
    pad_.button(0, true);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, true, 3277, 1u << 0), 0xFFFF);
    pad_.axis(5, 30000);
    EXPECT_EQ(controller_pad_buttons(map_, gamepad_, true, 3277, 1u << 0), 0xBDFF) << "cross and R2";
}

TEST_F(GamepadWord, SticksReadAxesOnlyWhenTheSlotsAreExactlyTheAxisHalves) {
    PlayerInput player;
    player.device = PLAYER_DEVICE_GAMEPAD;
    player.gamepad = gamepad_;
    gamepad_default_map() = map_;
    pad_.axis(0, 16384);
    pad_.axis(3, -32768);
    uint8_t sticks[4];
    pad_sticks_for(player, 1, 0, sticks);
    EXPECT_EQ(sticks[0], 0xB8);
    EXPECT_EQ(sticks[1], 0x80);
    EXPECT_EQ(sticks[2], 0x80);
    EXPECT_EQ(sticks[3], 0x00);
    pad_.axis(1, -32768);
    pad_sticks_for(player, 1, 0, sticks);
    EXPECT_EQ(sticks[0], 0xB9) << "both axes through the radial dead zone";
    pad_sticks_for(player, 1, 0, sticks, true);
    EXPECT_EQ(sticks[0], 0xB8) << "X alone, as with the stick level";
    EXPECT_EQ(sticks[1], 0x0D) << "Y still from both axes";
    pad_.axis(1, 0);

    apply_sources_to_map(gamepad_default_map(), "ls_right", "leftx+, dpright");
    pad_sticks_for(player, 1, 0, sticks);
    EXPECT_EQ(sticks[0], 0xFF) << "composed digitally: full right or nothing";
    pad_.axis(0, 0);
    pad_.button(14, true);
    pad_sticks_for(player, 1, 0, sticks);
    EXPECT_EQ(sticks[0], 0xFF);
    pad_.button(14, false);
    pad_sticks_for(player, 1, 0, sticks);
    EXPECT_EQ(sticks[0], 0x80);
}

TEST_F(GamepadWord, SavestateGuardHoldsTheMinimumThenWhileAButtonIsDown) {
    EXPECT_EQ(savestate_input_guard_active(), 0);
    savestate_input_guard_arm(SDL_GetTicks());
    EXPECT_EQ(savestate_input_guard_active(), 1) << "within the first 90 ms";
    savestate_input_guard_arm(SDL_GetTicks() - 100);
    pad_.button(0, true);
    EXPECT_EQ(savestate_input_guard_active(), 1) << "a button still held";
    pad_.button(0, false);
    EXPECT_EQ(savestate_input_guard_active(), 0) << "released after the minimum: over";
    pad_.button(0, true);
    EXPECT_EQ(savestate_input_guard_active(), 0) << "an ended guard stays off";
    savestate_input_guard_arm(SDL_GetTicks() - 800);
    EXPECT_EQ(savestate_input_guard_active(), 0) << "past 700 ms whatever is held";
}

}  // namespace

}  // namespace pad_convert_test
