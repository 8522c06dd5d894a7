// Host key map: the 19 host actions bound to keys by config.ini's [KeyMap] section.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum HostKeyAction {
    HOST_KEY_FULLSCREEN = 0,
    HOST_KEY_TURBO,
    HOST_KEY_VOLUME_UP,
    HOST_KEY_VOLUME_DOWN,
    HOST_KEY_DISPLAY_PERF,
    HOST_KEY_REWIND,
    HOST_KEY_SAVE_STATE_MENU,
    HOST_KEY_SCANLINES,
    HOST_KEY_TURBO_TOGGLE,
    HOST_KEY_CAPTURE_MARK,
    HOST_KEY_OPEN_LAUNCHER,
    HOST_KEY_MOUSE_CAPTURE,
    HOST_KEY_REPLAY_RECORD,
    HOST_KEY_RUNTIME_MENU,
    HOST_KEY_SWAP_CONTROLLER_PORTS,
    HOST_KEY_ANALOG_MODE,
    HOST_KEY_QUICK_SAVE,
    HOST_KEY_QUICK_LOAD,
    HOST_KEY_SCREENSHOT,
    HOST_KEY_ACTION_COUNT
};

enum { HOST_KEY_SHIFT = 0x0003, HOST_KEY_CTRL = 0x00C0, HOST_KEY_ALT = 0x0300, HOST_KEY_MAX_BINDINGS = 4 };

struct HostKeyBinding {
    int32_t keycode;
    int32_t scancode;
    uint32_t modifiers;
};

// Rebuilds the table: the file's [KeyMap] entries, then the defaults for untouched actions.
int host_keymap_load(const char* path);
int host_keymap_match_event(int action, int32_t keycode, int32_t scancode, uint32_t modifiers);
int host_keymap_match(int action, int32_t keycode, uint32_t modifiers);
int host_keymap_down(int action, const uint8_t* key_state, uint32_t modifiers);
const char* host_keymap_label(int action, char* buffer, size_t size);
// The action's bindings (count returned, at most 4 copied).
int host_keymap_bindings(int action, HostKeyBinding* out);
// The scancode of the action's first default binding; 0 when it has none.
int32_t host_keymap_default_scancode(int action);

}  // extern "C"
