// The rules of the lobby's seat tables: a row's status and hover text, its kick control, and what a
// dropped row asks of the netplay callbacks.
#include "launcher/netplay_screens/lobby_seats.h"

#include <cstdio>

#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"

namespace {

enum {
    NP_SLOT_MOVE_MEMBER = 20,
    NP_SLOT_REQUEST_SEAT = 64,
    NP_SLOT_REQUEST_SWAP = 65,
    NP_SLOT_HOST_MAY_SPECTATE = 83,
};

using netplay_table::slot;
using netplay_table::user;

void status(const char* text) { std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "%s", text); }

// The group holding `seat`, with the place index in it; null when none does.
const LobbySeatGroup* find(const LobbySeatGroup* groups, int count, int seat, int* place) {
    for (int g = 0; g < count; ++g) {
        const int i = seat - groups[g].first_seat;
        if (i >= 0 && i < groups[g].count) {
            *place = i;
            return &groups[g];
        }
    }
    return nullptr;
}

bool host_may_spectate(const ZorvLauncherCNetplayCallbacks* table) {
    const auto f = slot<int (*)(void*)>(table, NP_SLOT_HOST_MAY_SPECTATE);
    return f != nullptr && f(user(table)) != 0;
}

constexpr const char* kNoHostSpectator = "This room cannot run the match with the host in the spectator table.";

void own_move(const ZorvLauncherCNetplayCallbacks* table, const LobbySeatGroup& target, int place, int seat) {
    char line[160];
    if (!target.present[place]) {
        const auto request = slot<int (*)(void*, int)>(table, NP_SLOT_REQUEST_SEAT);
        if (request == nullptr || request(user(table), seat) != 0) {
            std::snprintf(line, sizeof line, "Could not move to %s%d (seat refused by the host).", target.prefix,
                          place + 1);
            status(line);
        }
        return;
    }
    const auto swap = slot<int (*)(void*, int)>(table, NP_SLOT_REQUEST_SWAP);
    if (swap == nullptr) {
        std::snprintf(line, sizeof line, "%s%d is taken.", target.prefix, place + 1);
        status(line);
    } else if (swap(user(table), seat) != 0) {
        std::snprintf(line, sizeof line, "Could not ask %s to swap seats.", target.members[place].name);
        status(line);
    }
}

}  // namespace

int lobby_seat_groups(const LobbySnapshot& s, LobbySeatGroup groups[2]) {
    groups[0] = LobbySeatGroup{s.players, s.player_present, s.seat_count, 0, false, "P"};
    if (s.spectator_places <= 0) return 1;
    groups[1] = LobbySeatGroup{s.spectators, s.spectator_present, s.spectator_places, s.first_spectator_seat, true, "S"};
    return 2;
}

std::string lobby_bios_text(const ZorvLauncherCNetplayMember& m) {
    return std::string("BIOS: ") + (m.uses_openbios != 0 ? "OpenBIOS" : "SCPH-1001") +
           (m.has_retail_bios == 0 ? " (no SCPH dump)" : "");
}

LobbySeatStatus lobby_seat_status(const LauncherModel* model, const ZorvLauncherCNetplayMember& m, bool occupied,
                                  bool spectator_group) {
    static const char kInSync[] = "Runs the match in sync. Its controllers do not reach the game.";
    const std::string bios = m.bios_reported != 0 ? lobby_bios_text(m) : std::string();
    if (!occupied) return {"Waiting", LOBBY_STATUS_MUTED, ""};
    if (m.host != 0) return {"Host", LOBBY_STATUS_GOOD, spectator_group ? kInSync : bios};
    if (spectator_group) return {"Watching", LOBBY_STATUS_MUTED, kInSync};
    if (m.needs_report != 0 && m.missing_mods >= 1) return {"Needs mods", LOBBY_STATUS_WARN, bios};
    if (m.needs_report != 0 && m.unselected_files >= 1) {
        return {"Needs files", LOBBY_STATUS_WARN,
                m.missing_mods == 0 ? "Has to select: " + lobby_files_labels(model, m.needed_files) : bios};
    }
    if (m.ready != 0) return {"Connected", LOBBY_STATUS_GOOD, bios};
    const bool nothing_reported = m.needs_report == 0 || (m.missing_mods == 0 && m.unselected_files == 0);
    return {"Not ready", LOBBY_STATUS_WARN, nothing_reported ? "Has not selected their copy of the game yet." : bios};
}

std::string lobby_kick_hint(bool viewer_is_host, bool occupied, const ZorvLauncherCNetplayMember& m,
                            bool spectator_group, bool kick_offered) {
    if (viewer_is_host && occupied && m.host == 0 && kick_offered) return "";
    if (!viewer_is_host) return "Only the host can kick";
    if (!occupied) return spectator_group ? "Open seat" : "Open slot";
    if (m.host != 0) return "Cannot kick the host";
    return "Kick unavailable";
}

std::string lobby_latency_text(const ZorvLauncherCNetplayMember& m, bool occupied) {
    if (!occupied || m.local != 0 || m.latency_ms < 0) return "\u2014";
    return std::to_string(m.latency_ms) + " ms";
}

void lobby_seat_drop(const ZorvLauncherCNetplayCallbacks* table, const LobbySnapshot& s, const LobbySeatGroup* groups,
                     int group_count, int dragged, int target) {
    int from = 0;
    const LobbySeatGroup* source = find(groups, group_count, dragged, &from);
    if (source == nullptr || source->members == nullptr || dragged == target) return;
    int to = 0;
    const LobbySeatGroup* into = find(groups, group_count, target, &to);
    if (into == nullptr) return;
    const ZorvLauncherCNetplayMember& src = source->members[from];
    const bool own = src.local != 0;
    const bool crossing = source->spectators || into->spectators;
    if (s.local_host != 0) {
        const auto move = slot<int (*)(void*, int, int)>(table, NP_SLOT_MOVE_MEMBER);
        const bool host_self_cross = own && crossing && host_may_spectate(table);
        if (move != nullptr && (!own || host_self_cross)) {
            if (move(user(table), dragged, target) != 0) {
                char line[160];
                std::snprintf(line, sizeof line, "Could not move %s to %s%d.", src.name, into->prefix, to + 1);
                status(line);
            }
            return;
        }
        if (!own) return;
        if (into->spectators && !host_may_spectate(table)) {
            status(kNoHostSpectator);
            return;
        }
        own_move(table, *into, to, target);
        return;
    }
    if (!own) return;
    if (crossing && into->present[to] && into->members[to].host != 0 && source->spectators &&
        !host_may_spectate(table)) {
        status(kNoHostSpectator);
        return;
    }
    own_move(table, *into, to, target);
}

LobbyCardToggle lobby_card_toggle(const ZorvLauncherCNetplayMember& p2, bool host, bool allowed) {
    const bool local = p2.local != 0;
    const bool capable = p2.memcard_capable != 0;
    const bool has = p2.has_slot1_card != 0;
    const bool offered = p2.offers_card != 0;
    LobbyCardToggle t;
    t.card_in = capable && has && offered && allowed;
    t.clickable = (local && capable && has) || (host && (t.card_in || !allowed));
    t.ink = t.card_in ? LOBBY_CARD_ACCENT : !capable || (!has && allowed) ? LOBBY_CARD_BORDER : LOBBY_CARD_TEXT;
    char text[512];
    if (t.card_in) {
        std::snprintf(text, sizeof text,
                      "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                      "match. The host's slot-2 card is not used.%s",
                      p2.name, t.clickable ? "\nClick to turn it off." : "");
    } else if (capable && !allowed) {
        std::snprintf(text, sizeof text,
                      "Guest memory cards are turned off by the host \u2014 the match uses the\nhost's slot choices "
                      "only.%s",
                      host ? "\nClick to allow P2's card." : "");
    } else if (!capable) {
        std::snprintf(text, sizeof text, "%s's launcher cannot bring a memory card (older build).", p2.name);
    } else if (!has) {
        if (local) {
            std::snprintf(text, sizeof text,
                          "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the "
                          "match.");
        } else {
            std::snprintf(text, sizeof text, "%s has no slot-1 memory card to bring.", p2.name);
        }
    } else if (local) {
        std::snprintf(text, sizeof text,
                      "Bring your memory card: your slot-1 card becomes slot 2 for everyone\nthis match. Games where "
                      "each player plays from their own card need it.\nClick to turn it on.");
    } else {
        std::snprintf(text, sizeof text, "%s has a memory card but has not offered it. Only %s can turn\nthat on.",
                      p2.name, p2.name);
    }
    t.hover = text;
    return t;
}
