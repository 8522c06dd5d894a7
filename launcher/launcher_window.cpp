// Launcher window entry: hands the records to the stand-in for the player, or goes on.
#include "launcher/launcher_window.h"

namespace {
ZorvLauncherStandIn s_stand_in = nullptr;
int s_preserve_sdl = 0;
}  // namespace

extern "C" int zorv_launcher_run_window(const char*, ZorvLauncherCSettings* settings,
                                        const ZorvLauncherCGameInfo* game_info, const char*, const char* disc_path,
                                        char* chosen_image, size_t chosen_image_size) {
    if (s_stand_in == nullptr) return ZORV_LAUNCHER_GO_ON;
    return s_stand_in(settings, game_info, disc_path, chosen_image, chosen_image_size);
}

extern "C" void zorv_launcher_set_preserve_sdl(int preserve) { s_preserve_sdl = preserve != 0; }

extern "C" int zorv_launcher_preserve_sdl(void) { return s_preserve_sdl; }

extern "C" void zorv_launcher_set_stand_in(ZorvLauncherStandIn stand_in) { s_stand_in = stand_in; }
