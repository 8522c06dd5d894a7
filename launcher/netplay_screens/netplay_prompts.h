// The Player Name, Network Settings and Join Direct prompts, the header's player-name button, and the
// hub that draws every netplay prompt. Actions that need the netplay table do nothing without one.
#pragma once

#include <imgui.h>

struct LauncherModel;
struct LauncherTheme;

// Opens the modal `title` centred on the viewport when `raised` and it is not open yet (`width` 0:
// sized to its content); true while it is drawn, to be ended with ImGui::EndPopup.
bool netplay_begin_prompt(const char* title, bool* raised, float width);
// Lowers the flag and closes the current modal.
void netplay_close_prompt(bool* raised);
// A port text that is a decimal number from 1 to 65535 with nothing after it.
bool netplay_port_text_ok(const char* text);
// Writes "saves/netplay/network settings" under the model's user folder; false when it could not or a
// value would forge a line of the file.
bool np_save_network_settings(const LauncherModel* model);
// Stores a new player name; a lobby still named after the old one follows the new name.
void netplay_set_player_name(LauncherModel* model, const char* name);
// Network Settings' address field takes the table's current lobby server address (empty without).
void netplay_reset_server_url(const LauncherModel* model);
// The header's player-name button of views 3 and 8: the account's name, the player name or "Set
// player name"; pressing it opens the Player Name prompt on that name.
void netplay_player_name_button(LauncherModel* model, ImVec2 size);
// Network Settings' "Save": the table takes the server address (and the player name), connects
// unless it is connected or connecting and refreshes; the address is saved.
void netplay_apply_server_url(LauncherModel* model);
// "Join Direct": joins the LAN host at the typed address and port through the table; a refusal lands
// on the status line and the prompt stays raised.
void netplay_join_direct(LauncherModel* model);
// Opens and draws the raised prompts; called by the main screen after the launcher's own prompts.
void draw_netplay_prompts(LauncherModel* model, const LauncherTheme* theme);
