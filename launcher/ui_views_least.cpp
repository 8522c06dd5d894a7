// Stand-in until the mods page and the binding stores are built: the Mods page shows its status
// and listed features, and assist keys go straight to config.ini.
#include <SDL.h>
#include <imgui.h>

#include "launcher/ini_kv_write.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/mod_listing.h"
#include "launcher/ui_views.h"
#include "mods/launcher_provider.h"

namespace {

// The [KeyMap] key each PlayStation assist action shares with a hotkey.
constexpr const char* kAssistKeyNames[] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};

}  // namespace

void draw_mods(LauncherModel* m, const LauncherTheme* th) {
    if (m->mod_status[0] != '\0') {
        ImGui::TextColored(ImVec4(th->warn.r, th->warn.g, th->warn.b, th->warn.a), "%s", m->mod_status);
    }
    const ZorvLauncherCModProvider* p = m->game != nullptr ? m->game->mod_provider : nullptr;
    if (p == nullptr || p->feature_count == nullptr || p->feature_get == nullptr) return;
    const int count = p->feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        ZorvLauncherCModFeature feature{};
        if (p->feature_get(p->context, i, &feature) != 0 && launcher_mod_feature_listed(p, &feature) != 0) {
            ImGui::TextUnformatted(feature.name);
        }
    }
}

extern "C" void launcher_binds_set_assist_key(LauncherModel* m, int action, int key) {
    if (m == nullptr || action < 0 || action >= 4) return;
    const char* name = key != 0 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : "";
    const char* path = launcher_binds_config_path();
    launcher_ini_kv_write(path[0] != '\0' ? path : "config.ini", "KeyMap", kAssistKeyNames[action],
                          name[0] != '\0' ? name : "None");
}
