// Launcher gamepad polling: the launcher's own opened gamepads (at most 8), the connected list,
// held buttons and the at-rest test for binding captures.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct LauncherGamepadInfo {
    uint32_t id;      // SDL joystick instance id
    char name[64];    // "Gamepad" when SDL gives none
    char guid[40];    // SDL's 32-digit GUID text; empty when unavailable
    int32_t has_gyro;  // a gyroscope reading was taken this poll
    float gyro_z;     // rad/s about the gamepad's Z axis
};
static_assert(sizeof(LauncherGamepadInfo) == 116);
static_assert(offsetof(LauncherGamepadInfo, name) == 4);
static_assert(offsetof(LauncherGamepadInfo, guid) == 68);
static_assert(offsetof(LauncherGamepadInfo, has_gyro) == 108);
static_assert(offsetof(LauncherGamepadInfo, gyro_z) == 112);

// Fills up to min(capacity, 8) entries with the connected gamepads and keeps the opened set in step
// with them; gives the count. A null list or a capacity below 1 gives 0 and changes nothing.
// `sensors` non-zero switches the gyroscopes on and reads them.
int launcher_input_poll(LauncherGamepadInfo* list, int capacity, int sensors);
// Bit n set while SDL gamepad button n is held; 0 for an id no slot holds.
uint32_t launcher_input_gamepad_button_mask(uint32_t id);
// True for an id no slot holds, or when no button is held and every axis lies within +-7,999.
bool launcher_input_gamepad_at_rest(uint32_t id);
// Switches off the gyroscopes this module switched on and closes every opened gamepad.
void launcher_input_shutdown(void);

}  // extern "C"
