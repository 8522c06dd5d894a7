// Launcher gamepad polling over SDL's game controllers, kept apart from the game runtime's own.
#include "launcher/window/launcher_gamepad.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSlots = 8;
// Bits 0..25 are the gamepad buttons of the newer SDL; SDL 2 knows the first 21 (through the
// touchpad), so bits 21..25 stay 0 with it.
constexpr int kButtons = SDL_CONTROLLER_BUTTON_MAX < 26 ? SDL_CONTROLLER_BUTTON_MAX : 26;
constexpr int kRestLimit = 7999;

struct OpenPad {
    uint32_t id;
    SDL_GameController* pad;  // null: free slot
    bool gyro_on;
};

OpenPad s_open[kSlots];

void close_slot(OpenPad& slot) {
    if (slot.pad == nullptr) return;
    if (slot.gyro_on) SDL_GameControllerSetSensorEnabled(slot.pad, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(slot.pad);
    slot = OpenPad{};
}

OpenPad* find(uint32_t id) {
    for (OpenPad& slot : s_open) {
        if (slot.pad != nullptr && slot.id == id) return &slot;
    }
    return nullptr;
}

OpenPad* open_slot(int device_index, const LauncherGamepadInfo& entry) {
    for (OpenPad& slot : s_open) {
        if (slot.pad != nullptr) continue;
        SDL_GameController* pad = SDL_GameControllerOpen(device_index);
        if (pad == nullptr) return nullptr;  // retried on the next poll
        slot.id = entry.id;
        slot.pad = pad;
        slot.gyro_on = false;
        char* mapping = SDL_GameControllerMappingForDeviceIndex(device_index);
        std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", entry.id,
                     entry.name[0] != '\0' ? entry.name : "Gamepad", entry.guid[0] != '\0' ? entry.guid : "unknown",
                     mapping != nullptr ? mapping : "");
        SDL_free(mapping);
        return &slot;
    }
    return nullptr;  // all slots in use: listed, not opened
}

void update_gyro(OpenPad& slot, LauncherGamepadInfo& entry, bool sensors) {
    if (!sensors) {
        if (slot.gyro_on) {
            SDL_GameControllerSetSensorEnabled(slot.pad, SDL_SENSOR_GYRO, SDL_FALSE);
            slot.gyro_on = false;
        }
        return;
    }
    if (!slot.gyro_on && SDL_GameControllerHasSensor(slot.pad, SDL_SENSOR_GYRO) == SDL_TRUE &&
        SDL_GameControllerSetSensorEnabled(slot.pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0) {
        slot.gyro_on = true;
    }
    float data[3] = {};
    if (slot.gyro_on && SDL_GameControllerGetSensorData(slot.pad, SDL_SENSOR_GYRO, data, 3) == 0) {
        entry.has_gyro = 1;
        entry.gyro_z = data[2];
    }
}

}  // namespace

extern "C" int launcher_input_poll(LauncherGamepadInfo* list, int capacity, int sensors) {
    if (list == nullptr || capacity < 1) return 0;
    const int n = capacity < kSlots ? capacity : kSlots;
    std::memset(list, 0, sizeof(LauncherGamepadInfo) * static_cast<size_t>(n));
    int filled = 0;
    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices && filled < n; ++index) {
        if (SDL_IsGameController(index) != SDL_TRUE) continue;
        LauncherGamepadInfo& entry = list[filled++];
        entry.id = static_cast<uint32_t>(SDL_JoystickGetDeviceInstanceID(index));
        const char* name = SDL_GameControllerNameForIndex(index);
        std::snprintf(entry.name, sizeof entry.name, "%s", name != nullptr ? name : "Gamepad");
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
        static const SDL_JoystickGUID kZero{};
        if (std::memcmp(&guid, &kZero, sizeof guid) != 0) SDL_JoystickGetGUIDString(guid, entry.guid, sizeof entry.guid);
        OpenPad* slot = find(entry.id);
        if (slot == nullptr) slot = open_slot(index, entry);
        if (slot != nullptr) update_gyro(*slot, entry, sensors != 0);
    }
    // Slots of devices gone or beyond the listed ones are closed.
    for (OpenPad& slot : s_open) {
        if (slot.pad == nullptr) continue;
        bool listed = false;
        for (int i = 0; i < filled; ++i) listed = listed || list[i].id == slot.id;
        if (!listed) close_slot(slot);
    }
    return filled;
}

extern "C" uint32_t launcher_input_gamepad_button_mask(uint32_t id) {
    const OpenPad* slot = find(id);
    if (slot == nullptr) return 0;
    uint32_t mask = 0;
    for (int b = 0; b < kButtons; ++b) {
        if (SDL_GameControllerGetButton(slot->pad, static_cast<SDL_GameControllerButton>(b)) != 0) mask |= 1u << b;
    }
    return mask;
}

extern "C" bool launcher_input_gamepad_at_rest(uint32_t id) {
    const OpenPad* slot = find(id);
    if (slot == nullptr) return true;
    if (launcher_input_gamepad_button_mask(id) != 0) return false;
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        const int value = SDL_GameControllerGetAxis(slot->pad, static_cast<SDL_GameControllerAxis>(a));
        if (value < -kRestLimit || value > kRestLimit) return false;
    }
    return true;
}

extern "C" void launcher_input_shutdown(void) {
    for (OpenPad& slot : s_open) close_slot(slot);
}
