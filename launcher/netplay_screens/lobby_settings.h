// The Lobby view's "Lobby Settings" dialog: the room's addresses and the match settings, which the
// host edits and a guest only reads.
#pragma once

#include <cstddef>

#include "launcher/model/launcher_records.h"

struct LauncherModel;
struct LauncherTheme;

// Splits a LAN lobby address "host:port" at its last ':'; without one the port is "7777".
void lobby_split_address(const char* address, char* ip, size_t ip_size, char* port, size_t port_size);
// Drawn each frame; opens while the Lobby Settings flag is set.
void lobby_settings_dialog(LauncherModel* model, const LauncherTheme* theme, const ZorvLauncherCNetplayCallbacks* table,
                           bool host);
// The host pulls the match settings from the room again the next time the dialog is drawn
// (the shell on entering or leaving the Lobby view and on opening the dialog).
void lobby_settings_repull(void);
