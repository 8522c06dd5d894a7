// The lobby snapshot over a scripted netplay callbacks table: seats, spectators, who blocks the
// start, which files are needed, the room size and link mode, and the missing-file lists.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"

namespace lobby_snapshot_test {

namespace {

// A scripted room behind the callbacks table: every operation reads the room it points to.
struct FakeRoom : fake_netplay::CallbackSlots {
    int host = 0;
    std::vector<ZorvLauncherCNetplayMember> members;
    int capacity = 4;
    int spectators = 0;  // 0: the room has none
    int first_spectator_seat = 0;
    int link_mode = 0;
    int link_lobby = 0;
    std::vector<ZorvLauncherCNetplayLobbyMod> mods;

    static FakeRoom& of(void* user) { return *static_cast<FakeRoom*>(user); }
    FakeRoom() {
        slots[0] = this;
        set(NP_SLOT_IS_HOST, +[](void* u) { return of(u).host; });
        set(NP_SLOT_MEMBER_COUNT, +[](void* u) { return int(of(u).members.size()); });
        set(NP_SLOT_MEMBER_GET, +[](void* u, int i, ZorvLauncherCNetplayMember* out) {
            if (i < 0 || size_t(i) >= of(u).members.size()) return 0;
            *out = of(u).members[size_t(i)];
            return 1;
        });
        set(NP_SLOT_ROOM_CAPACITY, +[](void* u) { return of(u).capacity; });
        set(NP_SLOT_HAS_SPECTATORS, +[](void* u) { return of(u).spectators; });
        set(NP_SLOT_SPECTATOR_CAPACITY, +[](void* u) { return of(u).spectators; });
        set(NP_SLOT_SPECTATOR_FIRST_SEAT, +[](void* u, int) { return of(u).first_spectator_seat; });
        set(NP_SLOT_LINK_MODE, +[](void* u) { return of(u).link_mode; });
        set(NP_SLOT_LINK_LOBBY, +[](void* u) { return of(u).link_lobby; });
        set(NP_SLOT_LOBBY_MOD_COUNT, +[](void* u) { return int(of(u).mods.size()); });
        set(NP_SLOT_LOBBY_MOD_GET, +[](void* u, int i, ZorvLauncherCNetplayLobbyMod* out) {
            if (i < 0 || size_t(i) >= of(u).mods.size()) return 0;
            *out = of(u).mods[size_t(i)];
            return 1;
        });
    }
    void add(int seat, const char* name, int ready = 1, int host_flag = 0) {
        ZorvLauncherCNetplayMember m;
        std::memset(&m, 0, sizeof m);
        m.seat = seat;
        std::snprintf(m.name, sizeof m.name, "%s", name);
        m.ready = ready;
        m.host = host_flag;
        members.push_back(m);
    }
};

// A mod provider whose features name their resources: "package/feature" -> resources.
struct FakeResources {
    std::map<std::string, std::vector<ZorvLauncherCModResource>> features;
    ZorvLauncherCModProvider provider{};

    static FakeResources& of(void* c) { return *static_cast<FakeResources*>(c); }
    FakeResources() {
        provider.context = this;
        provider.feature_resource_count = [](void* c, const char* p, const char* f) {
            const auto it = of(c).features.find(std::string(p) + "/" + f);
            return it == of(c).features.end() ? 0 : int(it->second.size());
        };
        provider.feature_resource_get = [](void* c, const char* p, const char* f, int i, ZorvLauncherCModResource* out) {
            const auto it = of(c).features.find(std::string(p) + "/" + f);
            if (it == of(c).features.end() || i < 0 || size_t(i) >= it->second.size()) return 0;
            *out = it->second[size_t(i)];
            return 1;
        };
    }
    void add(const std::string& key, const char* label, int required, int verified) {
        ZorvLauncherCModResource r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.label, sizeof r.label, "%s", label);
        r.required = required;
        r.verified = verified;
        features[key].push_back(r);
    }
};

class LobbySnapshotTest : public testing::Test {
protected:
    void SetUp() override {
        g_netplay_screen.room_size_cache = 0;
        game_.netplay_enabled = 1;
        game_.netplay = room_.table();
        game_.mod_provider = &resources_.provider;
        game_.player_count = 2;
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    }
    void TearDown() override { g_netplay_screen.room_size_cache = 0; }
    LobbySnapshot snap() {
        auto s = std::make_unique<LobbySnapshot>();
        np_lobby_snapshot(model_.get(), room_.table(), s.get());
        return *s;
    }
    FakeRoom room_;
    FakeResources resources_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(LobbySnapshotTest, FourMembersSeatsAndWhoBlocks) {
    room_.host = 1;
    room_.add(0, "Host", 1, 1);
    room_.add(1, "Ann");
    room_.add(2, "Bea", 0);     // not ready: blocks
    room_.add(3, "");           // a free seat
    room_.add(8, "Outside");    // dropped
    room_.add(-1, "Negative");  // dropped
    room_.members[1].needs_report = 1;
    room_.members[1].unselected_files = 2;
    std::snprintf(room_.members[1].needed_files, sizeof room_.members[1].needed_files,
                  "hd/textures;;broken;hd/music;sfx/voices");
    resources_.add("hd/textures", "Texture pack", 1, 0);
    resources_.add("hd/textures", "Optional extras", 0, 0);
    resources_.add("hd/music", "Texture pack", 1, 0);
    const LobbySnapshot s = snap();
    EXPECT_EQ(s.seat_count, 4);
    EXPECT_EQ(s.seated, 3);
    EXPECT_EQ(s.local_host, 1);
    EXPECT_EQ(s.player_present[3], 0);
    EXPECT_STREQ(s.players[2].name, "Bea");
    EXPECT_EQ(s.blocking_count, 1);
    EXPECT_STREQ(s.blocking_names, "Bea");
    EXPECT_EQ(s.file_needing_count, 1);
    EXPECT_STREQ(s.file_needing, "Ann (Texture pack, voices)") << "one label once; a feature without files stands";
    EXPECT_EQ(s.link, 0) << "neither link operation says so";
}

TEST_F(LobbySnapshotTest, TextsThatFillTheirFieldsAreCutInside) {
    room_.add(1, "", 0);
    ZorvLauncherCNetplayMember& m = room_.members[0];
    std::memset(m.name, 'N', sizeof m.name);
    std::memset(m.account_id, 'A', sizeof m.account_id);
    std::memset(m.country, 'C', sizeof m.country);
    std::memset(m.needed_files, 'F', sizeof m.needed_files);
    const LobbySnapshot s = snap();
    EXPECT_EQ(std::string(s.players[1].name), std::string(63, 'N'));
    EXPECT_EQ(std::string(s.players[1].account_id), std::string(39, 'A'));
    EXPECT_EQ(std::string(s.players[1].country), "CCC");
    EXPECT_EQ(std::string(s.players[1].needed_files), std::string(255, 'F'));
    EXPECT_EQ(std::string(s.blocking_names), std::string(63, 'N')) << "not ready, listed by its cut name";
    // A lobby mod's texts likewise.
    ZorvLauncherCNetplayLobbyMod mod;
    std::memset(&mod, 'x', sizeof mod);
    lobby_mod_terminate(&mod);
    for (const auto& [text, size] : std::vector<std::pair<const char*, size_t>>{
             {mod.package_id, sizeof mod.package_id}, {mod.version, sizeof mod.version}, {mod.title, sizeof mod.title},
             {mod.note, sizeof mod.note}, {mod.host_runs, sizeof mod.host_runs}, {mod.features, sizeof mod.features}}) {
        EXPECT_EQ(std::strlen(text), size - 1);
    }
}

TEST_F(LobbySnapshotTest, RoomSizeFromTheTableTheCacheOrThePlayers) {
    const struct {
        int capacity;
        int cache;
        int players;
        int seats;
    } cases[] = {{12, 0, 2, 8}, {3, 0, 2, 3}, {1, 0, 2, 2}, {0, 5, 2, 5}, {0, 0, 4, 4}, {0, 0, 1, 2}};
    for (const auto& c : cases) {
        room_.capacity = c.capacity;
        g_netplay_screen.room_size_cache = c.cache;
        game_.player_count = c.players;
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
        EXPECT_EQ(snap().seat_count, c.seats) << c.capacity << " " << c.cache << " " << c.players;
    }
    room_.capacity = 6;
    snap();
    EXPECT_EQ(g_netplay_screen.room_size_cache, 6) << "a capacity of 2 or more is remembered";
}

TEST_F(LobbySnapshotTest, SpectatorPlaces) {
    room_.spectators = 6;
    room_.first_spectator_seat = 64;
    room_.add(64, "Watcher");
    room_.members.back().spectator = 1;
    room_.add(69, "Too far");
    room_.members.back().spectator = 1;
    LobbySnapshot s = snap();
    EXPECT_EQ(s.spectator_places, 4);
    EXPECT_EQ(s.spectator_present[0], 1);
    EXPECT_STREQ(s.spectators[0].name, "Watcher");
    room_.first_spectator_seat = 0;
    s = snap();
    EXPECT_EQ(s.spectator_places, 0) << "a first seat of 0 hides the spectator table";
    EXPECT_EQ(s.spectator_present[0], 0);
}

TEST_F(LobbySnapshotTest, LinkModeOnlyInRoomsOfFour) {
    const struct {
        int capacity, mode, lobby, link;
        bool lobby_slot;
    } cases[] = {{4, 1, 0, 1, true}, {4, 2, 1, 1, true}, {4, 0, 1, 1, false}, {4, 0, 0, 0, true}, {3, 1, 1, 0, true}};
    for (const auto& c : cases) {
        room_.capacity = c.capacity;
        room_.link_mode = c.mode;
        room_.link_lobby = c.lobby;
        room_.slots[NP_SLOT_LINK_MODE] = c.lobby_slot ? room_.slots[NP_SLOT_LINK_MODE] : nullptr;
        EXPECT_EQ(snap().link, c.link) << c.capacity << " " << c.mode << " " << c.lobby;
    }
}

TEST_F(LobbySnapshotTest, ThisPlayersMissingFilesOncePerLabel) {
    ZorvLauncherCNetplayLobbyMod mod;
    std::memset(&mod, 0, sizeof mod);
    std::snprintf(mod.package_id, sizeof mod.package_id, "hd");
    std::snprintf(mod.title, sizeof mod.title, "HD Pack");
    std::snprintf(mod.features, sizeof mod.features, "textures,,music");
    mod.installed = 1;
    room_.mods.push_back(mod);
    std::snprintf(mod.package_id, sizeof mod.package_id, "absent");
    mod.installed = 0;
    room_.mods.push_back(mod);
    resources_.add("hd/textures", "Texture pack", 1, 0);
    resources_.add("hd/textures", "Chosen already", 1, 1);
    resources_.add("hd/music", "Texture pack", 1, 0);
    resources_.add("hd/music", "Soundtrack", 1, 0);
    resources_.add("absent/textures", "Never asked", 1, 0);
    const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(model_.get(), room_.table());
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_STREQ(missing[0].resource.label, "Texture pack");
    EXPECT_EQ(missing[0].feature, "textures");
    EXPECT_EQ(missing[0].title, "HD Pack");
    EXPECT_STREQ(missing[1].resource.label, "Soundtrack");
    const LobbySnapshot s = snap();
    EXPECT_EQ(s.local_missing_count, 2);
    EXPECT_STREQ(s.local_missing, "Texture pack, Soundtrack");
    EXPECT_EQ(lobby_files_labels(model_.get(), nullptr), "");
}

TEST_F(LobbySnapshotTest, ATableWithoutOperationsIsAnEmptyRoom) {
    std::vector<void*> empty(128, nullptr);
    const auto* table = reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(empty.data());
    auto s = std::make_unique<LobbySnapshot>();
    np_lobby_snapshot(model_.get(), table, s.get());
    EXPECT_EQ(s->seat_count, 2);
    EXPECT_EQ(s->seated, 0);
    EXPECT_EQ(s->local_host, 0);
    EXPECT_TRUE(lobby_local_missing_files(model_.get(), table).empty());
}

}  // namespace

}  // namespace lobby_snapshot_test
