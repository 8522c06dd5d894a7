// Assist keys: the PlayStation host shortcuts' single keys, shared with the hotkeys of [KeyMap].
#include "launcher/bindings/assist_keys.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "launcher/bindings/ini_kv_write.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"

namespace {

// The [KeyMap] key each assist action shares with a hotkey.
constexpr const char* kNames[4] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};

bool s_unsaved = false;
std::string s_reason;  // why, when the write said so

bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

}  // namespace

extern "C" void launcher_binds_set_assist_key(LauncherModel* m, int action, int key) {
    if (m == nullptr || m->game == nullptr || !is_psx(m) || action < 0 || action > 3 || action >= m->game->assist_count) {
        return;
    }
    const char* name = key > 0 && key < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : "";
    const char* path = launcher_binds_config_path();
    s_unsaved = launcher_ini_kv_write(path[0] != '\0' ? path : "config.ini", "KeyMap", kNames[action],
                                      name != nullptr && name[0] != '\0' ? name : "None") == 0;
    s_reason = s_unsaved ? launcher_ini_kv_failure() : "";
    m->settings.assist_keys[action] = key;
}

extern "C" int launcher_binds_assist_unsaved(void) { return s_unsaved ? 1 : 0; }

extern "C" const char* launcher_binds_assist_unsaved_reason(void) { return s_reason.c_str(); }
