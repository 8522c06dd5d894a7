// The seat tables' rules: the drop rules as a decision table over a scripted callbacks record,
// the status column, the kick control's hints and the latency text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/netplay_screens/lobby_seats.h"
#include "launcher/netplay_screens/netplay_views.h"

namespace lobby_seats_test {

namespace {

struct SeatTable {
    std::vector<void*> slots = std::vector<void*>(128, nullptr);
    std::string calls;
    int result = 0;
    int may_spectate = 0;
    static SeatTable& of(void* u) { return *static_cast<SeatTable*>(u); }
    SeatTable() { slots[0] = this; }
    void offer(bool move, bool seat, bool swap, bool spectate) {
        slots[20] = move ? reinterpret_cast<void*>(+[](void* u, int d, int t) {
            of(u).calls += "move(" + std::to_string(d) + "," + std::to_string(t) + ")";
            return of(u).result;
        })
                         : nullptr;
        slots[64] = seat ? reinterpret_cast<void*>(+[](void* u, int t) {
            of(u).calls += "seat(" + std::to_string(t) + ")";
            return of(u).result;
        })
                         : nullptr;
        slots[65] = swap ? reinterpret_cast<void*>(+[](void* u, int t) {
            of(u).calls += "swap(" + std::to_string(t) + ")";
            return of(u).result;
        })
                         : nullptr;
        slots[83] = spectate ? reinterpret_cast<void*>(+[](void* u) { return of(u).may_spectate; }) : nullptr;
    }
    const ZorvLauncherCNetplayCallbacks* table() const {
        return reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(slots.data());
    }
};

// A room of four player seats and two spectator places from seat 64: Host in P1, Ann in P2, P3
// empty, Bea in P4, Cal watching in S1.
std::unique_ptr<LobbySnapshot> room(bool local_is_host) {
    auto s = std::make_unique<LobbySnapshot>();
    std::memset(s.get(), 0, sizeof *s);
    s->seat_count = 4;
    s->spectator_places = 2;
    s->first_spectator_seat = 64;
    const auto seat = [](ZorvLauncherCNetplayMember& m, uint8_t& present, int number, const char* name) {
        m.seat = number;
        std::snprintf(m.name, sizeof m.name, "%s", name);
        present = 1;
    };
    seat(s->players[0], s->player_present[0], 0, "Host");
    s->players[0].host = 1;
    seat(s->players[1], s->player_present[1], 1, "Ann");
    seat(s->players[3], s->player_present[3], 3, "Bea");
    seat(s->spectators[0], s->spectator_present[0], 64, "Cal");
    s->spectators[0].spectator = 1;
    s->local_host = local_is_host ? 1 : 0;
    (local_is_host ? s->players[0] : s->players[1]).local = 1;
    return s;
}

TEST(LobbySeats, DropRules) {
    struct Case {
        const char* name;
        bool host_view;
        int dragged, target;
        bool move, seat, swap, spectate;
        int may_spectate, result;
        const char* calls;
        const char* status;
    };
    const Case cases[] = {
        {"onto itself", true, 1, 1, true, true, true, true, 1, 0, "", ""},
        {"host moves a guest", true, 1, 2, true, true, true, true, 0, 0, "move(1,2)", ""},
        {"host's move refused", true, 3, 1, true, true, true, true, 0, 1, "move(3,1)", "Could not move Bea to P2."},
        {"host moves a guest to the spectators", true, 3, 65, true, true, true, true, 0, 0, "move(3,65)", ""},
        {"host without move_member moves a guest", true, 1, 2, false, true, true, true, 0, 0, "", ""},
        {"host moves itself within the seats", true, 0, 2, true, true, true, true, 0, 0, "seat(2)", ""},
        {"host moves itself to the spectators, allowed", true, 0, 65, true, true, true, true, 1, 0, "move(0,65)", ""},
        {"host moves itself to the spectators, not allowed", true, 0, 65, true, true, true, true, 0, 0, "",
         "This room cannot run the match with the host in the spectator table."},
        {"host moves itself, no host_may_spectate", true, 0, 65, true, true, true, false, 1, 0, "",
         "This room cannot run the match with the host in the spectator table."},
        {"guest drags another row", false, 3, 2, true, true, true, true, 1, 0, "", ""},
        {"guest to an empty seat", false, 1, 2, true, true, true, true, 0, 0, "seat(2)", ""},
        {"guest's seat refused", false, 1, 2, true, true, true, true, 0, 1, "seat(2)",
         "Could not move to P3 (seat refused by the host)."},
        {"guest without request_seat", false, 1, 2, true, false, true, true, 0, 0, "",
         "Could not move to P3 (seat refused by the host)."},
        {"guest to a taken seat", false, 1, 3, true, true, true, true, 0, 0, "swap(3)", ""},
        {"guest's swap refused", false, 1, 3, true, true, true, true, 0, 1, "swap(3)", "Could not ask Bea to swap seats."},
        {"guest without request_swap", false, 1, 3, true, true, false, true, 0, 0, "", "P4 is taken."},
        {"guest into an empty spectator place", false, 1, 65, true, true, true, true, 0, 0, "seat(65)", ""},
        {"guest swaps with a watcher", false, 1, 64, true, true, true, true, 0, 0, "swap(64)", ""},
        {"seat outside every group", false, 9, 2, true, true, true, true, 0, 0, "", ""},
        {"onto a seat outside every group", false, 1, 9, true, true, true, true, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeatTable table;
        table.offer(c.move, c.seat, c.swap, c.spectate);
        table.may_spectate = c.may_spectate;
        table.result = c.result;
        const auto s = room(c.host_view);
        LobbySeatGroup groups[2];
        const int count = lobby_seat_groups(*s, groups);
        ASSERT_EQ(count, 2);
        g_netplay_screen.status[0] = '\0';
        lobby_seat_drop(table.table(), *s, groups, count, c.dragged, c.target);
        EXPECT_EQ(table.calls, c.calls);
        EXPECT_STREQ(g_netplay_screen.status, c.status);
    }
    g_netplay_screen.status[0] = '\0';
}

TEST(LobbySeats, AGuestLiftingTheHostIntoTheSpectators) {
    // Cal (a guest, watching) swaps with the host's seat: the host would land among the spectators.
    SeatTable table;
    table.offer(true, true, true, true);
    auto s = room(false);
    s->players[1].local = 0;
    s->spectators[0].local = 1;
    LobbySeatGroup groups[2];
    const int count = lobby_seat_groups(*s, groups);
    lobby_seat_drop(table.table(), *s, groups, count, 64, 0);
    EXPECT_EQ(table.calls, "");
    EXPECT_STREQ(g_netplay_screen.status, "This room cannot run the match with the host in the spectator table.");
    table.may_spectate = 1;
    lobby_seat_drop(table.table(), *s, groups, count, 64, 0);
    EXPECT_EQ(table.calls, "swap(0)");
    g_netplay_screen.status[0] = '\0';
}

TEST(LobbySeats, StatusColumn) {
    ZorvLauncherCNetplayMember m;
    std::memset(&m, 0, sizeof m);
    struct Case {
        const char* name;
        void (*set)(ZorvLauncherCNetplayMember&);
        bool occupied, spectators;
        const char* text;
        const char* hover;
    };
    const Case cases[] = {
        {"empty", [](ZorvLauncherCNetplayMember&) {}, false, false, "Waiting", ""},
        {"host with BIOS", [](ZorvLauncherCNetplayMember& x) { x.host = x.bios_reported = x.has_retail_bios = 1; },
         true, false, "Host", "BIOS: SCPH-1001"},
        {"host watching", [](ZorvLauncherCNetplayMember& x) { x.host = 1; }, true, true, "Host",
         "Runs the match in sync. Its controllers do not reach the game."},
        {"watching", [](ZorvLauncherCNetplayMember&) {}, true, true, "Watching",
         "Runs the match in sync. Its controllers do not reach the game."},
        {"needs mods", [](ZorvLauncherCNetplayMember& x) { x.needs_report = x.missing_mods = x.bios_reported = x.uses_openbios = 1; },
         true, false, "Needs mods", "BIOS: OpenBIOS (no SCPH dump)"},
        {"needs files",
         [](ZorvLauncherCNetplayMember& x) {
             x.needs_report = x.unselected_files = 1;
             std::snprintf(x.needed_files, sizeof x.needed_files, "hd/music");
         },
         true, false, "Needs files", "Has to select: music"},
        {"connected", [](ZorvLauncherCNetplayMember& x) { x.ready = 1; }, true, false, "Connected", ""},
        {"not ready", [](ZorvLauncherCNetplayMember&) {}, true, false, "Not ready",
         "Has not selected their copy of the game yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(&m, 0, sizeof m);
        c.set(m);
        const LobbySeatStatus status = lobby_seat_status(nullptr, m, c.occupied, c.spectators);
        EXPECT_STREQ(status.text, c.text);
        EXPECT_EQ(status.hover, c.hover);
    }
}

TEST(LobbySeats, KickHintsAndLatency) {
    ZorvLauncherCNetplayMember m;
    std::memset(&m, 0, sizeof m);
    EXPECT_EQ(lobby_kick_hint(true, true, m, false, true), "");
    EXPECT_EQ(lobby_kick_hint(false, true, m, false, true), "Only the host can kick");
    EXPECT_EQ(lobby_kick_hint(true, false, m, false, true), "Open slot");
    EXPECT_EQ(lobby_kick_hint(true, false, m, true, true), "Open seat");
    EXPECT_EQ(lobby_kick_hint(true, true, m, false, false), "Kick unavailable");
    m.host = 1;
    EXPECT_EQ(lobby_kick_hint(true, true, m, false, true), "Cannot kick the host");
    m.host = 0;
    m.latency_ms = 42;
    EXPECT_EQ(lobby_latency_text(m, true), "42 ms");
    EXPECT_EQ(lobby_latency_text(m, false), "\u2014");
    m.latency_ms = -1;
    EXPECT_EQ(lobby_latency_text(m, true), "\u2014");
    m.latency_ms = 5;
    m.local = 1;
    EXPECT_EQ(lobby_latency_text(m, true), "\u2014");
}

}  // namespace

}  // namespace lobby_seats_test
