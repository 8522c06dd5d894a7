// The Lobby Mods and Mod files needed dialogs over a scripted netplay room and a small mod
// provider: the host's feature picks, a guest's plan with its downloads, and the files dialog that
// reopens only when the room needs more files than before.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/netplay_screens/lobby_mods.h"
#include "launcher/netplay_screens/lobby_settings.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "support/lobby_screen.h"

namespace lobby_mods_test {

namespace {

// Two features of one package; "turbo" needs a file ("bgm") while it has no path.
struct Mods {
    ZorvLauncherCModProvider provider{};
    bool turbo = false;
    bool refuse = false;
    std::string bgm_path;
    std::vector<std::string> enabled_log;
    // The room's plan for a guest.
    std::vector<ZorvLauncherCNetplayLobbyMod> plan;
    int missing = 0;
    int can_download = 1;
    int all_result = 0;
    int all_calls = 0;
    std::vector<int> row_progress;
    int row_result = 0;
    std::vector<int> rows_fetched;
    int changed = 0;
};
Mods g_mods;

void feature(ZorvLauncherCModFeature* out, const char* id, const char* name, bool on) {
    std::snprintf(out->id, sizeof out->id, "%s", id);
    std::snprintf(out->package_id, sizeof out->package_id, "speedpack");
    std::snprintf(out->package_name, sizeof out->package_name, "Speed Pack");
    std::snprintf(out->package_version, sizeof out->package_version, "1.2");
    std::snprintf(out->name, sizeof out->name, "%s", name);
    out->enabled = on ? 1 : 0;
}

class LobbyMods : public lobby_screen::LobbyScreen {
protected:
    LobbyMods() : LobbyScreen("lobby-mods") {}
    void SetUp() override {
        open_room();
        g_mods = Mods();
        ZorvLauncherCModProvider& p = g_mods.provider;
        p.feature_count = [](void*) { return 2; };
        p.feature_get = [](void*, int i, ZorvLauncherCModFeature* out) {
            if (i == 0) feature(out, "turbo", "Turbo Start", g_mods.turbo);
            if (i == 1) feature(out, "hud", "Clean HUD", false);
            return 1;
        };
        p.feature_enable = [](void*, const char*, const char* f, int on) {
            if (g_mods.refuse) return 0;
            g_mods.enabled_log.push_back(std::string(f) + (on != 0 ? "+" : "-"));
            if (std::strcmp(f, "turbo") == 0) g_mods.turbo = on != 0;
            return 1;
        };
        p.error = [](void*) { return "Speed Pack is locked."; };
        p.feature_resource_count = [](void*, const char*, const char* f) { return std::strcmp(f, "turbo") == 0 ? 1 : 0; };
        p.feature_resource_get = [](void*, const char*, const char*, int, ZorvLauncherCModResource* out) {
            std::snprintf(out->id, sizeof out->id, "bgm");
            std::snprintf(out->label, sizeof out->label, "Soundtrack disc");
            std::snprintf(out->path, sizeof out->path, "%s", g_mods.bgm_path.c_str());
            out->required = 1;
            out->verified = g_mods.bgm_path.empty() ? 0 : 1;
            return 1;
        };
        // The room's plan follows the host's picks.
        room_.set(56, +[](void*) {
            ++g_mods.changed;
            g_mods.plan.clear();
            if (g_mods.turbo) {
                g_mods.plan.push_back(mod("speedpack", true));
                std::snprintf(g_mods.plan[0].features, sizeof g_mods.plan[0].features, "turbo");
            }
        });
        room_.set(57, +[](void*) { return int(g_mods.plan.size()); });
        room_.set(58, +[](void*, int i, ZorvLauncherCNetplayLobbyMod* out) {
            if (i < 0 || size_t(i) >= g_mods.plan.size()) return 0;
            *out = g_mods.plan[size_t(i)];
            return 1;
        });
        room_.set(59, +[](void*) { return g_mods.missing; });
        room_.set(60, +[](void*) {
            ++g_mods.all_calls;
            return g_mods.all_result;
        });
        room_.set(61, +[](void*) { return g_mods.can_download; });
        room_.set(62, +[](void*, int i) {
            g_mods.rows_fetched.push_back(i);
            return g_mods.row_result;
        });
        room_.set(63, +[](void*, int i) {
            return size_t(i) < g_mods.row_progress.size() ? g_mods.row_progress[size_t(i)] : -1;
        });
        game_.mod_provider = &g_mods.provider;
        open_lobby();
        lobby_mod_files_reset();
    }
    void TearDown() override {
        lobby_mod_files_reset();
        LobbyScreen::TearDown();
    }
    static ZorvLauncherCNetplayLobbyMod mod(const char* title, bool installed, const char* note = "") {
        ZorvLauncherCNetplayLobbyMod m;
        std::memset(&m, 0, sizeof m);
        std::snprintf(m.package_id, sizeof m.package_id, "%s", title);
        std::snprintf(m.title, sizeof m.title, "%s", title);
        std::snprintf(m.version, sizeof m.version, "2.0");
        std::snprintf(m.note, sizeof m.note, "%s", note);
        m.installed = installed ? 1 : 0;
        return m;
    }
};

TEST_F(LobbyMods, TheHostPicksAFeatureAndIsAskedForItsFile) {
    std::string seen = frames(lobby_and_footer(), 3);
    press(lobby_and_footer(), "Mods");
    EXPECT_TRUE(g_netplay_screen.lobby_mods_open);
    seen = frames(lobby_and_footer(), 3);
    for (const char* text : {"Everyone in this lobby runs the mods you pick here.", "Turbo Start", "Clean HUD",
                             "(Speed Pack 1.2)"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    const ImVec2 name = place_of("Turbo Start (Speed Pack 1.2)");
    ASSERT_GE(name.y, 0.0f);
    const ImVec2 box(name.x - 16.0f, name.y + 4.0f);  // the checkbox before the name
    frames(lobby_and_footer(), 2, box);
    frames(lobby_and_footer(), 3, box, true);
    ASSERT_EQ(g_mods.enabled_log, std::vector<std::string>{"turbo+"});
    EXPECT_EQ(g_mods.changed, 1) << "the room hears of the change";
    press(lobby_and_footer(), "Close");
    EXPECT_FALSE(g_netplay_screen.lobby_mods_open);
    seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "Mods enabled for this lobby use files from your own copy of other games.")) << seen;
    EXPECT_TRUE(shows(seen, "Soundtrack disc")) << seen;
    EXPECT_TRUE(shows(seen, "Not selected")) << seen;
    EXPECT_TRUE(shows(seen, "Select file")) << seen;
}

TEST_F(LobbyMods, ARefusedPickGoesToTheStatus) {
    g_mods.refuse = true;
    g_netplay_screen.lobby_mods_open = true;
    frames(lobby_and_footer(), 3);
    const ImVec2 name = place_of("Clean HUD (Speed Pack 1.2)");
    ASSERT_GE(name.y, 0.0f);
    const ImVec2 box(name.x - 16.0f, name.y + 4.0f);
    frames(lobby_and_footer(), 2, box);
    frames(lobby_and_footer(), 3, box, true);
    EXPECT_STREQ(model_->mod_status, "Speed Pack is locked.");
    EXPECT_EQ(g_mods.changed, 0);
    EXPECT_TRUE(shows(frames(lobby_and_footer(), 2), "Speed Pack is locked."));
}

TEST_F(LobbyMods, AGuestInAVanillaRoom) {
    guest();
    std::string seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "View Mods")) << seen;
    press(lobby_and_footer(), "View Mods");
    seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "The host picks this lobby's mods.")) << seen;
    EXPECT_TRUE(shows(seen, "The host has not enabled any mods")) << seen;
    EXPECT_FALSE(shows(seen, "unavailable"));
    EXPECT_FALSE(shows(seen, "You have every mod"));
}

TEST_F(LobbyMods, AGuestFetchesTheMissingMods) {
    guest();
    g_mods.plan = {mod("Have", true), mod("Lack", false), mod("Other", false, "built for another image")};
    std::snprintf(g_mods.plan[0].host_runs, sizeof g_mods.plan[0].host_runs, "turbo\nhud");
    g_mods.missing = 2;
    g_mods.row_progress = {-1, 37, 100};
    g_netplay_screen.lobby_mods_open = true;
    std::string seen = frames(lobby_and_footer(), 3);
    for (const char* text : {"OK", "Have", "--", "Lack", "not installed", "host runs: turbo",
                             "host runs: hud", "built for another image",
                             "2 mod(s) unavailable. The match cannot start until they are.",
                             "target a different dump of this game", "Downloading runs the host's code on your machine",
                             "Download All"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    press(lobby_and_footer(), "Download All");
    EXPECT_EQ(g_mods.all_calls, 1);
    EXPECT_STREQ(model_->mod_status, "");
    g_mods.all_result = -1;
    press(lobby_and_footer(), "Download All");
    EXPECT_STREQ(model_->mod_status, "The download did not start. Leave and re-join to be offered these mods, or "
                                     "install them yourself.");
    g_mods.missing = 1;
    seen = frames(lobby_and_footer(), 3);
    EXPECT_NE(seen.find("|Download|"), std::string::npos) << "one missing mod\n" << seen;
    EXPECT_EQ(seen.find("|DownloadAll|"), std::string::npos);
    g_mods.can_download = 0;
    seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "This build cannot download mods from the host yet.")) << seen;
}

TEST_F(LobbyMods, TheRowDownloadsAndTheirRefusals) {
    guest();
    g_mods.plan = {mod("Lack", false)};
    g_mods.missing = 1;
    g_netplay_screen.lobby_mods_open = true;
    frames(lobby_and_footer(), 3);
    const ImVec2 row = place_of("--Lack2.0");
    ASSERT_GE(row.y, 0.0f);
    // The row's arrow stands at the right end of the 520-pixel list: found by its hover text.
    ImVec2 arrow(-1.0f, row.y);
    for (float x = row.x + 400.0f; x < row.x + 560.0f && arrow.x < 0.0f; x += 4.0f) {
        if (shows(frames(lobby_and_footer(), 2, ImVec2(x, arrow.y)), "Download Lack 2.0 from the host")) arrow.x = x;
    }
    ASSERT_GE(arrow.x, 0.0f);
    frames(lobby_and_footer(), 3, arrow, true);
    ASSERT_FALSE(g_mods.rows_fetched.empty());
    EXPECT_EQ(g_mods.rows_fetched[0], 0);
    EXPECT_STREQ(model_->mod_status, "");
    g_mods.row_progress = {37};
    std::string seen = frames(lobby_and_footer(), 2, arrow);
    EXPECT_TRUE(shows(seen, "37%")) << "a progress bar in place of the arrow\n" << seen;
    EXPECT_FALSE(shows(seen, "from the host"));
    g_mods.row_progress = {100};
    EXPECT_TRUE(shows(frames(lobby_and_footer(), 2, arrow), "Download Lack 2.0 from the host")) << "100: the arrow again";
    g_mods.row_progress = {-2};
    EXPECT_TRUE(shows(frames(lobby_and_footer(), 2), "download failed"));
    EXPECT_EQ(lobby_mod_download_message(0, "Lack"), "");
    EXPECT_EQ(lobby_mod_download_message(-2, "Lack"), "Already downloading \u2014 let it finish, then get Lack.");
    EXPECT_EQ(lobby_mod_download_message(-1, "Lack"), "Could not start the download for Lack.");
    EXPECT_EQ(lobby_mod_download_message(5, "Lack"), "Could not start the download for Lack.");
}

TEST_F(LobbyMods, TheFilesDialogReopensOnlyWhenMoreFilesAreNeeded) {
    guest();
    // The room runs turbo: this player has not chosen its file.
    g_mods.plan = {mod("speedpack", true)};
    std::snprintf(g_mods.plan[0].features, sizeof g_mods.plan[0].features, "turbo");
    std::string seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "The host enabled mods that use files from your own copy of other games.")) << seen;
    press(lobby_and_footer(), "Later");
    EXPECT_FALSE(shows(frames(lobby_and_footer(), 3), "Soundtrack disc")) << "Later keeps it closed";
    g_mods.bgm_path = "/music/bgm.bin";  // chosen: the key shrinks, nothing opens
    EXPECT_FALSE(shows(frames(lobby_and_footer(), 3), "Soundtrack disc"));
    g_mods.bgm_path.clear();  // needed again: the key grows
    EXPECT_TRUE(shows(frames(lobby_and_footer(), 3), "Soundtrack disc"));
    g_netplay_screen.lobby_mods_open = true;
    seen = frames(lobby_and_footer(), 3);
    EXPECT_FALSE(shows(seen, "Soundtrack disc")) << "not with Lobby Mods open\n" << seen;
}

TEST(LobbyModFilesKey, OnePiecePerEntry) {
    std::vector<LobbyMissingFile> files(2);
    files[0].package = "p";
    files[0].feature = "f";
    std::snprintf(files[0].resource.id, sizeof files[0].resource.id, "r1");
    files[1].package = "q";
    files[1].feature = "g";
    std::snprintf(files[1].resource.id, sizeof files[1].resource.id, "r2");
    EXPECT_EQ(lobby_mod_files_key(files), "p/f/r1;q/g/r2;");
    EXPECT_EQ(lobby_mod_files_key({}), "");
}

}  // namespace

}  // namespace lobby_mods_test
