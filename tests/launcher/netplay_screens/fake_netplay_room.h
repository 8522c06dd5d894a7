// A scripted netplay room behind a ZorvLauncherCNetplayCallbacks record: every operation reads or
// records into the room it points to (slot 0).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/model/launcher_records.h"
#include "launcher/netplay_screens/automatch_prompt.h"
#include "launcher/netplay_screens/chat_panel.h"
#include "launcher/netplay_screens/lobby_snapshot.h"

namespace fake_netplay {

// A callbacks record built by hand: slot 0 holds the user pointer handed to every operation, the
// others the operations set by their number.
struct CallbackSlots {
    std::vector<void*> slots = std::vector<void*>(128, nullptr);

    template <typename F>
    void set(int n, F f) {
        slots[size_t(n)] = reinterpret_cast<void*>(f);
    }
    const ZorvLauncherCNetplayCallbacks* table() const {
        return reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(slots.data());
    }
};

struct Room : CallbackSlots {
    std::vector<ZorvLauncherCNetplayMember> members;
    int in_lobby = 1;
    int polls = 0;
    std::vector<int> kicked;
    std::vector<std::pair<int, int>> moves;  // from seat, to seat
    std::vector<ZorvLauncherCNetplayChatLine> chat;
    std::vector<std::string> sent;
    int send_result = 0;
    // The lobby browser's side: list requests, LAN discovery runs and the automatch queues.
    int list_requests = 0;
    int discoveries = 0;
    std::vector<ZorvLauncherCNetplayAutomatchChoice> queues;
    std::vector<std::string> joined;  // the queue ids joined, "" for the default queue
    int join_result = 0;
    int automatch_state = 0;
    // What the prompts handed to the table, one line per call, and the answer the next call gets.
    std::vector<std::string> calls;
    int answer = 0;

    static Room& of(void* u) { return *static_cast<Room*>(u); }
    Room() {
        slots[0] = this;
        set(5, +[](void* u) { ++of(u).polls; });
        set(16, +[](void* u) { return of(u).in_lobby; });
        set(17, +[](void* u) {
            for (const auto& m : of(u).members) {
                if (m.local != 0) return m.host;
            }
            return 0;
        });
        set(18, +[](void* u) { return int(of(u).members.size()); });
        set(19, +[](void* u, int i, ZorvLauncherCNetplayMember* out) {
            if (i < 0 || size_t(i) >= of(u).members.size()) return 0;
            *out = of(u).members[size_t(i)];
            return 1;
        });
        // The host's moves and kicks take effect at once.
        set(20, +[](void* u, int from, int to) {
            of(u).moves.emplace_back(from, to);
            for (auto& m : of(u).members) {
                if (m.seat == from) {
                    m.seat = to;
                } else if (m.seat == to) {
                    m.seat = from;
                }
            }
            return 0;
        });
        set(29, +[](void* u, int seat) {
            of(u).kicked.push_back(seat);
            auto& all = of(u).members;
            all.erase(std::remove_if(all.begin(), all.end(), [seat](const auto& m) { return m.seat == seat; }), all.end());
        });
        set(36, +[](void*) { return 4; });
        set(80, +[](void* u, const char* text) {
            of(u).sent.emplace_back(text);
            return of(u).send_result;
        });
        set(81, +[](void* u) { return int32_t(of(u).chat.size()); });
        set(82, +[](void* u, int32_t i, ZorvLauncherCNetplayChatLine* out) {
            if (i < 0 || size_t(i) >= of(u).chat.size()) return 0;
            *out = of(u).chat[size_t(i)];
            return 1;
        });
    }
    void add(int seat, const char* name, int latency, bool host = false, bool local = false, int ready = 1) {
        ZorvLauncherCNetplayMember m;
        std::memset(&m, 0, sizeof m);
        m.seat = seat;
        std::snprintf(m.name, sizeof m.name, "%s", name);
        m.latency_ms = latency;
        m.host = host ? 1 : 0;
        m.local = local ? 1 : 0;
        m.ready = ready;
        m.bios_reported = 1;
        m.has_retail_bios = 1;
        members.push_back(m);
    }
    void say(const char* sender, const char* account, const char* text, uint32_t serial, bool own = false) {
        ZorvLauncherCNetplayChatLine line;
        std::memset(&line, 0, sizeof line);
        std::snprintf(line.sender, sizeof line.sender, "%s", sender);
        std::snprintf(line.account_id, sizeof line.account_id, "%s", account);
        std::snprintf(line.text, sizeof line.text, "%s", text);
        line.own = own ? 1 : 0;
        line.serial = serial;
        chat.push_back(line);
    }
    // The browser's operations: the list, LAN discovery and automatch over `queues`.
    void browser() {
        set(8, +[](void* u) { ++of(u).list_requests; });
        set(100, +[](void* u, int) { ++of(u).discoveries; });
        set(101, +[](void*) { return 1; });
        set(102, +[](void* u) { return int(of(u).queues.size()); });
        set(103, +[](void* u, int i, ZorvLauncherCNetplayAutomatchChoice* out) {
            if (i < 0 || size_t(i) >= of(u).queues.size()) return 0;
            *out = of(u).queues[size_t(i)];
            return 1;
        });
        set(104, +[](void* u, const char* id) {
            of(u).joined.emplace_back(id);
            return of(u).join_result;
        });
        set(106, +[](void* u) { return of(u).automatch_state; });
    }
    template <size_t N>
    static void put(char (&field)[N], const char* text) {
        std::snprintf(field, N, "%s", text);
    }
    void queue(const char* id, const char* name, const char* description, const char* release) {
        ZorvLauncherCNetplayAutomatchChoice q{};
        put(q.id, id);
        put(q.name, name);
        put(q.description, description);
        put(q.release, release);
        queues.push_back(q);
    }
    // Host (this player) in P1, Ann (US) in P2, Bea not ready in P3, Cal unmeasured in P4.
    void four() {
        add(0, "Hostess", 0, true, true);
        add(1, "Ann", 42);
        add(2, "Bea", 87, false, false, 0);
        add(3, "Cal", -1);
        std::memcpy(members[1].country, "us", 3);
    }
};

}  // namespace fake_netplay
