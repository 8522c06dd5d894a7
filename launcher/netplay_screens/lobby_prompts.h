// The netplay prompts around lobbies and other players: Host Lobby, Join Lobby, Ignored & Blocked and
// Report Message. What needs the netplay table (creating, joining, sending a report) does nothing
// without one.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// The largest room the game can seat for a LAN / Direct IP lobby or an online one (2..8).
int launcher_model_netplay_room_max_players(const LauncherModel* model, bool lan);
// "Create Lobby" is usable: a port of 1..65535, a host address that was found, and a usable disc.
bool netplay_create_lobby_ready(const char* port, const char* host_ip, bool disc_ok);
// The report reason for a stored index: its id for the server and its label ("other" for index 6);
// an index outside 0..6 counts as 0.
const char* netplay_report_reason_id(int index);
const char* netplay_report_reason_label(int index);
// "Send Report" is usable: the table has a report slot and a message reference was stored.
bool netplay_report_ready(bool report_slot, const char* message_ref);

// "Create Lobby": checks the name and the disc, finds the port, sends the match settings and creates
// the lobby through the table; a refusal lands in the create error (or the name error) and the
// prompt stays raised, success lowers it.
void netplay_create_lobby(LauncherModel* model);
// "Join" of the Join Lobby prompt: joins the selected lobby with the typed password; a refusal lands
// on the status line and the prompt stays raised.
void netplay_join_locked_lobby(LauncherModel* model);
// "Send Report": the stored message with the reason and the note; success closes the prompt and
// says so on the status line, a refusal keeps it open with the report error.
void netplay_send_report(LauncherModel* model);

void draw_host_lobby_prompt(LauncherModel* model, const LauncherTheme* theme);
void draw_join_lobby_prompt(LauncherModel* model, const LauncherTheme* theme);
void draw_moderation_prompt(const LauncherTheme* theme);
void draw_report_prompt(LauncherModel* model, const LauncherTheme* theme);
