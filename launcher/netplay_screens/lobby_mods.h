// The Lobby view's mod dialogs: "Lobby Mods", where the host picks the room's mod features and a
// guest sees the host's set and fetches what is missing, and "Mod files needed", which asks for
// the files the room's mods use from this player's own copies of other games.
#pragma once

#include <string>
#include <vector>

#include "launcher/model/launcher_records.h"

struct LauncherModel;
struct LauncherTheme;
struct LobbyMissingFile;

// Drawn each frame while the model has a mod provider; opens while the Lobby Mods flag is set.
void lobby_mods_dialog(LauncherModel* model, const LauncherTheme* theme, const ZorvLauncherCNetplayCallbacks* table,
                       bool host);
// Opens by itself when the room needs more files than before; `skip` leaves it out this frame.
void lobby_mod_files_dialog(LauncherModel* model, const LauncherTheme* theme, const ZorvLauncherCNetplayCallbacks* table,
                            bool host, bool skip);
// The key of a list of missing files: "package/feature/resource;" for each entry.
std::string lobby_mod_files_key(const std::vector<LobbyMissingFile>& files);
// The status after a row's download: empty when fetching started (0), else the refusal.
std::string lobby_mod_download_message(int result, const char* title);
// Forgets the remembered files and closes the dialog (tests; the launcher keeps them for its run).
void lobby_mod_files_reset(void);
