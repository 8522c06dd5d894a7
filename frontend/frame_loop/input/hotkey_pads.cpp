// Gamepad hot keys of player 1, on the emulation thread.
#include "frontend/frame_loop/input/hotkey_pads.h"

#include "devices/input/host_input_state.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/pad_sampling.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/pacing/fast_forward.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"

namespace {

int s_bindings[HOTKEY_PAD_COUNT] = {};
uint32_t s_direct_mask = 0;
uint32_t s_held = 0;
uint32_t s_hidden = 0;
bool s_prev_combo = false;
bool s_prev_menu = false;
bool s_prev_rewind = false;
bool s_prev_lock = false;
bool s_prev_fast_forward = false;

SDL_Gamepad* player_gamepad() {
    const FrameLoopServices& s = *frame_services();
    return s.player_gamepad ? s.player_gamepad() : nullptr;
}

bool rewind_open() {
    const FrameLoopServices& s = *frame_services();
    return s.rewind_is_open && s.rewind_is_open();
}

// The one button of a single-button chord, or -1.
int single_button(int binding) {
    if (binding < 1001) return -1;
    const uint32_t mask = uint32_t(binding - 1000);
    if (mask & (mask - 1)) return -1;
    for (int b = 0; b < 32; ++b) {
        if (mask == (1u << b)) return b;
    }
    return -1;
}

uint32_t pressed_mask(SDL_Gamepad* pad) {
    uint32_t mask = 0;
    if (!pad) return 0;
    for (int b = 0; b < 26; ++b) {
        if (host_gamepad_button(pad, SDL_GamepadButton(b))) mask |= 1u << b;
    }
    return mask;
}

}  // namespace

extern "C" void frame_set_hotkey_pad(int index, int binding) {
    if (index >= 0 && index < HOTKEY_PAD_COUNT) s_bindings[index] = binding;
}

extern "C" int frame_hotkey_pad(int index) {
    return index >= 0 && index < HOTKEY_PAD_COUNT ? s_bindings[index] : 0;
}

extern "C" int psx_mod_allow_direct_shortcut(int number) {
    if (number < 0 || number >= HOTKEY_PAD_COUNT) return 0;
    s_direct_mask |= 1u << number;
    return 1;
}

extern "C" int frame_hotkey_direct(int index) {
    if (index < 0 || index >= HOTKEY_PAD_COUNT || !((s_direct_mask >> index) & 1u)) return 0;
    if (index != HOTKEY_PAD_REWIND) return 1;
    const FrameLoopServices& s = *frame_services();
    const bool enabled = s.rewind_enabled && s.rewind_enabled();
    const bool blocked = s.rewind_title_blocked && s.rewind_title_blocked();
    return enabled && !blocked ? 1 : 0;
}

extern "C" int frame_hotkey_pad_down(int index) {
    if (index < 0 || index >= HOTKEY_PAD_COUNT) return 0;
    return hotkey_shortcut_down(index, s_bindings[index]);
}

extern "C" void frame_hotkey_masks_step(void) {
    uint32_t hotkeys = 0;
    for (int i = 0; i < HOTKEY_PAD_COUNT; ++i) {
        const int button = single_button(s_bindings[i]);
        if (button >= 0 && frame_hotkey_direct(i)) hotkeys |= 1u << button;
    }
    const uint32_t pressed = pressed_mask(player_gamepad());
    const uint32_t previous = s_held;
    s_held = pressed & (hotkeys | previous);
    // A button that was a hot key when pressed stays hidden until it is released.
    s_hidden = (pressed & previous) | hotkeys;
}

extern "C" uint32_t frame_hotkey_hidden_mask(void) { return s_hidden; }

extern "C" void frame_menu_combination_step(void) {
    const FrameLoopServices& s = *frame_services();
    SDL_Gamepad* pad = player_gamepad();
    const bool combo = pad && host_gamepad_button(pad, SDL_GAMEPAD_BUTTON_BACK) &&
                       host_gamepad_button(pad, SDL_GAMEPAD_BUTTON_LEFT_STICK);
    SDL_Window* window = frame_window_get();
    const bool focused = window && SDL_WindowHasInputFocus(window);
    if (combo && !s_prev_combo && focused && !savestate_menu_is_open() && !rewind_open() && s.runtime_menu_open) {
        s.runtime_menu_open();
    }
    s_prev_combo = combo;
}

extern "C" void frame_menu_combination_set_held(int held) { s_prev_combo = held != 0; }

extern "C" void frame_gamepad_hotkeys_step(void) {
    const FrameLoopServices& s = *frame_services();
    const bool menu = frame_hotkey_pad_down(HOTKEY_PAD_SAVE_STATE_MENU) != 0;
    if (menu && !s_prev_menu && !rewind_open()) savestate_menu_toggle(0);
    s_prev_menu = menu;

    const bool rewind = frame_hotkey_pad_down(HOTKEY_PAD_REWIND) != 0;
    if (rewind && !s_prev_rewind && !rewind_open()) {
        psx_local_mouse_reset();
        if (s.rewind_toggle) s.rewind_toggle();
    }
    s_prev_rewind = rewind;

    const bool lock = frame_hotkey_pad_down(HOTKEY_PAD_FAST_FORWARD_LOCK) != 0;
    const bool fast_forward = frame_fast_forward_key_held() != 0;
    const bool toggle_mode = frame_loop_config()->fast_forward_toggle != 0;
    if ((lock && !s_prev_lock) || (toggle_mode && fast_forward && !s_prev_fast_forward)) fast_forward_toggle_flip();
    s_prev_lock = lock;
    s_prev_fast_forward = fast_forward;
}

extern "C" void frame_direct_shortcuts_reset(void) { s_direct_mask = 0; }

extern "C" void frame_hotkey_pads_reset(void) {
    for (int& b : s_bindings) b = 0;
    s_direct_mask = 0;
    s_held = s_hidden = 0;
    s_prev_combo = s_prev_menu = s_prev_rewind = s_prev_lock = s_prev_fast_forward = false;
}
