// Tray and disc roster: a three-disc set swapped through the lid with its interrupt sequence,
// roster numbering, replayed tray events and the provisional mount of a savestate load.
#include "cdrom_fixture.h"

#include <cstring>

namespace cdrom_tray_test {

namespace {

using namespace cdtest;
using B = std::vector<uint8_t>;

constexpr uint64_t kLidCycle = 67737600;

std::vector<uint32_t> g_scopes;
int g_netplay = 0;

class CdromTray : public Drive {
protected:
    void SetUp() override {
        for (int n = 1; n <= 3; ++n) {
            const std::string stem = dir.file("disc" + std::to_string(n));
            const Bytes iso = disc_test::build_iso({{"DISC.TXT", "disc " + std::to_string(n)}}, "DISC" + std::to_string(n));
            disc_test::write_bytes(stem + ".bin", disc_test::raw_image(iso, 2));
            disc_test::write_file(stem + ".cue", "FILE disc" + std::to_string(n) +
                                                     ".bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
            paths.push_back(stem + ".cue");
        }
        boot(paths[0].c_str());
        g_scopes.clear();
        g_netplay = 0;
        CdromHostHooks hooks = {};
        hooks.savestate_set_disc_scope = [](uint32_t scope) { g_scopes.push_back(scope); };
        hooks.netplay_active = [] { return g_netplay; };
        cdrom_set_host_hooks(&hooks);
        const char* list[3] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
        cdrom_disc_roster_set(list, 3, 1);
        cdrom_disc_scope_tokens_set(nullptr, 0);
    }

    // The volume identifier of the mounted disc, read as the guest does (Setloc 00:02:16, ReadN).
    std::string volume() {
        ask(0x02, {0x00, 0x02, 0x16});
        ask(0x0E, {0x80});
        ask(0x06);
        if (wait_raise().kind != 1) return "";
        index(0);
        cdrom_write(kPort3, 0x80);
        std::string pvd;
        for (int i = 0; i < 48; ++i) pvd.push_back(char(cdrom_read(kPort2)));
        ack();
        ask(0x09);
        wait_raise();
        ack();
        return pvd.substr(40, 5);
    }

    disc_test::ScratchDir dir;
    std::vector<std::string> paths;
};

TEST_F(CdromTray, SwapOpensTheLidAfterThePendingInterruptAndClosesTwoSecondsLater) {
    EXPECT_EQ(volume(), "DISC1");
    command(0x01);
    ASSERT_EQ(wait_raise().kind, 3);
    ASSERT_EQ(cdrom_disc_select(2), 1);
    const uint64_t opened = now();
    run(20000);
    EXPECT_EQ(flags(), 3) << "the lid interrupt waits for the acknowledgement";
    EXPECT_EQ(response(), B({0x02}));
    const uint64_t acked = now();
    ack();
    const Raise lid = wait_raise();
    EXPECT_EQ(lid.kind, 5);
    EXPECT_EQ(lid.cycle, acked + kIrqDelay);
    EXPECT_EQ(response(), B({0x11, 0x08}));
    ack();
    EXPECT_EQ(cdrom_has_disc(), 0);
    EXPECT_EQ(ask(0x01).bytes, B({0x11}));
    EXPECT_EQ(ask(0x06).bytes, B({0x11})) << "no reads with the lid open";

    run(opened + kLidCycle - 20000 - now());
    EXPECT_EQ(ask(0x01).bytes, B({0x11}));
    run(40000);
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(ask(0x01).bytes, B({0x12})) << "shell-open shown once after the lid closed";
    EXPECT_EQ(ask(0x01).bytes, B({0x02}));
    EXPECT_EQ(volume(), "DISC2");
    EXPECT_EQ(cdrom_disc_selected(), 2);
    EXPECT_EQ(g_scopes, std::vector<uint32_t>({2}));
}

TEST_F(CdromTray, ScopeTokensReplaceTheDiscNumber) {
    const uint32_t tokens[3] = {0, 77, 0};
    cdrom_disc_scope_tokens_set(tokens, 3);
    ASSERT_EQ(cdrom_disc_select(2), 1);
    ASSERT_EQ(cdrom_disc_select(3), 1);
    EXPECT_EQ(g_scopes, std::vector<uint32_t>({77, 3}));
}

TEST_F(CdromTray, RosterKeepsEightPathsAndEveryDiscAtItsNumber) {
    const std::string too_long(1024, 'x');
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) names.push_back("/discs/" + std::to_string(i + 1) + ".cue");
    names[1] = too_long;
    std::vector<const char*> list;
    for (const std::string& n : names) list.push_back(n.c_str());
    list[4] = nullptr;
    cdrom_disc_roster_set(list.data(), 9, 3);
    EXPECT_EQ(cdrom_disc_roster_count(), 8);
    EXPECT_STREQ(cdrom_disc_roster_path(1), "/discs/1.cue");
    EXPECT_EQ(cdrom_disc_roster_path(2), nullptr) << "a refused path leaves its number empty";
    EXPECT_STREQ(cdrom_disc_roster_path(3), "/discs/3.cue") << "later discs keep their numbers";
    EXPECT_EQ(cdrom_disc_roster_path(5), nullptr);
    EXPECT_STREQ(cdrom_disc_roster_path(8), "/discs/8.cue");
    EXPECT_EQ(cdrom_disc_roster_path(9), nullptr);
    EXPECT_EQ(cdrom_disc_selected(), 3);
    EXPECT_EQ(cdrom_disc_select(2), 0) << "an empty number is refused, not served by another disc";
    EXPECT_EQ(cdrom_has_disc(), 1) << "and leaves the drive alone";
    cdrom_disc_roster_set(list.data(), 9, 2);
    EXPECT_EQ(cdrom_disc_selected(), 0);
    cdrom_disc_roster_set(nullptr, 3, 1);
    EXPECT_EQ(cdrom_disc_roster_count(), 0);
}

TEST_F(CdromTray, RefusedSelectionsChangeNothing) {
    for (int n : {0, -1, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(cdrom_disc_select(n), 0);
        EXPECT_EQ(cdrom_has_disc(), 1);
        EXPECT_EQ(flags(), 0);
    }
}

TEST_F(CdromTray, ADiscThatCannotBeOpenedLeavesTheDriveEmpty) {
    const std::string missing = dir.file("missing.cue");
    const char* list[2] = {paths[0].c_str(), missing.c_str()};
    cdrom_disc_roster_set(list, 2, 1);
    EXPECT_EQ(cdrom_disc_select(2), 0);
    EXPECT_EQ(cdrom_disc_selected(), 0);
    wait_raise();
    ack();
    run(kLidCycle + 20000);
    EXPECT_EQ(ask(0x01).bytes, B({0x10}));
    EXPECT_EQ(cdrom_mounted_sector_count(), 0u);
}

TEST_F(CdromTray, ReplayedTrayEventsAndTheirRefusals) {
    char error[64];
    CdromRouteObservation seen;
    EXPECT_EQ(cdrom_route_apply_event(3, nullptr, error, sizeof error), 0);
    EXPECT_STREQ(error, "tray close failed");
    EXPECT_EQ(cdrom_route_apply_event(4, paths[1].c_str(), error, sizeof error), 0);
    EXPECT_STREQ(error, "disc select failed") << "the lid is closed";
    EXPECT_EQ(cdrom_route_apply_event(2, nullptr, error, sizeof error), 1);
    EXPECT_EQ(cdrom_route_apply_event(2, nullptr, error, sizeof error), 0);
    EXPECT_STREQ(error, "tray open failed");
    EXPECT_EQ(wait_raise().kind, 5);
    ack();
    run(kLidCycle + 20000);
    cdrom_route_observe(&seen);
    EXPECT_EQ(seen.lid_open, 1) << "held open until the close event";
    EXPECT_EQ(seen.disc_present, 0);
    EXPECT_EQ(cdrom_route_apply_event(4, paths[2].c_str(), error, sizeof error), 1);
    EXPECT_EQ(cdrom_route_apply_event(3, nullptr, error, sizeof error), 1);
    cdrom_route_observe(&seen);
    EXPECT_EQ(seen.lid_open, 0);
    EXPECT_EQ(seen.disc_present, 1);
    EXPECT_GT(seen.sector_count, 16);
    EXPECT_EQ(seen.track_count, 1);
    EXPECT_EQ(ask(0x01).bytes, B({0x12}));
    EXPECT_EQ(volume(), "DISC3");
    EXPECT_EQ(cdrom_route_apply_event(7, nullptr, error, sizeof error), 0);
    EXPECT_STREQ(error, "unsupported route event");
    g_netplay = 1;
    EXPECT_EQ(cdrom_route_tray_open(), 0);
    EXPECT_EQ(cdrom_replace_disc(paths[1].c_str()), 0);
}

TEST_F(CdromTray, ReplaceDiscCyclesTheLidOnlyForAnImageThatOpens) {
    EXPECT_EQ(cdrom_replace_disc(""), 0);
    EXPECT_EQ(cdrom_replace_disc(dir.file("none.cue").c_str()), 0);
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(cdrom_replace_disc(paths[2].c_str()), 1);
    EXPECT_EQ(wait_raise().kind, 5);
    ack();
    run(kLidCycle + 20000);
    EXPECT_EQ(volume(), "DISC3");
}

TEST_F(CdromTray, ProvisionalMountIsUndoneWhenTheLoadFails) {
    void* original = cdrom_route_media_handle();
    ASSERT_EQ(cdrom_restore_mount_begin(paths[1].c_str()), 1);
    EXPECT_EQ(cdrom_restore_mount_begin(paths[2].c_str()), 0) << "one at a time";
    EXPECT_NE(cdrom_route_media_handle(), original);
    EXPECT_EQ(volume(), "DISC2");
    cdrom_restore_mount_end(0);
    EXPECT_EQ(cdrom_route_media_handle(), original);
    EXPECT_EQ(volume(), "DISC1");
    ASSERT_EQ(cdrom_restore_mount_begin(paths[2].c_str()), 1);
    cdrom_restore_mount_end(1);
    EXPECT_EQ(volume(), "DISC3");
    EXPECT_EQ(flags(), 0) << "no lid cycle";
}

}  // namespace

}  // namespace cdrom_tray_test
