// The host shortcuts' keys for the launcher, read from the run's key map.
#include "frontend/game_run/launcher_services/launcher_shortcut_keys.h"

#include <string>

#include "devices/input/input_config.h"
#include "frontend/frame_loop/input/host_keymap.h"

namespace {

// In the order of the launcher's shortcut rows, which share these [KeyMap] entries.
constexpr int kActions[4] = {HOST_KEY_REWIND, HOST_KEY_SAVE_STATE_MENU, HOST_KEY_TURBO, HOST_KEY_TURBO_TOGGLE};

}  // namespace

void launcher_shortcut_keys(const char* argv0, int32_t shown[4]) {
    const std::string file = input_files_folder(argv0) + "/config.ini";
    host_keymap_load(file.c_str());
    for (int i = 0; i < 4; ++i) {
        HostKeyBinding bindings[HOST_KEY_MAX_BINDINGS];
        shown[i] = host_keymap_bindings(kActions[i], bindings) > 0 ? bindings[0].scancode : 0;
    }
}

void launcher_shortcut_key_defaults(int32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = host_keymap_default_scancode(kActions[i]);
}
