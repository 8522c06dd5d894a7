// What the netplay views do with the product's netplay callbacks: list and join lobbies, find the
// addresses to host on, take a pending match launch, and turn error codes into messages.
#pragma once

#include "launcher/model/launcher_records.h"

struct LauncherModel;

// The table's slots these actions call.
enum {
    NP_SLOT_LOBBY_SERVER_NAME = 1,
    NP_SLOT_CONNECT = 3,
    NP_SLOT_IS_CONNECTED = 4,
    NP_SLOT_SET_LOBBY_SERVER = 2,
    NP_SLOT_SET_PLAYER_NAME = 6,
    NP_SLOT_REQUEST_LOBBY_LIST = 8,
    NP_SLOT_LOBBY_COUNT = 9,
    NP_SLOT_LOBBY_GET = 10,
    NP_SLOT_LAN_ADDRESS = 11,
    NP_SLOT_JOIN_LOBBY = 14,
    NP_SLOT_LAUNCH_CONSUMED = 26,
    NP_SLOT_LAUNCH_GET = 27,
    NP_SLOT_HOST_ADDRESS_GET = 28,
    NP_SLOT_LAST_ERROR = 30,
    NP_SLOT_CLEAR_ERROR = 31,
    NP_SLOT_IS_CONNECTING = 45,
    NP_SLOT_ONLINE_COUNT = 84,
    NP_SLOT_ONLINE_GET = 85,
    NP_SLOT_SERVER_CHAT_SEND = 86,
    NP_SLOT_SERVER_CHAT_COUNT = 87,
    NP_SLOT_SERVER_CHAT_GET = 88,
    NP_SLOT_CHECK_PLAYER_NAME = 89,
    NP_SLOT_SIGN_IN_OFFERED = 90,
    NP_SLOT_START_SIGN_IN = 91,
    NP_SLOT_SIGN_IN_STATE = 92,
    NP_SLOT_SIGNED_IN_NAME = 93,
    NP_SLOT_ACCOUNT_HANDLE = 94,
    NP_SLOT_SIGN_IN_ERROR = 95,
    NP_SLOT_SIGN_OUT = 96,
    NP_SLOT_RENAME_ACCOUNT = 97,
    NP_SLOT_SET_BLOCKED = 99,
    NP_SLOT_LAN_DISCOVERY = 100,
    NP_SLOT_AUTOMATCH_OFFERED = 101,
    NP_SLOT_AUTOMATCH_CHOICE_COUNT = 102,
    NP_SLOT_AUTOMATCH_CHOICE_GET = 103,
    NP_SLOT_AUTOMATCH_JOIN = 104,
    NP_SLOT_AUTOMATCH_LEAVE = 105,
    NP_SLOT_AUTOMATCH_STATE = 106,
    NP_SLOT_AUTOMATCH_QUEUED_SECONDS = 107,
    NP_SLOT_AUTOMATCH_WAITING = 108,
    NP_SLOT_MATCHMAKING_MESSAGE = 111,
    NP_SLOT_NETWORK_LOADED_A = 120,
    NP_SLOT_GUESTS_UNCONNECTED = 123,
    NP_SLOT_NETWORK_LOADED_B = 124,
};

// A lobby of the list as `lobby_get` fills it (zeroed by the caller).
struct ZorvLauncherCNetplayLobby {
    char id[204];  // "lan:host:port" for a LAN or direct-IP lobby
    int32_t room_size;  // the player capacity; 0 or 1 when not given
    int32_t password_required;
    int32_t players;
    int32_t spectators_allowed;
    int32_t spectators;
    int32_t spectator_capacity;
    int32_t latency_ms;  // negative: unknown
    int32_t latency_estimated;
    int32_t link_kind;  // 1: a two-console link room
    char name[96];
    char country[4];  // two-letter code, empty when unknown
};
static_assert(sizeof(ZorvLauncherCNetplayLobby) == 340);
static_assert(offsetof(ZorvLauncherCNetplayLobby, room_size) == 204);
static_assert(offsetof(ZorvLauncherCNetplayLobby, password_required) == 208);
static_assert(offsetof(ZorvLauncherCNetplayLobby, latency_ms) == 228);
static_assert(offsetof(ZorvLauncherCNetplayLobby, name) == 240);
static_assert(offsetof(ZorvLauncherCNetplayLobby, country) == 336);

// A player on the lobby server as `online_get` fills it (zeroed by the caller).
struct ZorvLauncherCNetplayOnlinePlayer {
    char name[64];
    char account_id[40];
    char country[4];
    int32_t is_self;
    int32_t in_lobby;
    int32_t hosting;
    char lobby_name[96];
};
static_assert(sizeof(ZorvLauncherCNetplayOnlinePlayer) == 216);
static_assert(offsetof(ZorvLauncherCNetplayOnlinePlayer, is_self) == 108);
static_assert(offsetof(ZorvLauncherCNetplayOnlinePlayer, lobby_name) == 120);

struct ZorvLauncherCNetplayHostAddress {
    char address[64];
    char label[64];
};
static_assert(sizeof(ZorvLauncherCNetplayHostAddress) == 128);

// The netplay table when the model offers it (netplay on and a table), else null.
const ZorvLauncherCNetplayCallbacks* np_table(const LauncherModel* model);
void np_connect_and_list(LauncherModel* model);
void np_refresh_host_ip(LauncherModel* model);
// The browser's refresh: LAN discovery and the list in LAN mode, else connect and list; no lobby
// stays selected.
void np_refresh_lobby_list(LauncherModel* model);
// The browser's Host Lobby: refused without a usable disc, asks for a player name first when not
// signed in, then finds the addresses to host on and opens the host dialog.
void np_host_lobby_action(LauncherModel* model);
// The browser's Automatch: leaves the queue while queued, asks for a queue when the server offers
// several, else joins the default queue.
void np_automatch_action(LauncherModel* model);
// Joins the automatch queue named `choice` (empty: the server's default queue); a refusal puts the
// matchmaker's message, or a plain one, on the status line.
void np_automatch_join(LauncherModel* model, const char* choice);
// The table's automatch state: 1 queued, 2 match offered, 3 accepted and waiting; 0 without one.
int np_automatch_state(const ZorvLauncherCNetplayCallbacks* table);
void np_join_selected(LauncherModel* model);
// Takes a pending launch: refused without a launchable image (consumed) or when the lobby's mods
// cannot be committed (left pending); otherwise copied into the settings and the window closes.
void np_try_launch(LauncherModel* model);
// Turns the table's last error code into its message and clears it.
void np_ingest_last_error(LauncherModel* model, const ZorvLauncherCNetplayCallbacks* table);
// The local player's seat in the room (0-based): the seat of the table's pending launch, else the
// seat whose name is the player's nickname (or the account's name); 0 when neither says.
int np_guess_local_seat(const LauncherModel* model);
