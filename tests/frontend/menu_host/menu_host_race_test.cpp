// A menu provider's thread calling the host table while the emulation thread refreshes the mirror
// and takes the requests: nothing posted is lost, torn, duplicated or reordered, and every request
// taken is one the provider made. The sanitizer stage runs it under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "frontend/menu_host/menu_host.h"

namespace menu_host_race_test {

namespace {

constexpr int kRounds = 2000;

struct Taken {
    std::vector<std::string> values;  // the mod changes' values, in the order taken
    std::vector<std::string> torn;    // any other text
    std::vector<std::string> bad;     // requests the provider never made
    MenuHostRequests last{};
};

void take_all(Taken* t) {
    MenuHostRequests r{};
    menu_host_take_requests(&r);
    char line[96];
    auto check = [&](bool ok, const char* what, int value) {
        if (ok) return;
        std::snprintf(line, sizeof line, "%s %d", what, value);
        t->bad.push_back(line);
    };
    check(r.exit >= 0 && r.exit <= 3, "exit", r.exit);
    check(r.savestate == 0 || (r.savestate >= 257 && r.savestate < 257 + 12), "savestate", r.savestate);
    check(r.volume >= -1 && r.volume <= 100, "volume", r.volume);
    check(r.antialiasing >= -1 && r.antialiasing <= 2, "antialiasing", r.antialiasing);
    check(r.reload_bindings == 0 || r.reload_bindings == 1, "reload", r.reload_bindings);
    check(r.disc_insert == 0, "disc insert", r.disc_insert);
    check(!r.has_video || r.video.renderer == 0 || r.video.renderer == 1, "video renderer", r.video.renderer);
    if (r.exit != 0) t->last.exit = r.exit;
    if (r.savestate != 0) t->last.savestate = r.savestate;
    if (r.volume >= 0) t->last.volume = r.volume;
    char changes[16][4][128];
    for (int n; (n = menu_host_take_mod_changes(changes, 16)) > 0;) {
        for (int i = 0; i < n; ++i) {
            const std::string head = std::string(changes[i][0]) + "|" + changes[i][1] + "|" + changes[i][2];
            if (head == "p|f|o") {
                t->values.push_back(changes[i][3]);
            } else {
                t->torn.push_back(head + "|" + changes[i][3]);
            }
        }
    }
}

TEST(MenuHostRace, ProviderThreadRacesTheService) {
    menu_host_reset();
    cdrom_disc_roster_set(nullptr, 0, 0);
    std::atomic<bool> done{false};
    std::thread provider([&] {
        const PsxMenuHost* host = menu_host_table();
        PsxHostVideoSettings v{};
        int value = 0;
        char text[16];
        for (int i = 0; i < kRounds; ++i) {
            host->set_paused(i & 1);
            host->video_get(&v);
            v.renderer = i & 1;
            host->video_apply(&v);
            std::snprintf(text, sizeof text, "%d", i);
            host->mod_set("p", "f", "o", text);
            host->reload_bindings();
            host->request_exit(i % 3);
            host->state_save(i % 12);
            host->session_set(2, i % 101);
            host->session_set(9, i % 3);
            host->session_get(2, &value);
            host->session_get(9, &value);
            host->netplay_active();
            host->disc_insert(1);  // no disc roster: refused
        }
        done.store(true);
    });
    Taken taken;
    while (!done.load()) {
        menu_host_refresh_mirror();
        take_all(&taken);
    }
    provider.join();
    take_all(&taken);
    EXPECT_TRUE(taken.bad.empty()) << taken.bad.front();
    EXPECT_TRUE(taken.torn.empty()) << taken.torn.front();
    ASSERT_EQ(taken.values.size(), size_t(kRounds)) << "every mod change is taken once";
    for (int i = 0; i < kRounds; ++i) ASSERT_EQ(taken.values[size_t(i)], std::to_string(i)) << "in posting order";
    // The newest request wins: the last one taken is the provider's last.
    constexpr int kLast = kRounds - 1;
    EXPECT_EQ(taken.last.exit, kLast % 3 + 1);
    EXPECT_EQ(taken.last.savestate, kLast % 12 + 257);
    EXPECT_EQ(taken.last.volume, kLast % 101);
    menu_host_reset();
}

}  // namespace

}  // namespace menu_host_race_test
