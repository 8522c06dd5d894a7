// The launcher's netplay screens: the how-to-play choice (view 8), whose online card follows the
// netplay table's sign-in (unavailable without a table), and the sign-in page (view 9).
#pragma once

#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// What the netplay screens keep between frames (one launcher window per process).
struct NetplayScreenState {
    int mode;             // 0 none, 1 LAN / Direct IP, 2 online
    bool list_requested;  // the lobby list was asked for
    char status[160];     // the status line, shown in the warning colour
    // Prompts waiting to be shown, and what they edit.
    bool player_name_prompt;
    bool network_settings_prompt;
    bool join_direct_prompt;
    bool host_lobby_prompt;
    bool join_lobby_prompt;
    bool moderation_prompt;
    bool report_prompt;
    bool automatch_prompt;  // the server offers several automatch queues to pick from
    bool match_found_prompt;  // the matchmaker offers a match (automatch state 2 or 3)
    char name_edit[64];
    char name_error[128];
    char lobby_url[256];
    char host_lobby_name[96];
    char host_ip[64];
    char port[16];
    char preferred_ip[64];
    char join_host[64];
    char join_port[16];
    char join_password[64];
    bool lan_lobby;               // the Host Lobby prompt creates a LAN / Direct IP lobby
    int room_size_cache;          // the last room capacity the table gave, 0 none
    int selected_lobby;           // the browser's selected lobby, -1 none
    char lan_lobby_address[96];   // "host:port" of the LAN / Direct IP room joined
    int host_address_count;
    char host_addresses[8][2][64];  // address and label of each address this machine can host on
    bool name_prompt_offered;     // the name dialog was opened once
    char lobby_chat[256];         // the room chat's input
    uint32_t lobby_chat_serial;   // the last chat serial seen
    bool lobby_chat_refocus;      // give the chat input the focus again
    char host_name_error[128];    // the lobby name was refused
    char host_password[64];
    char create_error[160];       // why "Create Lobby" failed; cleared while the prompt is closed
    char lobby_password[64];      // the Join Lobby prompt's password for a locked lobby
    int report_reason;            // index into the report reasons, 0..6
    char report_note[512];
    char report_error[128];
    char report_message_ref[40];  // the reported message; empty when none was stored
    char report_name[64];         // the reported player's name
    // Lobby Settings and Lobby Mods.
    bool lobby_settings_open;
    bool lobby_mods_open;
    char public_ip[64];           // this machine's public address, fetched once
    bool public_ip_fetched;
    char relay[200];              // the match relay's text
    int input_delay;              // frames, 2..20
    bool manual_delay;
    int input_prediction;         // frames, 2..16
    bool manual_prediction;
    bool rollback;
};

extern NetplayScreenState g_netplay_screen;

// Reads "saves/netplay/network settings" into the screen state (the lobby browser does, once per
// process).
void netplay_read_network_settings(const LauncherModel* model);
// With netplay on and two or more view sizes offered by the game: the "Your display" combo over them,
// bound to the player's own view size.
void np_view_size_combo(LauncherModel* model);
// True when the game hands the launcher a netplay table and turns netplay on.
bool netplay_table_present(const LauncherModel* model);
// One selectable mode card, width x 150, drawn hot while hovered or focused; a `primary` card has the
// highlighted title and the accent outline. Leaves the cursor 14 pixels below it; true when clicked.
bool np_mode_card(const LauncherTheme* theme, const char* id, const char* title, const char* text, float width,
                  bool primary);
void draw_netplay_mode_view(LauncherModel* model, const LauncherTheme* theme);
void draw_netplay_signin_view(LauncherModel* model, const LauncherTheme* theme);
// Stops the sign-in check and wait timers of views 8 and 9 (tests).
void netplay_views_reset_timers(void);
