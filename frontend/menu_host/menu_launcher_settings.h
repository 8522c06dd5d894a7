// The launcher settings a menu posted, applied to the running game on the emulation thread.
#pragma once

#include <string>

#include "frontend/menu_host/menu_host.h"

// Player 1's device, pad type and dead zone, the volume and the video settings of `r`; the changes
// are remembered in settings.toml at `settings_path` (empty: not remembered). A settings file that
// does not parse is left as it is.
void menu_host_apply_launcher_settings(const MenuLauncherRequest& r, const std::string& settings_path);
