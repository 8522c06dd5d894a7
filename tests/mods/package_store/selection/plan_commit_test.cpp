// Initialisation, committing a plan from the player's store, the fingerprint and savestate scope.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mods/runtime/mod_commit.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_services.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/package_store/selection/plan_fingerprint.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "tests/mods/package_store/store_fixture.h"
#include "tests/mods/runtime/mod_run_fixture.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/sha256.h"
#include "support/files.h"

namespace plan_commit_test {

namespace fs = std::filesystem;
using namespace PSXZorvV4;

namespace {

std::string patch_package(const std::string& id, const std::string& save = "shared") {
    return modtest::package_manifest(id, "1.0.0", "save_compatibility = \"" + save + "\"\n",
                                     "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n"
                                     "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 2147549184\n"
                                     "expected = \"0000\"\nreplace = \"0102\"\n");
}

struct Commit : ::testing::Test, modtest::FixtureStore {
    std::string error;
    void SetUp() override {
        mod_clear_plugins_for_tests();
        fs::create_directories(root);
    }
    void TearDown() override { modtest::forget_committed_plan(); }
    bool init() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, "", &error);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return ok;
    }
    bool commit() {
        testing::internal::CaptureStdout();
        const bool ok = mod_runtime_commit("", &error, true);
        testing::internal::GetCapturedStdout();
        return ok;
    }
};

TEST_F(Commit, BeforeInitialisationACommitChangesNothing) {
    runtime_mods().initialized = false;
    EXPECT_TRUE(mod_runtime_commit("", &error, true));
    EXPECT_EQ(mod_runtime_fingerprint(), "");
}

TEST_F(Commit, CommittedPlanCarriesItsFingerprintAndInitialisationForgetsIt) {
    put("demo", "1.0.0", patch_package("demo"));
    ASSERT_TRUE(init()) << error;
    EXPECT_EQ(mod_runtime_fingerprint(), "");
    ASSERT_TRUE(commit()) << error;
    const std::string fingerprint = mod_runtime_fingerprint();
    EXPECT_EQ(fingerprint.size(), 64u);
    ASSERT_EQ(runtime_mods().plan.writes.size(), 1u);
    EXPECT_TRUE(fs::exists(runtime_mods().manager.state_dir() / "state.toml")) << "the selection is saved";
    ASSERT_TRUE(init()) << error;
    EXPECT_EQ(mod_runtime_fingerprint(), "");
    EXPECT_TRUE(runtime_mods().plan.writes.empty());
}

TEST_F(Commit, AFailedCommitLeavesThePlanInForce) {
    put("demo", "1.0.0", patch_package("demo"));
    ASSERT_TRUE(init()) << error;
    ASSERT_TRUE(commit()) << error;
    const std::string fingerprint = mod_runtime_fingerprint();
    put("broken", "1.0.0",
        modtest::package_manifest("broken", "1.0.0", "",
                                  "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n"
                                  "[[plugin]]\nfeature = \"f\"\nid = \"not-registered\"\n"));
    ASSERT_TRUE(init()) << error;
    runtime_mods().plan.fingerprint = fingerprint;
    runtime_mods().plan_committed = true;
    EXPECT_FALSE(commit());
    EXPECT_NE(error.find("trusted plugin is unavailable: not-registered"), std::string::npos) << error;
    EXPECT_EQ(mod_runtime_fingerprint(), fingerprint);
    EXPECT_FALSE(runtime_mods().last_plan.ok);
}

TEST_F(Commit, LauncherPreparationReportsAndMayCancel) {
    put("demo", "1.0.0", patch_package("demo"));
    ASSERT_TRUE(init()) << error;
    std::vector<std::pair<float, std::string>> seen;
    const auto record = [&](float fraction, const std::string& text) {
        seen.emplace_back(fraction, text);
        return true;
    };
    testing::internal::CaptureStdout();
    ASSERT_TRUE(mod_runtime_prepare_for_launcher("", &error, record)) << error;
    testing::internal::GetCapturedStdout();
    // The store's resource preparation reports in between.
    const std::vector<std::pair<float, std::string>> expected = {
        {-1.0f, "Checking selected content"}, {-1.0f, "Verifying prepared content"}, {1.0f, "Content ready"}};
    EXPECT_EQ(seen, expected);
    const std::string fingerprint = mod_runtime_fingerprint();

    // Cancelling at either report fails the commit and leaves the plan in force.
    for (const std::string stop : {"Checking selected content", "Content ready"}) {
        runtime_mods().plan.fingerprint = "previous";
        const auto cancel = [&](float, const std::string& text) { return text != stop; };
        testing::internal::CaptureStdout();
        EXPECT_FALSE(mod_runtime_prepare_for_launcher("", &error, cancel)) << stop;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(error, "Preparation canceled.") << stop;
        EXPECT_EQ(runtime_mods().plan.fingerprint, "previous") << stop;
    }
    // An empty callback continues, and the callback is gone once the call returns.
    seen.clear();
    ASSERT_TRUE(mod_runtime_prepare_for_launcher("", &error, {})) << error;
    ASSERT_TRUE(commit()) << error;
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(mod_runtime_fingerprint(), fingerprint);
}

std::vector<std::pair<ModTimedStage, bool>> g_stages;
bool record_stage(ModTimedStage stage, const std::string&, const std::string&, const std::function<bool()>& call) {
    const size_t at = g_stages.size();
    g_stages.emplace_back(stage, false);
    const bool ok = call();
    g_stages[at].second = ok;
    return ok;
}

TEST_F(Commit, CommitStepsAreTimedScopes) {
    put("demo", "1.0.0", patch_package("demo"));
    ASSERT_TRUE(init()) << error;
    g_stages.clear();
    mod_set_launch_timing(record_stage);
    const bool ok = commit();
    mod_set_launch_timing(nullptr);
    ASSERT_TRUE(ok) << error;
    using S = ModTimedStage;
    // A selection of main-executable patches does not depend on the disc: no disc_hash scope.
    const std::vector<std::pair<ModTimedStage, bool>> expected = {
        {S::commit, true},       {S::prepare_resources, true}, {S::resolve, true},          {S::overlay_verify, true},
        {S::derived_disc, true}, {S::save_state, true},        {S::build_disc_index, true}};
    EXPECT_EQ(g_stages, expected);

    // A plan that cannot act: the resolve and commit scopes are not marked successful.
    put("broken", "1.0.0",
        modtest::package_manifest("broken", "1.0.0", "",
                                  "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n"
                                  "[[plugin]]\nfeature = \"f\"\nid = \"not-registered\"\n"));
    ASSERT_TRUE(init()) << error;
    g_stages.clear();
    mod_set_launch_timing(record_stage);
    EXPECT_FALSE(commit());
    mod_set_launch_timing(nullptr);
    const std::vector<std::pair<ModTimedStage, bool>> failed = {
        {S::commit, false}, {S::prepare_resources, true}, {S::resolve, false}};
    EXPECT_EQ(g_stages, failed);
}

TEST_F(Commit, SavestateScope) {
    std::string scope = "stale";
    runtime_mods().initialized = false;
    runtime_mods().manager.set_root({});
    EXPECT_TRUE(mod_runtime_savestate_scope(scope, &error));
    EXPECT_EQ(scope, "");

    put("shared", "1.0.0", patch_package("shared"));
    ASSERT_TRUE(init()) << error;
    EXPECT_FALSE(mod_runtime_savestate_scope(scope, &error));
    EXPECT_EQ(error, "Save-state content plan has not been committed");
    ASSERT_TRUE(commit()) << error;
    EXPECT_TRUE(mod_runtime_savestate_scope(scope, &error));
    EXPECT_EQ(scope, "") << "shared packages share savestates";

    put("isolated", "1.0.0", patch_package("isolated", "isolated"));
    ASSERT_TRUE(init()) << error;
    ASSERT_TRUE(commit()) << error;
    EXPECT_TRUE(mod_runtime_savestate_scope(scope, nullptr));
    EXPECT_EQ(scope, mod_runtime_fingerprint());
    runtime_mods().plan.resources.push_back({});
    EXPECT_FALSE(mod_runtime_savestate_scope(scope, &error));
    EXPECT_EQ(error, "Isolated save states require a verified content plan");
}

std::string sha256_hex_of(const std::string& text) {
    uint8_t digest[32];
    char hex[65];
    psx_sha256_compute(text.data(), text.size(), digest);
    psx_sha256_hex(digest, hex);
    return hex;
}

// A live immediate selector gives even a shared plan a scope: the digest of the plan's scope and
// the values of all 64 selector positions, zeros included.
TEST_F(Commit, LiveImmediateSelectorsGiveTheirOwnScope) {
    std::string zeros;
    for (int i = 0; i < 64; ++i) zeros += "0,";
    put("shared", "1.0.0", patch_package("shared"));
    ASSERT_TRUE(init()) << error;
    ASSERT_TRUE(commit()) << error;
    std::string scope;
    g_psx_mod_immediate_live = 1;
    EXPECT_TRUE(mod_runtime_savestate_scope(scope, &error));
    EXPECT_EQ(scope, sha256_hex_of("psxzorv/fixed-immediates/v1\n\n" + zeros));
    put("isolated", "1.0.0", patch_package("isolated", "isolated"));
    ASSERT_TRUE(init()) << error;
    ASSERT_TRUE(commit()) << error;
    g_psx_mod_immediate_live = 1;
    EXPECT_TRUE(mod_runtime_savestate_scope(scope, &error));
    EXPECT_EQ(scope, sha256_hex_of("psxzorv/fixed-immediates/v1\n" + mod_runtime_fingerprint() + "\n" + zeros));
    psx_mod_immediate_reset();
    EXPECT_TRUE(mod_runtime_savestate_scope(scope, &error));
    EXPECT_EQ(scope, mod_runtime_fingerprint()) << "no live selector";
}

// The dispatch hook that applies RAM writes at the game's entry is armed only by a plan that has
// some: without any, nothing waits and the hook stays off.
TEST_F(Commit, OnlyAPlanWithRamWritesArmsTheEntryHook) {
    for (const bool with_writes : {false, true}) {
        SCOPED_TRACE(with_writes);
        fs::remove_all(root);
        fs::create_directories(root);
        if (with_writes) put("demo", "1.0.0", patch_package("demo"));
        ASSERT_TRUE(init()) << error;
        ASSERT_TRUE(commit()) << error;
        EXPECT_EQ(runtime_mods().plan.writes.empty(), !with_writes);
        EXPECT_EQ(g_psx_mod_guest_hooks.on_dispatch != nullptr, with_writes);
        EXPECT_EQ(runtime_mods().main_writes_decided, !with_writes);
    }
}

// With the game's entry unknown the plan's RAM writes can only wait, and the commit says so.
TEST_F(Commit, WaitingRamWritesAreExplainedWhenTheEntryIsUnknown) {
    put("shared", "1.0.0", patch_package("shared"));
    for (const uint32_t entry : {0u, 0x80010000u}) {
        SCOPED_TRACE(entry);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(mod_runtime_initialize(root, "SLUS-00001", entry, "", &error)) << error;
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(commit()) << error;
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = "psxzorv: mod plan " + mod_runtime_fingerprint() +
                                 ": 1 RAM write(s) wait: the game's entry address is unknown";
        EXPECT_EQ(said.find(line) != std::string::npos, entry == 0) << said;
    }
}

// An unreadable state.toml leaves the mods unavailable; the run goes on unless a package for the
// game would be on by its defaults.
TEST_F(Commit, UnreadableStateStopsOnlyRunsThatWouldCarryMods) {
    const std::string on = "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n";
    const std::string off = "[[feature]]\nid = \"f\"\nname = \"F\"\n";
    const struct {
        const char* name;
        const char* id;
        std::string manifest;  // empty: no package installed
        bool stops;
    } cases[] = {
        {"no package", "", "", false},
        {"package off by default", "quiet", modtest::package_manifest("quiet", "1.0.0", "", off), false},
        {"legacy package", "old", modtest::package_manifest("old", "1.0.0", ""), false},
        {"package on by default", "loud", modtest::package_manifest("loud", "1.0.0", "", on), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root);
        if (!c.manifest.empty()) put(c.id, "1.0.0", c.manifest);
        testsupport::write_text(root / "state.toml", "this is [ not toml");
        ModPackageManager::set_user_state_dir(root);
        const bool ok = init();
        ModPackageManager::set_user_state_dir({});
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(runtime_mods().initialized);
        std::string scope = "stale";
        error.clear();
        EXPECT_EQ(mod_runtime_savestate_scope(scope, &error), !c.stops);
        EXPECT_EQ(scope, "");
        EXPECT_EQ(error, c.stops ? "Save-state mod catalog is unavailable" : "");
        EXPECT_EQ(testsupport::read_text(root / "state.toml"), "this is [ not toml");
    }
}

// A state folder that cannot be made (a read-only data folder, say) stops no run: the plan of the
// choices made is installed for this run and the log says they are not kept.
TEST_F(Commit, AStateFolderThatCannotBeMadeStopsNoRun) {
    const std::string off = "[[feature]]\nid = \"f\"\nname = \"F\"\n";
    const struct {
        const char* name;
        const char* id;
        std::string manifest;  // empty: no package installed
        size_t packages;       // in the installed plan
    } cases[] = {
        {"no package", "", "", 0},
        {"package off by default", "quiet", modtest::package_manifest("quiet", "1.0.0", "", off), 0},
        {"package on by default", "demo", patch_package("demo"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::create_directories(root);
        if (!c.manifest.empty()) put(c.id, "1.0.0", c.manifest);
        // A folder below a regular file cannot be made, whoever runs the test.
        testsupport::write_text(root / "blocked", "a file");
        ModPackageManager::set_user_state_dir(root / "blocked" / "mods");
        ASSERT_TRUE(init()) << error;
        testing::internal::CaptureStderr();
        error.clear();
        const bool ok = commit();
        const std::string said = testing::internal::GetCapturedStderr();
        ModPackageManager::set_user_state_dir({});
        EXPECT_TRUE(ok) << error;
        EXPECT_NE(said.find("cannot create mods directory"), std::string::npos) << said;
        EXPECT_NE(said.find("the mod choices apply to this run only"), std::string::npos) << said;
        EXPECT_TRUE(runtime_mods().plan_committed);
        EXPECT_EQ(runtime_mods().plan.packages.size(), c.packages);
    }
}

// A feature switched on while the state folder cannot be made (a read-only data folder) is taken
// for this run: the change counts and the commit installs it.
TEST_F(Commit, AChoiceTheStateFolderCannotKeepAppliesToThisRun) {
    const std::string quiet = "[[feature]]\nid = \"f\"\nname = \"F\"\n[[patch]]\nfeature = \"f\"\n"
                              "target = \"main_exe\"\naddress = 2147549184\nexpected = \"0000\"\nreplace = \"0102\"\n";
    put("quiet", "1.0.0", modtest::package_manifest("quiet", "1.0.0", "", quiet));
    testsupport::write_text(root / "blocked", "a file");
    ModPackageManager::set_user_state_dir(root / "blocked" / "mods");
    ASSERT_TRUE(init()) << error;
    testing::internal::CaptureStderr();
    const int changed = feature_enable_impl("quiet", "f", 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(changed, 1) << runtime_mods().last_error;
    EXPECT_NE(said.find("the choice applies to this run only"), std::string::npos) << said;
    testing::internal::CaptureStderr();
    const bool ok = commit();
    testing::internal::GetCapturedStderr();
    ModPackageManager::set_user_state_dir({});
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(runtime_mods().plan.writes.size(), 1u);
}

}  // namespace

}  // namespace plan_commit_test
