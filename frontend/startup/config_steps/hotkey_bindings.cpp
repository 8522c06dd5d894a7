// Gamepad codes of the hotkeys at start: the title's direct shortcut and the player's bindings.
#include "frontend/startup/config_steps/hotkey_bindings.h"

#include <cmath>
#include <cstdio>

#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "platform/sdl/sdl3.h"

namespace {

constexpr int32_t kChordBase = 1000;
// Back (bit 4) held with R3, R1 or L1 (bits 8, 10 and 9): rewind, save-state menu, fast forward.
constexpr int32_t kSelectChord[3] = {1272, 2040, 1528};

int action_number(const std::string& action) {
    const char* const names[] = {"rewind", "save_state_menu", "fast_forward", "fast_forward_toggle"};
    for (int i = 0; i < 4; ++i) {
        if (action == names[i]) return i;
    }
    return -1;
}

int32_t& pad_code(HotkeyPadValues& h, int action) {
    switch (action) {
        case kHotkeyRewind: return h.rewind_pad;
        case kHotkeySaveStateMenu: return h.save_state_menu_pad;
        case kHotkeyFastForward: return h.fast_forward_pad;
        default: return h.fast_forward_toggle_pad;
    }
}

int32_t default_code(const HotkeyPadValues& h, int action) {
    if (h.direct_action == action) return kChordBase + (int32_t(1) << h.direct_button);
    return h.select_shortcuts ? kSelectChord[action] : 0;
}

}  // namespace

void apply_title_direct_shortcut(const std::string& action, const std::string& button) {
    const int number = action_number(action);
    const int bit = SDL_GetGamepadButtonFromString(button.c_str());
    if (number < 0 || bit < 0 || bit > 25) {
        std::fprintf(stderr, "psxzorv: [controller] direct_shortcut '%s' / button '%s' not recognised; ignored\n",
                     action.c_str(), button.c_str());
        return;
    }
    HotkeyPadValues& h = game_run_values().hotkeys;
    h.direct_action = number;
    h.direct_button = bit;
    pad_code(h, number) = kChordBase + (int32_t(1) << bit);
}

void set_select_shortcuts(bool on) {
    HotkeyPadValues& h = game_run_values().hotkeys;
    h.select_shortcuts = on;
    if (on) return;
    for (int action = kHotkeyRewind; action <= kHotkeyFastForward; ++action) {
        if (pad_code(h, action) == kSelectChord[action]) pad_code(h, action) = 0;
    }
}

bool hotkey_pad_code_valid(int32_t code) {
    return code == 0 || (code >= 1 && code <= 26) || (code >= 100 && code <= 111) || code >= 1001;
}

void apply_hotkey_settings(const PSXZorvV4::UserSettings& s) {
    HotkeyPadValues& h = game_run_values().hotkeys;
    const struct {
        bool given;
        int32_t code;
        int action;
    } pads[] = {{s.has_rewind_pad, s.rewind_pad, kHotkeyRewind},
                {s.has_save_state_menu_pad, s.save_state_menu_pad, kHotkeySaveStateMenu},
                {s.has_fast_forward_pad, s.fast_forward_pad, kHotkeyFastForward}};
    for (const auto& pad : pads) {
        if (pad.given) pad_code(h, pad.action) = hotkey_pad_code_valid(pad.code) ? pad.code : default_code(h, pad.action);
    }
    if (s.has_fast_forward_speed) {
        const double speed = s.fast_forward_speed;
        h.fast_forward_speed =
            std::isfinite(speed) ? std::floor(std::fmin(std::fmax(speed, 1.0), 5.0) * 10.0 + 0.5) / 10.0 : 4.0;
    }
    if (s.has_fast_forward_mode) h.fast_forward_toggle = s.fast_forward_toggle;
    if (s.has_fast_forward_toggle_pad) {
        h.fast_forward_toggle_pad = hotkey_pad_code_valid(s.fast_forward_toggle_pad) ? s.fast_forward_toggle_pad : 0;
    }
}

void hand_hotkeys_to_frame_loop(FrameLoopConfig* config) {
    const HotkeyPadValues& h = game_run_values().hotkeys;
    frame_set_hotkey_pad(HOTKEY_PAD_REWIND, h.rewind_pad);
    frame_set_hotkey_pad(HOTKEY_PAD_SAVE_STATE_MENU, h.save_state_menu_pad);
    frame_set_hotkey_pad(HOTKEY_PAD_FAST_FORWARD, h.fast_forward_pad);
    frame_set_hotkey_pad(HOTKEY_PAD_FAST_FORWARD_LOCK, h.fast_forward_toggle_pad);
    frame_set_fast_forward_setting(h.fast_forward_speed);
    config->fast_forward_toggle = h.fast_forward_toggle ? 1 : 0;
}
