// The front end's side of a disc change: the run follows the new disc, the player's settings
// remember it for the next start, and the player is told.
#pragma once

#include <string>

// Installs the hook for this run; settings_path names the player's settings.toml (may be empty).
void disc_tray_install_front_end_hook(const std::string& settings_path);
// The hook itself: disc number n now mounted from path.
void disc_tray_front_end_hook(void* user, int n, const char* path);
