// Title netplay profiles: registration rules, selection by the player's stored choices, the
// session values and identities, and what the runtime derives from the profile in force.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/runtime_mods.h"
#include "tests/mods/package_store/store_fixture.h"
#include "runtime/sha256.h"

namespace netplay_profiles_test {

using namespace PSXZorvV4;
using modtest::package_manifest;

namespace {

DEZEvuNetplayProfile plain(const char* plugin_id, const char* id = "1.0") {
    DEZEvuNetplayProfile p{};
    p.plugin_id = plugin_id;
    p.id = id;
    return p;
}

struct Profiles : ::testing::Test {
    void SetUp() override { mod_clear_netplay_profiles_for_tests(); }
    void TearDown() override {
        mod_clear_netplay_profiles_for_tests();
        psx_mod_netplay_set_profile_selector(nullptr);
        psx_mod_netplay_set_player_count_selector(nullptr);
    }
};

TEST_F(Profiles, RegistrationRules) {
    const std::string id63(63, 'v'), id64(64, 'v');
    struct Case {
        const char* label;
        DEZEvuNetplayProfile profile;
        int ok;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", plain("p1"), 1});
    cases.push_back({"63-character id", plain("p2", id63.c_str()), 1});
    cases.push_back({"64-character id", plain("p3", id64.c_str()), 0});
    cases.push_back({"empty plugin id", plain(""), 0});
    DEZEvuNetplayProfile p = plain("p4");
    p.aspects = 8;
    cases.push_back({"aspects above 7", p, 0});
    p = plain("p5");
    p.settings_package = "pkg";
    cases.push_back({"settings package without feature", p, 0});
    p.settings_feature = "f";
    p.loading_package = "l";
    p.loading_feature = "lf";
    p.loading_plugin_id = "lp";
    cases.push_back({"settings and loading together", p, 0});
    p = plain("p6");
    p.opt_in = 1;
    cases.push_back({"opt-in without settings", p, 0});
    p = plain("p7");
    p.max_players = 2;
    p.min_players = 3;
    cases.push_back({"min above max", p, 0});
    p = plain("p8");
    p.settings_package = "pkg";
    p.settings_feature = "f";
    p.max_players = 2;
    p.players_option = "players";
    cases.push_back({"players option under 3 players", p, 0});
    p = plain("p9");
    p.renderer_option = "r";
    p.renderer_option_value = "on";
    cases.push_back({"renderer option without plugin or settings", p, 0});
    p = plain("p10");
    p.loading_package = "l";
    p.loading_feature = "lf";
    cases.push_back({"incomplete loading triple", p, 0});
    for (const Case& c : cases) EXPECT_EQ(psx_mod_register_netplay_profile(&c.profile), c.ok) << c.label;
    EXPECT_EQ(psx_mod_register_netplay_profile(nullptr), 0);
    EXPECT_EQ(psx_mod_netplay_profile_count(), 2u);

    EXPECT_EQ(psx_mod_register_netplay_profile(&cases[0].profile), 1) << "the same descriptor again";
    DEZEvuNetplayProfile twin = plain("p1", "2.0");
    EXPECT_EQ(psx_mod_register_netplay_profile(&twin), 0);
    static DEZEvuNetplayProfile more[7];
    static const char* ids[7] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6"};
    for (int i = 0; i < 7; ++i) more[i] = plain(ids[i]);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(psx_mod_register_netplay_profile(&more[i]), 1) << i;
    EXPECT_EQ(psx_mod_register_netplay_profile(&more[6]), 0) << "a ninth profile";
    EXPECT_EQ(psx_mod_netplay_profile_at(0), &cases[0].profile);
    EXPECT_EQ(psx_mod_netplay_profile_at(8), nullptr);
}

TEST_F(Profiles, AspectsSessionAndGates) {
    DEZEvuNetplayProfile p = plain("sim", "v7");
    p.aspects = 6;
    p.requires_texture_banks = 1;
    p.savestates_supported = 0;
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    EXPECT_EQ(psx_mod_netplay_profile(), &p);
    EXPECT_EQ(psx_mod_netplay_aspect(), 1u);
    EXPECT_EQ(psx_mod_netplay_set_aspect(0), 0);
    EXPECT_EQ(psx_mod_netplay_set_aspect(2), 1);
    EXPECT_EQ(psx_mod_netplay_set_aspect(3), 0);
    EXPECT_EQ(psx_mod_netplay_aspect(), 2u);
    EXPECT_STREQ(psx_mod_netplay_version("stock"), "v7");
    EXPECT_EQ(psx_mod_netplay_rollback_supported(), 0);
    EXPECT_EQ(psx_mod_netplay_savestates_supported(), 1) << "no session yet";
    psx_mod_netplay_set_active(1);
    EXPECT_EQ(psx_mod_netplay_savestates_supported(), 0);
    const struct {
        int renderer, allowed;
    } renderers[] = {{0, 0}, {1, 1}, {2, 0}};
    for (const auto& r : renderers) EXPECT_EQ(psx_mod_netplay_renderer_allowed(r.renderer), r.allowed) << r.renderer;
    EXPECT_EQ(psx_mod_netplay_has_state_digest(), 0);
    EXPECT_EQ(psx_mod_netplay_state_digest(), 0u);
}

TEST_F(Profiles, NoProfile) {
    EXPECT_EQ(psx_mod_netplay_profile(), nullptr);
    psx_mod_netplay_set_active(1);
    EXPECT_EQ(psx_mod_netplay_is_active(), 0) << "active only with a profile";
    EXPECT_STREQ(psx_mod_netplay_version("stock"), "stock");
    EXPECT_EQ(psx_mod_netplay_session_id(0x1234u), 0x1234u);
    EXPECT_EQ(psx_mod_netplay_renderer_allowed(0), 1);
    char out[65];
    ASSERT_EQ(psx_mod_netplay_content_identity("", out), 1);
    EXPECT_STREQ(out, "");
    const std::string upper(64, 'A');
    ASSERT_EQ(psx_mod_netplay_content_identity(upper.c_str(), out), 1);
    EXPECT_EQ(std::string(out), std::string(64, 'a'));
    EXPECT_EQ(psx_mod_netplay_content_identity("abc", out), 0);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(upper.c_str()), 0);
    EXPECT_EQ(mod_runtime_netplay_player_limit(4), 4);
}

TEST_F(Profiles, SessionHashAndIdentities) {
    DEZEvuNetplayProfile p = plain("sim", "abc");
    ASSERT_EQ(psx_mod_register_netplay_profile(&p), 1);
    uint32_t h = 0x811C9DC5u;
    for (const char c : std::string("abc")) h = (h ^ uint8_t(c)) * 16777619u;
    EXPECT_EQ(psx_mod_netplay_session_id(0), h);
    EXPECT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'a').c_str()), 0)
        << "no settings feature and no loading plugin";
    EXPECT_EQ(psx_mod_netplay_set_options_identity(""), 1);

    char out[65];
    ASSERT_EQ(psx_mod_netplay_content_identity(nullptr, out), 1);
    std::string bytes;
    for (const char* text : {"psx-trusted-netplay-profile-v1", "", "sim", "abc"}) bytes.append(text).push_back('\0');
    bytes.append(6, '\0');
    bytes.push_back('\0');  // no renderer plugin
    uint8_t digest[32];
    psx_sha256_compute(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest);
    char expected[65];
    psx_sha256_hex(digest, expected);
    EXPECT_STREQ(out, expected);
}

struct ProfileSelection : Profiles, modtest::FixtureStore {
    DEZEvuNetplayProfile opt_in = plain("opt.sim", "2");
    DEZEvuNetplayProfile fallback = plain("base.sim", "1");
    void SetUp() override {
        Profiles::SetUp();
        put("opt", "1.0.0",
            package_manifest("opt", "1.0.0", "",
                             "[[feature]]\nid = \"settings\"\nname = \"S\"\n"
                             "[[option]]\nfeature = \"settings\"\nid = \"players\"\nlabel = \"P\"\ntype = \"choice\"\n"
                             "default = \"four\"\nchoices = [{ value = \"four\", label = \"4\" }, "
                             "{ value = \"none\", label = \"-\" }]\n"));
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, "", &error)) << error;
        opt_in.settings_package = "opt";
        opt_in.settings_feature = "settings";
        opt_in.opt_in = 1;
        opt_in.max_players = 4;
        opt_in.players_option = "players";
    }
    void TearDown() override {
        RuntimeMods& mods = runtime_mods();
        mods.plan = ModResolution{};
        mods.initialized = false;
        Profiles::TearDown();
    }
};

TEST_F(ProfileSelection, StoredSettingsFeatureChoosesTheOptInProfile) {
    ASSERT_EQ(psx_mod_register_netplay_profile(&opt_in), 1);
    ASSERT_EQ(psx_mod_register_netplay_profile(&fallback), 1);
    EXPECT_EQ(psx_mod_netplay_profile(), &fallback) << "the settings feature is off";
    EXPECT_EQ(mod_runtime_netplay_player_limit(2), 2) << "the fallback profile names no players";

    std::string error;
    ASSERT_TRUE(runtime_mods().manager.set_feature_enabled("opt", "settings", true, &error)) << error;
    EXPECT_EQ(psx_mod_netplay_profile(), &opt_in);
    ASSERT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'B').c_str()), 1);
    EXPECT_EQ(psx_mod_netplay_player_count(), 4u);
    ASSERT_TRUE(runtime_mods().manager.set_feature_option("opt", "settings", "players", "none", &error)) << error;
    EXPECT_EQ(psx_mod_netplay_player_count(), 3u);
    EXPECT_EQ(mod_runtime_netplay_player_limit(2), 3);

    ASSERT_TRUE(runtime_mods().manager.set_feature_enabled("opt", "settings", false, &error)) << error;
    psx_mod_netplay_set_active(1);
    EXPECT_EQ(psx_mod_netplay_profile(), &opt_in) << "the selection holds during a session";
    psx_mod_netplay_set_active(0);
    EXPECT_EQ(psx_mod_netplay_profile(), &fallback);
    char out[65];
    ASSERT_EQ(psx_mod_netplay_content_identity("", out), 1);
    ASSERT_EQ(psx_mod_netplay_set_options_identity(std::string(64, 'c').c_str()), 0) << "emptied on reselection";
}

TEST_F(ProfileSelection, SnapshotProvidersFollowThePlanOrTheProfileSession) {
    RuntimeMods& mods = runtime_mods();
    ModResolution plan;
    plan.ok = true;
    const ModPackage* package = mods.manager.selected_package("opt");
    ASSERT_NE(package, nullptr);
    plan.packages.push_back(package);
    mods.plan = plan;
    EXPECT_EQ(mod_runtime_snapshot_package_active("opt"), 1);
    EXPECT_EQ(mod_runtime_snapshot_package_active("opt.sim"), 0);
    EXPECT_EQ(mod_runtime_snapshot_package_active(nullptr), 0);
    ASSERT_EQ(psx_mod_register_netplay_profile(&fallback), 1);
    psx_mod_netplay_set_active(1);
    EXPECT_EQ(mod_runtime_snapshot_package_active("base.sim"), 1);
    EXPECT_EQ(mod_runtime_snapshot_package_active("opt"), 0);
    mods.netplay_view = true;
    EXPECT_EQ(mod_runtime_snapshot_package_active("base.sim"), 0);
    mods.netplay_view = false;
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, "", &error)) << error;
    EXPECT_EQ(psx_mod_netplay_is_active(), 0) << "initialisation ends the profile session";
}

}  // namespace

}  // namespace netplay_profiles_test
