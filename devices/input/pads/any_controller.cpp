// Any-controller input: with PSX_DEV_INPUT on, every connected gamepad drives player 1 as well.
#include "devices/input/pads/any_controller.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/input/host_input_state.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "devices/input/pads/controller_policy.h"
#include "devices/input/input_config.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/player_devices.h"
#include "runtime/env_switch.h"

namespace {

int s_enabled = -1;

// The stand-in player record of a gamepad: its GUID selects its mapping.
PlayerInput player_for(SDL_Gamepad* gamepad) {
    PlayerInput p;
    p.device = PLAYER_DEVICE_GAMEPAD;
    p.pad_mode = PAD_MODE_ANALOG;
    p.deadzone = 3277;
    p.gamepad = gamepad;
    char text[64] = {};
    SDL_GUIDToString(SDL_GetJoystickGUID(SDL_GetGamepadJoystick(gamepad)), text, sizeof text);
    std::snprintf(p.guid, sizeof p.guid, "%s", text);
    return p;
}

}  // namespace

extern "C" int dev_any_input_enabled(void) {
    if (s_enabled < 0) {
        const char* value = env_switch_text("PSX_DEV_INPUT");
        std::string v = value ? trim_copy(value) : std::string();
        for (char& c : v) c = char(std::tolower(static_cast<unsigned char>(c)));
        s_enabled = v == "1" || v == "true" || v == "yes" || v == "on" ? 1 : 0;
    }
    return s_enabled;
}

void dev_any_input_reset(void) { s_enabled = -1; }

bool any_controller_walk(bool (*visit)(SDL_Gamepad* gamepad, void* user), void* user) {
    int count = 0;
    SDL_GetJoysticks(&count);
    for (int i = 0; i < count; ++i) {
        int now = 0;
        const SDL_JoystickID* list = SDL_GetJoysticks(&now);
        if (list == nullptr || i >= now || !SDL_IsGamepad(list[i])) continue;
        SDL_Gamepad* gamepad = SDL_GetGamepadFromID(list[i]);
        if (gamepad == nullptr) gamepad = SDL_OpenGamepad(list[i]);
        if (gamepad != nullptr && visit(gamepad, user)) return true;
    }
    return false;
}

uint16_t any_controller_buttons(bool analog) {
    struct Walk {
        bool analog;
        uint16_t buttons;
    } walk{analog, 0xFFFF};
    any_controller_walk(
        [](SDL_Gamepad* gamepad, void* user) {
            Walk& w = *static_cast<Walk*>(user);
            const PlayerInput p = player_for(gamepad);
            w.buttons &= controller_pad_buttons(controller_map_for(p), gamepad, w.analog, input_default_deadzone(), 0);
            return false;
        },
        &walk);
    return walk.buttons;
}

bool any_controller_stick_active(void) {
    return any_controller_walk(
        [](SDL_Gamepad* gamepad, void*) {
            const double x = SDL_GetGamepadAxis(gamepad, SDL_CONTROLLER_AXIS_LEFTX);
            const double y = SDL_GetGamepadAxis(gamepad, SDL_CONTROLLER_AXIS_LEFTY);
            return std::sqrt(x * x + y * y) > input_default_deadzone();
        },
        nullptr);
}

bool any_controller_dpad_active(void) {
    return any_controller_walk(
        [](SDL_Gamepad* gamepad, void*) {
            const PlayerInput p = player_for(gamepad);
            return controller_mapped_dpad_active(&p, gamepad, input_default_deadzone()) != 0;
        },
        nullptr);
}

extern "C" void dev_any_controller_sticks(uint8_t sticks[4]) {
    any_controller_walk(
        [](SDL_Gamepad* gamepad, void* user) {
            uint8_t* s = static_cast<uint8_t*>(user);
            const int dz = input_default_deadzone();
            const int anti = input_anti_deadzone();
            for (int pair = 0; pair < 2; ++pair) {
                const SDL_GamepadAxis ax = SDL_GamepadAxis(pair * 2), ay = SDL_GamepadAxis(pair * 2 + 1);
                uint8_t x = 0x80, y = 0x80;
                psx_stick_to_dualshock(SDL_GetGamepadAxis(gamepad, ax), SDL_GetGamepadAxis(gamepad, ay), dz, anti, &x, &y);
                if (x != 0x80 || y != 0x80) {
                    s[pair * 2] = x;
                    s[pair * 2 + 1] = y;
                }
            }
            return false;
        },
        sticks);
}

extern "C" int psx_mod_read_local_pad_sticks(int player, uint8_t out[4]) {
    if (out == nullptr) return 0;
    out[0] = out[1] = out[2] = out[3] = 0x80;
    // Without netplay there is no resimulation either: the netplay hook answers for both.
    const InputHostHooks& hooks = input_host_hooks();
    if (player != 0 || (hooks.netplay_active != nullptr && hooks.netplay_active() != 0)) return 0;
    const PlayerInput& local = input_players()[0];
    if (local.device == PLAYER_DEVICE_KEYBOARD || (local.device == PLAYER_DEVICE_GAMEPAD && local.gamepad != nullptr)) {
        pad_sticks_for(local, 1, input_anti_deadzone(), out);
        return 1;
    }
    if (dev_any_input_enabled() == 0) return 0;
    if (input_window_focused()) psx_keybinds_sticks(host_keyboard_state(), 1, &out[0], &out[1], &out[2], &out[3]);
    dev_any_controller_sticks(out);
    return 1;
}
