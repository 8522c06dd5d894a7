// The rules of the lobby's seat tables: a row's status and hover text, its kick control, and what a
// dropped row asks of the netplay callbacks.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/netplay_screens/lobby_snapshot.h"

// One table's places: the player seats ("P") or the spectator places ("S").
struct LobbySeatGroup {
    const ZorvLauncherCNetplayMember* members;
    const uint8_t* present;
    int32_t count;
    int32_t first_seat;
    bool spectators;
    const char* prefix;
};

// The snapshot's groups: players, then spectators when the room has places. Returns the count.
int lobby_seat_groups(const LobbySnapshot& snapshot, LobbySeatGroup groups[2]);

enum LobbyStatusColour { LOBBY_STATUS_MUTED, LOBBY_STATUS_GOOD, LOBBY_STATUS_WARN };

struct LobbySeatStatus {
    const char* text;
    LobbyStatusColour colour;
    std::string hover;  // empty: none
};

// "BIOS: OpenBIOS" or "BIOS: SCPH-1001", with " (no SCPH dump)" without a retail dump.
std::string lobby_bios_text(const ZorvLauncherCNetplayMember& member);
LobbySeatStatus lobby_seat_status(const LauncherModel* model, const ZorvLauncherCNetplayMember& member, bool occupied,
                                  bool spectator_group);
// The hover text of the kick control; empty when the viewer can kick the row.
std::string lobby_kick_hint(bool viewer_is_host, bool occupied, const ZorvLauncherCNetplayMember& member,
                            bool spectator_group, bool kick_offered);
// "—" for an empty row, this player's row or an unmeasured latency, else "%d ms".
std::string lobby_latency_text(const ZorvLauncherCNetplayMember& member, bool occupied);

// A row of seat `dragged` dropped on the row of seat `target`: the move, seat or swap request the
// rules allow, with its refusal on the lobby status line.
void lobby_seat_drop(const ZorvLauncherCNetplayCallbacks* table, const LobbySnapshot& snapshot,
                     const LobbySeatGroup* groups, int group_count, int dragged, int target);

// P2's memory-card toggle: who may click it, whether the card is in, and its hover text.
enum LobbyCardInk { LOBBY_CARD_ACCENT, LOBBY_CARD_BORDER, LOBBY_CARD_TEXT };
struct LobbyCardToggle {
    bool clickable;
    bool card_in;
    LobbyCardInk ink;  // LOBBY_CARD_TEXT: `text` when clickable and hovered, else `text_muted`
    std::string hover;
};
// `allowed`: the host allows guest cards (true without `guest_memcards_allowed`).
LobbyCardToggle lobby_card_toggle(const ZorvLauncherCNetplayMember& p2, bool viewer_is_host, bool allowed);
