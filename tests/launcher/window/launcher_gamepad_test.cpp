// Launcher gamepad polling over SDL2 virtual gamepads: the 8-slot limit, capacity cuts, unplugging,
// held buttons and the at-rest limits.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "launcher/window/launcher_gamepad.h"

namespace launcher_gamepad_test {

namespace {

class LauncherGamepad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        launcher_input_shutdown();
        for (SDL_Joystick* j : handles_) SDL_JoystickClose(j);
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Attaches a virtual gamepad with SDL's buttons and axes; gives its instance id.
    uint32_t attach() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        handles_.push_back(j);
        return static_cast<uint32_t>(SDL_JoystickInstanceID(j));
    }
    SDL_Joystick* handle(uint32_t id) { return SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(id)); }
    void detach(uint32_t id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (static_cast<uint32_t>(SDL_JoystickGetDeviceInstanceID(i)) != id) continue;
            SDL_Joystick* j = handle(id);
            std::erase(handles_, j);
            SDL_JoystickClose(j);
            SDL_JoystickDetachVirtual(i);
            return;
        }
    }
    void set_axis(uint32_t id, int axis, int value) {
        SDL_JoystickSetVirtualAxis(handle(id), axis, static_cast<Sint16>(value));
        SDL_GameControllerUpdate();
    }
    void set_button(uint32_t id, int button, bool down) {
        SDL_JoystickSetVirtualButton(handle(id), button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    int poll(int capacity, std::vector<LauncherGamepadInfo>* out = nullptr) {
        std::vector<LauncherGamepadInfo> list(static_cast<size_t>(capacity > 0 ? capacity : 1));
        const int n = launcher_input_poll(list.data(), capacity, 0);
        if (out != nullptr) *out = list;
        return n;
    }
    std::vector<SDL_Joystick*> handles_;
};

TEST_F(LauncherGamepad, AtMostEightOfNineAreListedAndOpened) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(attach());
    std::vector<LauncherGamepadInfo> list;
    testing::internal::CaptureStderr();
    EXPECT_EQ(poll(8, &list), 8);
    const std::string log = testing::internal::GetCapturedStderr();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i].id, ids[i]);
        EXPECT_NE(list[i].name[0], '\0');
        EXPECT_EQ(std::string(list[i].guid).size(), 32u);
        EXPECT_EQ(list[i].has_gyro, 0) << "sensors not wanted";
        EXPECT_NE(log.find("[launcher] gamepad opened: id=" + std::to_string(ids[i]) + " name=\""), std::string::npos);
    }
    EXPECT_EQ(log.find("id=" + std::to_string(ids[8]) + " "), std::string::npos) << "the ninth is not opened";
    set_button(ids[8], SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(launcher_input_gamepad_button_mask(ids[8]), 0u);
}

TEST_F(LauncherGamepad, DevicesBeyondTheCapacityLoseTheirSlotAndReopenLater) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(attach());
    EXPECT_EQ(poll(8), 5);
    for (uint32_t id : ids) set_button(id, SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(launcher_input_gamepad_button_mask(ids[4]), 1u << SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(poll(3), 3);
    EXPECT_EQ(launcher_input_gamepad_button_mask(ids[2]), 1u << SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(launcher_input_gamepad_button_mask(ids[3]), 0u) << "closed: beyond the first three";
    testing::internal::CaptureStderr();
    EXPECT_EQ(poll(8), 5);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("id=" + std::to_string(ids[3]) + " "), std::string::npos) << "reopened";
    EXPECT_EQ(log.find("id=" + std::to_string(ids[0]) + " "), std::string::npos) << "kept open, not reopened";
}

TEST_F(LauncherGamepad, UnpluggingClosesAndReplugGetsANewId) {
    const uint32_t first = attach();
    ASSERT_EQ(poll(8), 1);
    detach(first);
    EXPECT_EQ(poll(8), 0);
    const uint32_t again = attach();
    EXPECT_NE(again, first);
    testing::internal::CaptureStderr();
    std::vector<LauncherGamepadInfo> list;
    EXPECT_EQ(poll(8, &list), 1);
    EXPECT_EQ(list[0].id, again);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gamepad opened: id=" + std::to_string(again)),
              std::string::npos);
}

TEST_F(LauncherGamepad, AtRestLimits) {
    const uint32_t id = attach();
    ASSERT_EQ(poll(8), 1);
    struct Case {
        int axis, value;
        bool rest;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 7999, true},   {SDL_CONTROLLER_AXIS_LEFTX, 8000, false},
        {SDL_CONTROLLER_AXIS_LEFTY, -7999, true},  {SDL_CONTROLLER_AXIS_LEFTY, -8000, false},
        {SDL_CONTROLLER_AXIS_RIGHTX, 0, true},     {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 8000, false},
    };
    for (const Case& c : cases) {
        set_axis(id, c.axis, c.value);
        EXPECT_EQ(launcher_input_gamepad_at_rest(id), c.rest) << "axis " << c.axis << " at " << c.value;
        set_axis(id, c.axis, c.axis >= SDL_CONTROLLER_AXIS_TRIGGERLEFT ? -32768 : 0);  // triggers rest at 0
    }
    EXPECT_TRUE(launcher_input_gamepad_at_rest(id));
    set_button(id, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    set_button(id, SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_FALSE(launcher_input_gamepad_at_rest(id));
    EXPECT_EQ(launcher_input_gamepad_button_mask(id),
              (1u << SDL_CONTROLLER_BUTTON_DPAD_LEFT) | (1u << SDL_CONTROLLER_BUTTON_B));
}

TEST_F(LauncherGamepad, UnknownIdsAndBadListsChangeNothing) {
    const uint32_t id = attach();
    set_button(id, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u) << "connected but never polled";
    EXPECT_TRUE(launcher_input_gamepad_at_rest(id));
    EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
    LauncherGamepadInfo one{};
    EXPECT_EQ(launcher_input_poll(&one, 0, 0), 0);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u) << "a refused poll opens nothing";
}

TEST_F(LauncherGamepad, SensorsWantedWithoutAGyroscopeGiveNoReading) {
    attach();
    LauncherGamepadInfo list[8];
    ASSERT_EQ(launcher_input_poll(list, 8, 1), 1);
    EXPECT_EQ(list[0].has_gyro, 0);
    EXPECT_EQ(list[0].gyro_z, 0.0f);
}

}  // namespace

}  // namespace launcher_gamepad_test
