// The netplay footer of the lobby browser and the netplay prompts that need no netplay table:
// Player Name, Network Settings and Join Direct. Actions that need the table do nothing here.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// A port text that is a decimal number from 1 to 65535 with nothing after it.
bool netplay_port_text_ok(const char* text);
// Writes "saves/netplay/network settings" under the model's user folder; false when it could not.
bool np_save_network_settings(const LauncherModel* model);
// Stores a new player name; a lobby still named after the old one follows the new name.
void netplay_set_player_name(LauncherModel* model, const char* name);
// The lobby browser's footer row (view 3), drawn at (x, y) up to `right`.
void draw_netplay_footer(LauncherModel* model, const LauncherTheme* theme, float x, float y, float right);
// Opens and draws the raised prompts; called by the main screen after the launcher's own prompts.
void draw_netplay_prompts(LauncherModel* model, const LauncherTheme* theme);
