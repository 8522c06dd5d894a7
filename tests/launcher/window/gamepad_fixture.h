// Gamepads as the launcher's poll reports them, for the pad tests.
#pragma once

#include <cstdint>
#include <cstdio>

#include "launcher/window/launcher_gamepad.h"

namespace launcher_pad_test {

// A connected pad with its instance id, name and GUID text, and no gyro reading.
inline LauncherGamepadInfo pad(uint32_t id, const char* name, const char* guid) {
    LauncherGamepadInfo p{};
    p.id = id;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.guid, sizeof p.guid, "%s", guid);
    return p;
}

}  // namespace launcher_pad_test
