// Local pad capture: the console pad of one slot from the player's gamepad and keyboard bindings.
#include "devices/input/pads/pad_capture.h"

#include <cstdlib>

#include "devices/input/host_input_state.h"
#include "devices/input/pads/any_controller.h"
#include "devices/input/pads/controller_policy.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"

namespace {

uint64_t g_valve_echo_last_held_ms = 0;

uint16_t keyboard_word(int player_number) { return pad_from_keyboard(player_number); }

}  // namespace

uint8_t trigger_byte(int value) {
    if (value < 1) return 0;
    if (value >= 32767) return 255;
    return uint8_t((value * 255 + 16383) / 32767);
}

extern "C" int steam_desktop_echo_guard(void) {
    const PlayerInput& p = input_players()[0];
    if (p.device != PLAYER_DEVICE_GAMEPAD || p.gamepad == nullptr) return 0;
    Uint16 vendor = 0, product = 0;
    SDL_GetJoystickGUIDInfo(SDL_GetJoystickGUID(SDL_GetGamepadJoystick(p.gamepad)), &vendor, &product, nullptr,
                            nullptr);
    if (vendor != 0x28DE || product == 0x11FF) return 0;
    bool active = false;
    for (int b = 0; b < 26 && !active; ++b) active = host_gamepad_button(p.gamepad, SDL_GamepadButton(b));
    for (int a = 0; a < 4 && !active; ++a) {
        active = std::abs(int(SDL_GetGamepadAxis(p.gamepad, SDL_GamepadAxis(a)))) > p.deadzone;
    }
    for (int a = 4; a < 6 && !active; ++a) active = SDL_GetGamepadAxis(p.gamepad, SDL_GamepadAxis(a)) > 4096;
    const uint64_t now = SDL_GetTicks64();
    if (active) {
        g_valve_echo_last_held_ms = now != 0 ? now : 1;
        return 1;
    }
    return g_valve_echo_last_held_ms != 0 && g_valve_echo_last_held_ms <= now &&
                   now - g_valve_echo_last_held_ms <= 150
               ? 1
               : 0;
}

void steam_desktop_echo_reset(void) { g_valve_echo_last_held_ms = 0; }

namespace {

// The pad left released and centred; a neGcon from the gamepad also rests its L, I and II at 0.
void make_neutral(PsxNetPad* pad, bool negcon) {
    pad->buttons = 0xFFFF;
    for (uint8_t& s : pad->sticks) s = 0x80;
    if (negcon) pad->sticks[1] = pad->sticks[2] = pad->sticks[3] = 0;
}

bool host_ui_captures() { return psx_host_ui_capture_active() != 0; }

// The player's own button word: gamepad through its mapping, keyboard bindings, else released.
uint16_t own_buttons(const PlayerInput& p, int slot, bool stick_analog) {
    const InputHostHooks& h = input_host_hooks();
    const uint32_t ignored = slot == 0 && h.suppressed_gamepad_buttons ? h.suppressed_gamepad_buttons() : 0;
    if (p.device == PLAYER_DEVICE_GAMEPAD) {
        return controller_pad_buttons(controller_map_for(p), p.gamepad, stick_analog, player_deadzone(p), ignored);
    }
    if (p.device == PLAYER_DEVICE_KEYBOARD) return keyboard_word(slot + 1);
    return 0xFFFF;
}

}  // namespace

PadSources capture_pad_sources(int slot) {
    const PlayerInput& p = input_players()[slot];
    const bool any = slot == 0 && dev_any_input_enabled();
    const bool keyboard = slot != 0 || !steam_desktop_echo_guard();
    return PadSources{uint8_t(p.device != PLAYER_DEVICE_NONE), uint8_t(keyboard), uint8_t(any)};
}

int capture_pad_slot_view(int slot, PsxNetPad* pad, bool neutral, bool force_sticks) {
    if (pad == nullptr) return 0;
    *pad = PsxNetPad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0, 0};
    if (slot < 0 || slot >= kInputPlayers) return 0;
    const PlayerInput& p = input_players()[slot];
    const bool any = slot == 0 && dev_any_input_enabled();
    if (p.device == PLAYER_DEVICE_MOUSE || p.device == PLAYER_DEVICE_GUNCON) return 0;
    if (p.device == PLAYER_DEVICE_NONE && !any) return 0;
    neutral = neutral || host_ui_captures();
    const int number = slot + 1;
    const PadSources sources = capture_pad_sources(slot);
    const bool keyboard = sources.keyboard != 0;
    int mode;
    if (live_pad_mode(slot)) {
        mode = sio_get_pad_analog(slot) || sio_get_pad_config_mode(slot) ? PAD_MODE_ANALOG : PAD_MODE_DIGITAL;
    } else {
        mode = !sio_pad_on_multitap(slot) || sio_get_multitap_analog() ? p.pad_mode : PAD_MODE_DIGITAL;
    }
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
    if (mode == PAD_MODE_ANALOG || mode == PAD_MODE_NEGCON || p.is_wheel || controller_policy_installed(slot) ||
        force_sticks) {
        pad_sticks_for(p, number, input_anti_deadzone(), sticks);
    }
    mode = controller_policy_resolve_mode(slot, number, mode, sources, &p, own_buttons(p, slot, true), sticks);
    const int base_type = mode == PAD_MODE_NEGCON ? 3 : mode == PAD_MODE_ANALOG ? 1 : 0;
    const bool negcon = mode == PAD_MODE_NEGCON && !p.is_wheel;
    pad->type = p.is_wheel ? 2 : uint8_t(base_type);
    pad->present = 1;
    if (neutral) {
        make_neutral(pad, negcon);
        return 1;
    }
    const bool stick_analog = mode == PAD_MODE_ANALOG || mode == PAD_MODE_NEGCON || p.is_wheel || force_sticks;
    uint16_t buttons = own_buttons(p, slot, stick_analog);
    if (keyboard) buttons &= keyboard_word(number);
    if (any) buttons &= any_controller_buttons(stick_analog);
    if (mode == PAD_MODE_ANALOG || mode == PAD_MODE_NEGCON || force_sticks) {
        if (keyboard && input_window_focused()) {
            psx_keybinds_sticks(host_keyboard_state(), number, &sticks[0], &sticks[1], &sticks[2], &sticks[3]);
        }
        if (any) dev_any_controller_sticks(sticks);
    } else if (!p.is_wheel) {
        for (uint8_t& s : sticks) s = 0x80;
    }
    if (negcon) {
        const int rt = p.gamepad ? SDL_GetGamepadAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) : 0;
        const int lt = p.gamepad ? SDL_GetGamepadAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) : 0;
        sticks[1] = (buttons & 0x0400) == 0 ? 255 : 0;
        sticks[2] = (buttons & 0x4000) == 0 ? 255 : trigger_byte(rt);
        sticks[3] = (buttons & 0x8000) == 0 ? 255 : trigger_byte(lt);
    }
    pad->buttons = buttons;
    for (int i = 0; i < 4; ++i) pad->sticks[i] = sticks[i];
    if (host_ui_captures()) make_neutral(pad, negcon);
    return 1;
}
