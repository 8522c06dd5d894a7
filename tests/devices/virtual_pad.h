// SDL virtual gamepads for host-input tests: plugged in, pressed and unplugged by the test, on SDL's
// dummy video driver with the gamepad subsystem started for the test's lifetime.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "devices/input/host_input_reset.h"
#include "devices/input/pads/gamepad_map.h"
#include "devices/sio/sio.h"
#include "platform/sdl/sdl3.h"

namespace testsupport {

// The default mapping with every slot's built-in gamepad sources, as input.ini would give it.
inline void load_builtin_default_map() {
    PsxButtonMapping& map = gamepad_default_map();
    for (size_t i = 0; i < kPsxButtonMapSlots; ++i) apply_sources_to_map(map, map[i].name, gamepad_builtin_source(i));
}

// Starts SDL's gamepad subsystem for one test; stops it (unplugging every virtual pad) at the end.
class GamepadSubsystem {
public:
    GamepadSubsystem() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ok_ = SDL_InitSubSystem(SDL_INIT_GAMEPAD | SDL_INIT_HAPTIC) == 0;
    }
    ~GamepadSubsystem() {
        if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMEPAD | SDL_INIT_HAPTIC);
        unsetenv("SDL_VIDEODRIVER");
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Tests of the host's pads: the host input and the serial port at power-on, SDL's gamepads up and
// the built-in mapping loaded; the host input reset after.
class PadInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_input_reset();
        sio_init();
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        load_builtin_default_map();
    }
    void TearDown() override { host_input_reset(); }

    GamepadSubsystem sdl_;
};

// One virtual gamepad with 15 buttons (SDL's order: a, b, x, y, back, guide, start, leftstick,
// rightstick, leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright) and 6 axes (left X, Y,
// right X, Y, left trigger, right trigger).
class VirtualPad {
public:
    explicit VirtualPad(const char* name, Uint16 vendor = 0x045E, Uint16 product = 0x028E) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return;
        instance_ = SDL_JoystickGetDeviceInstanceID(index);
        joystick_ = SDL_JoystickOpen(index);
        // Triggers rest at their low end.
        axis(4, 0);
        axis(5, 0);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ok() const { return joystick_ != nullptr; }
    SDL_JoystickID instance() const { return instance_; }
    void button(int index, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, index, down ? 1 : 0);
        SDL_UpdateGamepads();
    }
    // Sticks take -32768..32767; triggers (4, 5) take 0..32767.
    void axis(int index, int value) {
        const int raw = index >= 4 ? value * 2 - 32768 : value;
        SDL_JoystickSetVirtualAxis(joystick_, index, Sint16(std::max(-32768, std::min(32767, raw))));
        SDL_UpdateGamepads();
    }
    void unplug() {
        if (joystick_ == nullptr) return;
        const int index = device_index();
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_UpdateGamepads();
    }

private:
    int device_index() const {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_) return i;
        }
        return -1;
    }

    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID instance_ = -1;
};

}  // namespace testsupport
