// Pad conversions: a gamepad's PS1 button word through a mapping, stick bytes with a radial dead
// zone, the keyboard pad word, and the guard that keeps the pad neutral after a savestate load.
#include "devices/input/pads/pad_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "devices/input/host_input_state.h"
#include "devices/input/input_config.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"

namespace {

uint32_t s_guard_min_end = 0;
uint32_t s_guard_end = 0;
uint32_t (*s_guard_tick)(void) = nullptr;
int s_anti_deadzone = 0;

bool source_active(const MapSource& s, SDL_Gamepad* gamepad, int threshold, bool skip_sticks, uint32_t ignored) {
    if (s.kind == 1) {
        if (ignored != 0 && s.index >= 0 && s.index < 32 && (ignored >> s.index) & 1u) return false;
        return host_gamepad_button(gamepad, SDL_GamepadButton(s.index));
    }
    if (s.kind != 2 && s.kind != 3) return false;
    if (skip_sticks && s.index >= 0 && s.index <= 3) return false;
    const int value = SDL_GetGamepadAxis(gamepad, SDL_GamepadAxis(s.index));
    return s.kind == 2 ? value > threshold : value < -threshold;
}

// High byte of a 16-bit stick value, flipped to 0x00..0xFF with 0x80 the centre.
uint8_t stick_byte(double value) {
    const long v = std::clamp(std::lround(value), -32768L, 32767L);
    return uint8_t(((uint16_t(int16_t(v)) >> 8) ^ 0x80) & 0xFF);
}

const PsxButtonMap* find_slot(const PsxButtonMapping& map, const char* name) {
    for (const PsxButtonMap& slot : map) {
        if (slot.name == name) return &slot;
    }
    return nullptr;
}

bool exactly(const PsxButtonMap* slot, int kind, int axis) {
    return slot && slot->sources.size() == 1 && slot->sources[0].kind == kind && slot->sources[0].index == axis;
}

bool slot_pressed(const PsxButtonMap* slot, SDL_Gamepad* gamepad, int deadzone) {
    if (slot == nullptr || gamepad == nullptr) return false;
    for (const MapSource& s : slot->sources) {
        if (source_active(s, gamepad, deadzone, false, 0)) return true;
    }
    return false;
}

// One stick of a gamepad player: [up, down, left, right] slot names and its two axes.
void stick_for(const PsxButtonMapping& map, const PlayerInput& p, const char* const names[4], int ax, int ay,
               int anti, bool x_alone, uint8_t* x, uint8_t* y) {
    const PsxButtonMap* up = find_slot(map, names[0]);
    const PsxButtonMap* down = find_slot(map, names[1]);
    const PsxButtonMap* left = find_slot(map, names[2]);
    const PsxButtonMap* right = find_slot(map, names[3]);
    const int dz = player_deadzone(p);
    if (exactly(up, 3, ay) && exactly(down, 2, ay) && exactly(left, 3, ax) && exactly(right, 2, ax)) {
        if (p.gamepad != nullptr) {
            psx_stick_to_dualshock(SDL_GetGamepadAxis(p.gamepad, SDL_GamepadAxis(ax)),
                                   SDL_GetGamepadAxis(p.gamepad, SDL_GamepadAxis(ay)), dz, anti, x, y);
            if (x_alone) *x = psx_stick_axis_to_byte(SDL_GetGamepadAxis(p.gamepad, SDL_GamepadAxis(ax)), dz, anti);
        }
        return;
    }
    *x = *y = 0x80;
    if (slot_pressed(left, p.gamepad, dz)) *x = 0;
    if (slot_pressed(right, p.gamepad, dz)) *x = 255;
    if (slot_pressed(up, p.gamepad, dz)) *y = 0;
    if (slot_pressed(down, p.gamepad, dz)) *y = 255;
}

bool before(uint32_t now, uint32_t t) { return int32_t(now - t) < 0; }

}  // namespace

bool input_window_focused(void) {
    const InputHostHooks& h = input_host_hooks();
    SDL_Window* window = h.game_window ? h.game_window() : nullptr;
    return window == nullptr || SDL_WindowHasInputFocus(window);
}

uint16_t controller_pad_buttons(const PsxButtonMapping& map, SDL_Gamepad* gamepad, bool analog, int deadzone,
                                uint32_t ignored_buttons) {
    if (gamepad == nullptr) return 0xFFFF;
    const int threshold = deadzone > 0 ? deadzone : input_default_deadzone();
    uint16_t word = 0xFFFF;
    for (const PsxButtonMap& slot : map) {
        for (const MapSource& s : slot.sources) {
            if (!source_active(s, gamepad, threshold, analog, ignored_buttons)) continue;
            word &= uint16_t(~slot.mask);
            if (!analog) word &= uint16_t(~slot.dpad_mask);
            break;
        }
    }
    return word;
}

extern "C" void psx_stick_to_dualshock(int x, int y, int deadzone, int anti_deadzone, uint8_t* out_x,
                                       uint8_t* out_y) {
    const int d = std::clamp(deadzone, 0, 32767);
    const double m = std::sqrt(double(x) * x + double(y) * y);
    uint8_t bx = 0x80, by = 0x80;
    if (d < 32767 && m > d && m != 0.0) {
        const int a = std::clamp(anti_deadzone, 0, 32767);
        const double t = std::clamp((std::min(m, 32767.0) - d) / (32767.0 - d), 0.0, 1.0);
        const double s = (a + (32767.0 - a) * t) / m;
        bx = stick_byte(s * x);
        by = stick_byte(s * y);
    }
    if (out_x) *out_x = bx;
    if (out_y) *out_y = by;
}

extern "C" uint8_t psx_stick_axis_to_byte(int value, int deadzone, int anti_deadzone) {
    const int d = std::clamp(deadzone, 0, 32767);
    const double m = std::abs(double(value));
    if (d >= 32767 || m <= d) return 0x80;
    const int a = std::clamp(anti_deadzone, 0, 32767);
    const double t = std::clamp((std::min(m, 32767.0) - d) / (32767.0 - d), 0.0, 1.0);
    return stick_byte(((32767.0 - a) * t + a) / m * value);
}

extern "C" uint16_t pad_from_keyboard(int player) {
    if (!input_window_focused()) return 0xFFFF;
    return psx_keybinds_pad_word(host_keyboard_state(), player);
}

extern "C" uint32_t savestate_input_guard_now(void) { return s_guard_tick != nullptr ? s_guard_tick() : SDL_GetTicks(); }

extern "C" void savestate_input_guard_set_tick_source(uint32_t (*tick)(void)) { s_guard_tick = tick; }

void savestate_input_guard_arm(uint32_t now_ms) {
    s_guard_min_end = now_ms + 90;
    s_guard_end = now_ms + 700;
    if (s_guard_end == 0) s_guard_end = 1;
}

extern "C" int savestate_input_guard_active(void) {
    if (s_guard_end == 0) return 0;
    const uint32_t now = savestate_input_guard_now();
    if (!before(now, s_guard_end)) {
        s_guard_min_end = s_guard_end = 0;
        return 0;
    }
    if (before(now, s_guard_min_end)) return 1;
    if (input_window_focused()) {
        const Uint8* keys = host_keyboard_state();
        if (keys[40] || keys[88] || keys[44] || keys[15] || pad_from_keyboard(1) != 0xFFFF) return 1;
    }
    int count = 0;
    const SDL_JoystickID* list = SDL_GetJoysticks(&count);
    const std::vector<SDL_JoystickID> ids(list, list + count);
    for (const SDL_JoystickID id : ids) {
        if (!SDL_IsGamepad(id)) continue;
        SDL_Gamepad* pad = SDL_GetGamepadFromID(id);
        if (pad == nullptr) pad = SDL_OpenGamepad(id);
        for (int b = 0; pad != nullptr && b < 26; ++b) {
            if (host_gamepad_button(pad, SDL_GamepadButton(b))) return 1;
        }
    }
    s_guard_min_end = s_guard_end = 0;
    return 0;
}

void pad_sticks_for(const PlayerInput& player, int player_number, int anti_deadzone, uint8_t out[4], bool x_alone) {
    out[0] = out[1] = out[2] = out[3] = 0x80;
    if (player.device == PLAYER_DEVICE_GAMEPAD) {
        static constexpr const char* left[4] = {"ls_up", "ls_down", "ls_left", "ls_right"};
        static constexpr const char* right[4] = {"rs_up", "rs_down", "rs_left", "rs_right"};
        const PsxButtonMapping& map = controller_map_for(player);
        stick_for(map, player, left, 0, 1, anti_deadzone, x_alone, &out[0], &out[1]);
        stick_for(map, player, right, 2, 3, anti_deadzone, false, &out[2], &out[3]);
    } else if (player.device == PLAYER_DEVICE_KEYBOARD && input_window_focused()) {
        psx_keybinds_sticks(host_keyboard_state(), player_number, &out[0], &out[1], &out[2], &out[3]);
    }
}

int input_anti_deadzone(void) { return s_anti_deadzone; }

void input_set_anti_deadzone(int value) { s_anti_deadzone = std::clamp(value, 0, 32767); }

void pad_convert_reset(void) {
    s_guard_min_end = s_guard_end = 0;
    s_guard_tick = nullptr;
    s_anti_deadzone = 0;
}
