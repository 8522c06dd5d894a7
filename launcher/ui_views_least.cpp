// Stand-in until the binding stores are built: assist keys go straight to config.ini.
#include <SDL.h>
#include <imgui.h>

#include "launcher/ini_kv_write.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui_assets.h"
#include "launcher/ui_views.h"

namespace {

// The [KeyMap] key each PlayStation assist action shares with a hotkey.
constexpr const char* kAssistKeyNames[] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};

}  // namespace

extern "C" void launcher_binds_set_assist_key(LauncherModel* m, int action, int key) {
    if (m == nullptr || action < 0 || action >= 4) return;
    const char* name = key != 0 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : "";
    const char* path = launcher_binds_config_path();
    launcher_ini_kv_write(path[0] != '\0' ? path : "config.ini", "KeyMap", kAssistKeyNames[action],
                          name[0] != '\0' ? name : "None");
}
