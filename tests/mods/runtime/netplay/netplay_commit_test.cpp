// Netplay mod plans: the lobby plan's reconciliation and refusals over a lobby record the test
// supplies, the own-view plan, view features, the session check, and the title profile's plan with
// its refusals and identities (golden values computed with Python's hashlib).
#include <gtest/gtest.h>

#include <cstring>

#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/mod_commit.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay/netplay_commit.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "state/netplay.h"
#include "support/files.h"
#include "tests/mods/package_store/store_fixture.h"

namespace netplay_commit_test {

using namespace PSXZorvV4;
using modtest::package_manifest;

namespace {

PsxLobbyMatchCaps s_caps;
const PsxLobbyMatchCaps* supplied_caps() { return &s_caps; }

void offer(int index, const char* package, const char* version, const char* features) {
    PsxLobbyModOffer& o = s_caps.offers[index];
    std::snprintf(o.package_id, sizeof(o.package_id), "%s", package);
    std::snprintf(o.version, sizeof(o.version), "%s", version);
    std::snprintf(o.features, sizeof(o.features), "%s", features);
}

void lobby(const std::string& fingerprint, int offers) {
    std::memset(&s_caps, 0, sizeof(s_caps));
    s_caps.valid = 1;
    std::snprintf(s_caps.plan_fp, sizeof(s_caps.plan_fp), "%s", fingerprint.c_str());
    s_caps.offer_count = offers;
}

void noop_plugin() {}

std::string feature(const std::string& id, bool on) {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\ndefault_enabled = " + (on ? "true" : "false") +
           "\n";
}

struct NetplayMods : ::testing::Test, modtest::FixtureStore {
    std::string disc;
    std::string error;

    void SetUp() override {
        mod_clear_netplay_profiles_for_tests();
        mod_clear_plugins_for_tests();
        ASSERT_TRUE(mod_register_activation_plugin("aid.overlay", noop_plugin));
        put("gfx", "1.0.0", package_manifest("gfx", "1.0.0", "", feature("a", false) + feature("b", true)));
        put("aid", "1.0.0",
            package_manifest("aid", "1.0.0", "",
                             feature("h", true) + feature("n", true) +
                                 "[[plugin]]\nfeature = \"h\"\nid = \"aid.overlay\"\nnetplay = \"host_only\"\n"));
        put("qset", "1.0.0",
            package_manifest("qset", "1.0.0", "",
                             feature("rules", false) +
                                 "[[option]]\nfeature = \"rules\"\nid = \"zeta\"\nlabel = \"Z\"\ntype = \"choice\"\n"
                                 "default = \"3\"\nchoices = [{ value = \"3\", label = \"3\" }, "
                                 "{ value = \"5\", label = \"5\" }]\n"
                                 "[[option]]\nfeature = \"rules\"\nid = \"alpha\"\nlabel = \"A\"\ntype = \"choice\"\n"
                                 "default = \"on\"\nchoices = [{ value = \"on\", label = \"on\" }, "
                                 "{ value = \"off\", label = \"off\" }]\n"));
        disc = (scratch.path() / "disc.bin").string();
        ASSERT_TRUE(testsupport::write_text(disc, "a disc image"));
        ASSERT_TRUE(mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, disc, &error)) << error;
        std::memset(&s_caps, 0, sizeof(s_caps));
        mod_runtime_set_lobby_caps_source_for_tests(supplied_caps);
    }
    void TearDown() override {
        mod_runtime_set_lobby_caps_source_for_tests(nullptr);
        mod_runtime_clear_for_netplay(nullptr);
        RuntimeMods& mods = runtime_mods();
        mods.saved_manager.reset();
        mod_runtime_set_session_plan_fp("");
        mods.plan = ModResolution{};
        mods.initialized = false;
        mod_clear_netplay_profiles_for_tests();
        mod_clear_plugins_for_tests();
    }

    ModPackageManager& store() { return runtime_mods().manager; }
    bool on(const char* package, const char* feature_id) { return store().feature_enabled(package, feature_id); }
};

TEST_F(NetplayMods, LobbyPlanReconcilesTheSelectionWithTheHostsOffer) {
    // The fingerprint the host would have: gfx/a only of gfx, aid's shared feature off.
    const auto stored = store().selections;
    ASSERT_TRUE(store().select_version("gfx", "1.0.0", &error)) << error;
    ASSERT_TRUE(store().set_feature_enabled("gfx", "a", true, &error)) << error;
    ASSERT_TRUE(store().set_feature_enabled("gfx", "b", false, &error)) << error;
    ASSERT_TRUE(store().set_feature_enabled("aid", "n", false, &error)) << error;
    const std::string host = mod_runtime_plan_fingerprint_portable(disc, &error);
    ASSERT_EQ(host.size(), 64u) << error;
    store().exchange_selections(stored);
    const std::string local = mod_runtime_plan_fingerprint_portable(disc, &error);
    ASSERT_EQ(local.size(), 64u) << error;
    ASSERT_NE(local, host) << local << " " << host;

    lobby(std::string(64, 'f'), 1);
    offer(0, "gfx", "1.0.0", "a");
    EXPECT_FALSE(mod_runtime_commit_for_netplay(disc, &error));
    EXPECT_EQ(error, "this machine resolves the session's mods differently from the host (host ffffffffffffffff, here " +
                         host.substr(0, 16) + ")");
    EXPECT_TRUE(on("gfx", "b")) << "the player's selection is put back";
    EXPECT_EQ(mod_runtime_session_plan_fp(), "");

    lobby(host, 1);
    offer(0, "gfx", "1.0.0", "a");
    ASSERT_TRUE(mod_runtime_commit_for_netplay(disc, &error)) << error;
    EXPECT_TRUE(on("gfx", "a"));
    EXPECT_FALSE(on("gfx", "b"));
    EXPECT_FALSE(on("aid", "n")) << "not offered: shared features go";
    EXPECT_TRUE(on("aid", "h")) << "host-only features keep their state";
    EXPECT_EQ(mod_runtime_session_plan_fp(), host);
    EXPECT_EQ(runtime_mods().plan.fingerprint, host);
    EXPECT_TRUE(runtime_mods().saved_manager.has_value());

    mod_runtime_end_netplay();
    EXPECT_FALSE(on("gfx", "a"));
    EXPECT_TRUE(on("gfx", "b"));
    EXPECT_TRUE(on("aid", "n"));
    EXPECT_EQ(mod_runtime_session_plan_fp(), "");
    EXPECT_FALSE(runtime_mods().saved_manager.has_value());
    mod_runtime_end_netplay();
    EXPECT_TRUE(on("gfx", "b")) << "a second end finds nothing to restore";
}

TEST_F(NetplayMods, AnEmptyFeatureListNamesEveryFeature) {
    const auto stored = store().selections;
    ASSERT_TRUE(store().set_feature_enabled("gfx", "a", true, &error)) << error;
    ASSERT_TRUE(store().set_feature_enabled("aid", "n", false, &error)) << error;
    const std::string host = mod_runtime_plan_fingerprint_portable(disc, &error);
    store().exchange_selections(stored);
    lobby(host, 1);
    offer(0, "gfx", "", "");
    ASSERT_TRUE(mod_runtime_commit_for_netplay(disc, &error)) << error;
    EXPECT_TRUE(on("gfx", "a"));
    EXPECT_TRUE(on("gfx", "b"));
}

TEST_F(NetplayMods, LobbyPlanRefusalsLeaveSelectionAndFingerprint) {
    const std::string previous(64, '1');
    struct Case {
        const char* label;
        std::string fingerprint;
        const char *package, *version, *features;
        std::string message;
    };
    const Case cases[] = {
        {"unknown feature", "x", "gfx", "1.0.0", "a,zz=q~1", "gfx: unknown netplay feature zz"},
        {"missing version", "x", "gfx", "9.9.9", "a", "package version is not installed"},
        {"package not installed", "x", "ghost", "", "", "ghost is not installed"},
        {"no fingerprint", "", "gfx", "1.0.0", "a", "Netplay mod plan is missing its fingerprint."},
        {"malformed option", "x", "gfx", "1.0.0", "a=broken", "gfx/a: malformed option in netplay mod plan"},
    };
    for (const Case& c : cases) {
        mod_runtime_set_session_plan_fp(previous);
        lobby(c.fingerprint, 1);
        offer(0, c.package, c.version, c.features);
        error.clear();
        EXPECT_FALSE(mod_runtime_commit_for_netplay(disc, &error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        EXPECT_EQ(mod_runtime_session_plan_fp(), previous) << c.label;
        EXPECT_FALSE(on("gfx", "a")) << c.label;
        EXPECT_TRUE(on("gfx", "b")) << c.label;
        EXPECT_FALSE(runtime_mods().saved_manager.has_value()) << c.label;
    }
}

TEST_F(NetplayMods, TheVanillaClearEmptiesThePlanAndTakesTheLaunchersSelectionMark) {
    RuntimeMods& mods = runtime_mods();
    ASSERT_TRUE(mod_runtime_commit(disc, &error, false)) << error;
    ASSERT_TRUE(mods.plan.ok);
    ASSERT_FALSE(mods.plan.plugins.empty());
    const uint64_t before = mods.launcher_selection_generation;
    ASSERT_EQ(feature_enable_impl("gfx", "a", 1), 1) << mods.last_error;
    EXPECT_TRUE(mods.launcher_selection_changed);
    EXPECT_EQ(mods.launcher_selection_generation, before + 1);
    mods.netplay_view = true;
    mods.last_error = "an old error";
    error = "an old error";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_clear_for_netplay(&error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psxzorv: mods cleared for netplay (vanilla session)\n");
    EXPECT_FALSE(mods.launcher_selection_changed);
    EXPECT_EQ(mods.launcher_selection_generation, before + 2);
    EXPECT_FALSE(mods.plan.ok);
    EXPECT_TRUE(mods.plan.plugins.empty());
    EXPECT_TRUE(mods.plan_committed);
    EXPECT_TRUE(mods.last_plan.plugins.empty());
    EXPECT_FALSE(mods.netplay_view);
    EXPECT_TRUE(mods.effective_disc_path.empty());
    EXPECT_TRUE(mods.last_error.empty());
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(on("gfx", "a")) << "the stored selection stays";

    // Before initialisation only the error text, the mark and the generation change.
    mods.initialized = false;
    mods.launcher_selection_changed = true;
    mods.last_error = "kept";
    error = "an old error";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_clear_for_netplay(&error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(mods.last_error, "kept");
    EXPECT_FALSE(mods.launcher_selection_changed);
    EXPECT_EQ(mods.launcher_selection_generation, before + 3);
}

TEST_F(NetplayMods, ALobbyWithoutOffersKeepsOnlyHostOnlyViewFeatures) {
    mod_runtime_set_session_plan_fp(std::string(64, '2'));
    lobby("", 0);
    ASSERT_TRUE(mod_runtime_commit_for_netplay(disc, &error));
    EXPECT_EQ(mod_runtime_session_plan_fp(), "");
    const RuntimeMods& mods = runtime_mods();
    EXPECT_TRUE(mods.netplay_view);
    ASSERT_EQ(mods.plan.plugins.size(), 1u);
    EXPECT_EQ(mods.plan.plugins[0].id, "aid.overlay");
    EXPECT_TRUE(mod_runtime_netplay_view_active());
    EXPECT_FALSE(mod_runtime_netplay_input_active());
}

TEST_F(NetplayMods, DirectPlanTakesThePortableFingerprint) {
    ASSERT_TRUE(mod_runtime_commit_for_direct_netplay(disc, &error)) << error;
    EXPECT_EQ(mod_runtime_session_plan_fp().size(), 64u);
    EXPECT_EQ(mod_runtime_session_plan_fp(), mod_runtime_plan_fingerprint_portable());
    EXPECT_TRUE(mod_runtime_verify_session_plan_fp(&error));
    std::memset(&s_caps, 0, sizeof(s_caps));
    EXPECT_TRUE(mod_runtime_commit_for_netplay(disc, &error)) << "no lobby data: the direct plan";
}

TEST_F(NetplayMods, ViewFeaturesAndResourceCheck) {
    using P = ModResolution::Plugin;
    ModResolution plan;
    P view{"v", "pa", "look", true, false, false, false};
    P input{"i", "pa", "pad", false, true, false, false};
    P plain{"s", "pa", "look", false, false, false, false};
    P other{"o", "pb", "x", true, false, false, false};
    plan.plugins = {view, input, other};
    EXPECT_EQ(mod_runtime_netplay_view_features(plan), (std::vector<std::string>{"pa/look", "pa/pad", "pb/x"}));
    plan.plugins.push_back(plain);
    EXPECT_EQ(mod_runtime_netplay_view_features(plan), (std::vector<std::string>{"pa/pad", "pb/x"}))
        << "a plain plugin of the same feature";
    ModResolution::Write write;
    write.package = "pa";
    write.feature = "pad";
    plan.writes.push_back(write);
    ModResolution::DerivedDisc derived;
    derived.package = "pb";
    plan.derived_discs.push_back(derived);
    EXPECT_TRUE(mod_runtime_netplay_view_features(plan).empty());

    ModResolution::Resource resource;
    resource.package = "pa";
    resource.feature = "look";
    resource.id = "folder";
    plan.resources.push_back(resource);
    EXPECT_FALSE(netplay_resources_verified(plan, &error));
    EXPECT_EQ(error, "pa/look: netplay requires a verified size and SHA-256 for resource folder");
    plan.resources[0].sha256 = std::string(64, 'a');
    plan.resources[0].payload = std::make_shared<const std::vector<uint8_t>>(4, 0);
    EXPECT_TRUE(netplay_resources_verified(plan, &error));
}

TEST_F(NetplayMods, FeatureListTokens) {
    const struct {
        const char* list;
        const char* feature;
        bool wants;
    } cases[] = {{"", "a", true},        {nullptr, "a", true},   {"a,b", "b", true},
                 {"a=x~1,b", "a", true}, {"ab", "a", false},     {" a", "a", false}};
    for (const auto& c : cases) EXPECT_EQ(feat_csv_wants(c.list, c.feature), c.wants) << (c.list ? c.list : "null");
}

// The title profile: rollback on, savestates off, BIOS HLE, the qset/rules settings feature.
struct ProfilePlan : NetplayMods {
    DEZEvuNetplayProfile profile{};
    const std::string kOfferedSettings = "d9daa07327b8c5f151a98909dbe8864c42d81c3daa544eabb6eafed9a616e52b";
    void SetUp() override {
        NetplayMods::SetUp();
        profile.plugin_id = "qm.sim";
        profile.id = "qm-2";
        profile.rollback_supported = 1;
        profile.requires_bios_hle = 1;
        profile.settings_package = "qset";
        profile.settings_feature = "rules";
    }
};

TEST_F(ProfilePlan, GoldenSessionHash) {
    DEZEvuNetplayProfile loading{};
    loading.plugin_id = "qm.load";
    loading.id = "qm-1.2";
    loading.aspects = 5;
    loading.loading_package = "qset";
    loading.loading_feature = "rules";
    loading.loading_plugin_id = "qm.assets";
    ASSERT_EQ(psx_mod_register_netplay_profile(&loading), 1);
    ASSERT_EQ(psx_mod_netplay_set_aspect(2), 1);
    psx_mod_netplay_set_loading(1);
    EXPECT_EQ(psx_mod_netplay_session_id(0x12345678u), 0x9718503Cu);
}

TEST_F(ProfilePlan, CommitsTrustedSettingsWithGoldenIdentities) {
    ASSERT_TRUE(mod_register_activation_plugin("qm.sim", noop_plugin));
    ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
    ASSERT_TRUE(store().set_feature_option("qset", "rules", "alpha", "off", &error)) << error;
    ASSERT_TRUE(store().set_feature_option("qset", "rules", "zeta", "5", &error)) << error;

    // Without a lobby the player's own values enter: alpha=off, zeta=5.
    ASSERT_TRUE(mod_runtime_commit_netplay(disc, &error)) << error;
    EXPECT_EQ(runtime_mods().plan.fingerprint, "9f11d3b4d8dd35dfee6905fc96a4d0db0e28074c782897674362f7fd8f5815af");
    EXPECT_EQ(psx_mod_netplay_is_active(), 1);
    EXPECT_EQ(mod_runtime_session_plan_fp(), "");
    ASSERT_EQ(runtime_mods().plan.plugins.size(), 1u);
    EXPECT_EQ(runtime_mods().plan.plugins[0].id, "qm.sim");

    // An offer starts from the declared defaults (zeta=3) and applies its own options.
    lobby(kOfferedSettings, 1);
    offer(0, "qset", "1.0.0", "rules=alpha~off");
    std::string settings;
    ASSERT_TRUE(mod_runtime_netplay_settings_fingerprint(&s_caps, settings, &error)) << error;
    EXPECT_EQ(settings, kOfferedSettings);
    ASSERT_TRUE(mod_runtime_commit_netplay(disc, &error)) << error;
    EXPECT_EQ(runtime_mods().plan.fingerprint, "ab6af1e453b557ddf7e6541407152c77c8c94c73d4ff4ba07588b291ec4fdaab");
    const ModSelection& chosen = runtime_mods().plan.selections.at("qset");
    EXPECT_EQ(chosen.features.at("rules").values.at("alpha"), "off");
    EXPECT_EQ(chosen.features.at("rules").values.at("zeta"), "3");

    mod_runtime_end_netplay();
    EXPECT_EQ(psx_mod_netplay_is_active(), 0);
    EXPECT_EQ(store().feature_option_value("qset", "rules", "zeta"), "5") << "the player's store is untouched";
}

TEST_F(ProfilePlan, Refusals) {
    DEZEvuNetplayProfile bare{};
    bare.plugin_id = "qm.bare";
    bare.id = "b";
    DEZEvuNetplayProfile wide = profile;
    wide.plugin_id = "qm.wide";
    wide.aspects = 2;
    wide.renderer_plugin_id = "qm.renderer";
    DEZEvuNetplayProfile missing = profile;
    missing.plugin_id = "qm.missing";
    missing.settings_package = "nothing";
    DEZEvuNetplayProfile loader{};
    loader.plugin_id = "qm.loader";
    loader.id = "l";
    loader.loading_package = "qset";
    loader.loading_feature = "rules";
    loader.loading_plugin_id = "qm.assets";
    for (const char* id : {"qm.sim", "qm.bare", "qm.wide", "qm.missing", "qm.loader"})
        ASSERT_TRUE(mod_register_activation_plugin(id, noop_plugin)) << id;
    ASSERT_TRUE(store().set_feature_enabled("qset", "rules", true, &error)) << error;
    struct Case {
        const char* label;
        const DEZEvuNetplayProfile* profile;
        std::string fingerprint;
        int offers;
        const char *package, *version, *features;
        std::string message;
    };
    const Case cases[] = {
        {"wrong package version", &profile, "x", 1, "qset", "0.9", "rules",
         "Title netplay profile accepts only its declared settings package"},
        {"two features", &profile, "x", 1, "qset", "1.0.0", "rules,x",
         "Title netplay profile accepts only its declared settings feature"},
        {"host's settings differ", &profile, std::string(64, 'e'), 1, "qset", "1.0.0", "rules",
         "Title netplay settings fingerprint does not match the host offer"},
        {"no settings package offered twice", &profile, "x", 2, "qset", "1.0.0", "rules",
         "Title netplay profile accepts only its declared settings package"},
        {"package plan for a bare profile", &bare, "x", 1, "gfx", "1.0.0", "a",
         "Title netplay profile does not accept package mod plans"},
        {"renderer not registered", &wide, "", 0, "", "", "", "Title netplay renderer plugin is not registered"},
        {"settings not installed", &missing, "", 0, "", "", "", "Title netplay settings feature is not installed"},
        {"loading plan of two mods", &loader, "x", 2, "qset", "1.0.0", "rules",
         "Unsupported mod in the title netplay loading plan"},
        {"loading feature of another package", &loader, "x", 1, "gfx", "1.0.0", "rules",
         "Unsupported mod in the title netplay loading plan"},
        {"loading plugin not in the plan", &loader, "", 0, "", "", "",
         "Title loading option must resolve to its native plugin"},
    };
    static const DEZEvuNetplayProfile* s_wanted = nullptr;
    psx_mod_netplay_set_profile_selector([]() { return s_wanted; });
    for (const Case& c : cases) {
        s_wanted = c.profile;
        ASSERT_EQ(psx_mod_register_netplay_profile(c.profile), 1) << c.label;
        ASSERT_EQ(psx_mod_netplay_profile(), c.profile) << c.label;
        std::memset(&s_caps, 0, sizeof(s_caps));
        if (c.offers != 0 || !c.fingerprint.empty()) lobby(c.fingerprint, c.offers);
        if (c.offers != 0) offer(0, c.package, c.version, c.features);
        if (c.offers > 1) offer(1, "gfx", "1.0.0", "a");
        error.clear();
        EXPECT_FALSE(mod_runtime_commit_netplay(disc, &error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        EXPECT_EQ(psx_mod_netplay_is_active(), 0) << c.label;
        EXPECT_FALSE(runtime_mods().plan.ok) << c.label << ": the vanilla state stays";
    }
    psx_mod_netplay_set_profile_selector(nullptr);

    mod_clear_plugins_for_tests();
    std::memset(&s_caps, 0, sizeof(s_caps));
    EXPECT_FALSE(mod_runtime_commit_netplay(disc, &error));
    EXPECT_EQ(error, "Title netplay simulation plugin is not registered");
}

}  // namespace

}  // namespace netplay_commit_test
