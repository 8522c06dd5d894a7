// The room as the lobby screens draw it: a per-frame copy out of the product's netplay callbacks,
// and the mod files a room still needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/model/launcher_records.h"
#include "mods/package_store/selection/launcher_provider.h"

struct LauncherModel;

extern "C" {

// One room member as `member_get` fills it (the caller zeroes it first).
struct ZorvLauncherCNetplayMember {
    int32_t seat;  // player seats from 0; spectator places from the room's first spectator seat
    char name[64];  // empty: the seat is free
    char account_id[40];
    int32_t ready;
    int32_t host;
    int32_t latency_ms;  // negative: not measured
    int32_t local;
    int32_t bios_reported;
    int32_t has_retail_bios;
    int32_t uses_openbios;
    int32_t spectator;
    int32_t memcard_capable;
    int32_t has_slot1_card;
    int32_t offers_card;
    char country[4];
    int32_t needs_report;
    int32_t missing_mods;
    int32_t unselected_files;
    char needed_files[256];  // "package/feature" entries separated by ';'
};
static_assert(sizeof(ZorvLauncherCNetplayMember) == 424);
static_assert(offsetof(ZorvLauncherCNetplayMember, name) == 4);
static_assert(offsetof(ZorvLauncherCNetplayMember, account_id) == 68);
static_assert(offsetof(ZorvLauncherCNetplayMember, ready) == 108);
static_assert(offsetof(ZorvLauncherCNetplayMember, host) == 112);
static_assert(offsetof(ZorvLauncherCNetplayMember, latency_ms) == 116);
static_assert(offsetof(ZorvLauncherCNetplayMember, local) == 120);
static_assert(offsetof(ZorvLauncherCNetplayMember, bios_reported) == 124);
static_assert(offsetof(ZorvLauncherCNetplayMember, has_retail_bios) == 128);
static_assert(offsetof(ZorvLauncherCNetplayMember, uses_openbios) == 132);
static_assert(offsetof(ZorvLauncherCNetplayMember, spectator) == 136);
static_assert(offsetof(ZorvLauncherCNetplayMember, memcard_capable) == 140);
static_assert(offsetof(ZorvLauncherCNetplayMember, has_slot1_card) == 144);
static_assert(offsetof(ZorvLauncherCNetplayMember, offers_card) == 148);
static_assert(offsetof(ZorvLauncherCNetplayMember, country) == 152);
static_assert(offsetof(ZorvLauncherCNetplayMember, needs_report) == 156);
static_assert(offsetof(ZorvLauncherCNetplayMember, missing_mods) == 160);
static_assert(offsetof(ZorvLauncherCNetplayMember, unselected_files) == 164);
static_assert(offsetof(ZorvLauncherCNetplayMember, needed_files) == 168);

// One of the room's mods as `lobby_mod_get` fills it.
struct ZorvLauncherCNetplayLobbyMod {
    char package_id[96];
    char version[32];
    char title[64];
    int32_t installed;
    char note[96];  // why the mod is unavailable here; empty when none
    int32_t builtin;
    int32_t unused;
    char host_runs[192];  // lines separated by newlines
    char features[192];   // feature ids separated by ','
};
static_assert(sizeof(ZorvLauncherCNetplayLobbyMod) == 684);
static_assert(offsetof(ZorvLauncherCNetplayLobbyMod, version) == 96);
static_assert(offsetof(ZorvLauncherCNetplayLobbyMod, title) == 128);
static_assert(offsetof(ZorvLauncherCNetplayLobbyMod, installed) == 192);
static_assert(offsetof(ZorvLauncherCNetplayLobbyMod, note) == 196);
static_assert(offsetof(ZorvLauncherCNetplayLobbyMod, builtin) == 292);
static_assert(offsetof(ZorvLauncherCNetplayLobbyMod, unused) == 296);
static_assert(offsetof(ZorvLauncherCNetplayLobbyMod, host_runs) == 300);
static_assert(offsetof(ZorvLauncherCNetplayLobbyMod, features) == 492);

}  // extern "C"

struct LobbySnapshot {
    ZorvLauncherCNetplayMember players[8];
    uint8_t player_present[8];
    ZorvLauncherCNetplayMember spectators[4];
    uint8_t spectator_present[4];
    int32_t seat_count;            // 2..8
    int32_t spectator_places;      // 0..4
    int32_t first_spectator_seat;
    int32_t seated;
    int32_t blocking_count;
    char blocking_names[160];      // ", "-separated
    int32_t file_needing_count;
    char file_needing[256];
    int32_t local_missing_count;
    char local_missing[160];
    uint8_t cannot_launch;
    uint8_t local_host;
    uint8_t link;
};

struct LobbyMissingFile {
    std::string package;
    std::string feature;
    std::string title;
    ZorvLauncherCModResource resource;
};

// The room's slots of the callbacks table, as the lobby screens call them.
enum {
    NP_SLOT_IS_HOST = 17,
    NP_SLOT_MEMBER_COUNT = 18,
    NP_SLOT_MEMBER_GET = 19,
    NP_SLOT_ROOM_CAPACITY = 36,
    NP_SLOT_LINK_LOBBY = 53,
    NP_SLOT_LINK_MODE = 54,
    NP_SLOT_LOBBY_MOD_COUNT = 57,
    NP_SLOT_LOBBY_MOD_GET = 58,
    NP_SLOT_HAS_SPECTATORS = 72,
    NP_SLOT_SPECTATOR_CAPACITY = 73,
    NP_SLOT_SPECTATOR_FIRST_SEAT = 76,
};

// Fills the snapshot from the table (a missing operation counts as none).
void np_lobby_snapshot(LauncherModel* model, const ZorvLauncherCNetplayCallbacks* table, LobbySnapshot* out);
// Ends every text of a record the table filled within its field, so a text that fills its field
// whole is cut there instead of running into the next one.
void lobby_member_terminate(ZorvLauncherCNetplayMember* member);
void lobby_mod_terminate(ZorvLauncherCNetplayLobbyMod* mod);
// The required files' labels of a needed-files list ("package/feature;..."), ", "-joined without
// repeats; a feature without a required file stands for itself.
std::string lobby_files_labels(const LauncherModel* model, const char* needed);
// The room's required files that this player has not chosen yet, one per label, in discovery order.
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* model,
                                                        const ZorvLauncherCNetplayCallbacks* table);
