// Mod features and options while the game runs: selection changes, plan queries, live option
// values, the values plugins read, and the netplay feature lists.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "tests/mods/package_store/store_fixture.h"
#include "support/files.h"

namespace feature_options_test {

using namespace PSXZorvV4;
using modtest::package_manifest;

namespace {

int g_first_calls = 0;
int g_second_calls = 0;
int g_second_result = 1;
std::string g_seen_in_callback;

int refuse(const char*, const char*) {
    ++g_first_calls;
    return 0;
}
int accept(const char*, const char* value) {
    ++g_second_calls;
    char buffer[32];
    psx_mod_current_option_value("mode", buffer, sizeof buffer);
    g_seen_in_callback = std::string(value) + "|" + buffer;
    return g_second_result;
}

std::string g_activation_read;
void read_on_activation() {
    char option[32], resource[256];
    const int has_option = psx_mod_current_option_value("mode", option, sizeof option);
    const int has_resource = psx_mod_current_resource_path("art", resource, sizeof resource);
    g_activation_read = std::to_string(has_option) + option + "/" + std::to_string(has_resource) + resource;
}

const std::string kFeatures =
    "[[feature]]\nid = \"look\"\nname = \"Look\"\n"
    "[[feature]]\nid = \"paced\"\nname = \"Paced\"\nvsync = \"off\"\n"
    "[[option]]\nfeature = \"look\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"soft\"\n"
    "choices = [{ value = \"soft\", label = \"Soft\" }, { value = \"sharp\", label = \"Sharp\" }]\n"
    "[[option]]\nfeature = \"look\"\nid = \"flag\"\nlabel = \"Flag\"\ntype = \"boolean\"\ndefault = \"true\"\n";

struct FeatureOptions : ::testing::Test, modtest::FixtureStore {
    void SetUp() override {
        mod_clear_plugins_for_tests();
        g_first_calls = g_second_calls = 0;
        g_second_result = 1;
        g_seen_in_callback.clear();
        put("pkg", "1.0.0", package_manifest("pkg", "1.0.0", "", kFeatures));
        put("whole", "1.0.0",
            package_manifest("whole", "1.0.0", "",
                             "[[option]]\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 1\nmax = 9\n"
                             "default = 1\n"));
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, "", &error)) << error;
    }
    void TearDown() override {
        RuntimeMods& mods = runtime_mods();
        mods.plan = ModResolution{};
        mods.initialized = false;
        mods.current_plugin = nullptr;
        reset_live_option_overrides();
        mod_runtime_activate_plugins();
        mod_clear_plugins_for_tests();
    }
    // A usable plan of `plugins` (id, feature) of package "pkg" with the stored selections.
    void use_plan(const std::vector<std::pair<std::string, std::string>>& plugins, bool host_only = false) {
        RuntimeMods& mods = runtime_mods();
        ModResolution plan;
        plan.ok = true;
        for (const auto& [id, feature] : plugins) plan.plugins.push_back({id, "pkg", feature, false, false, false, host_only});
        plan.selections = mods.manager.selections;
        ModResolution::Resource art;
        art.package = "pkg";
        art.feature = "look";
        art.id = "art";
        art.path = "/pictures/frame.png";
        plan.resources.push_back(art);
        mods.plan = plan;
    }
    std::string value(const char* option, unsigned size = 32) {
        char buffer[64] = "junk";
        const int ok = psx_mod_option_value("pkg", "look", option, buffer, size);
        return std::to_string(ok) + ":" + buffer;
    }
};

TEST_F(FeatureOptions, StoredChangesAreSavedAndReadBackThroughThePlan) {
    EXPECT_EQ(psx_mod_feature_selected("pkg", "look"), 0);
    ASSERT_EQ(psx_mod_feature_enable("pkg", "look", 1), 1) << runtime_mods().last_error;
    EXPECT_EQ(psx_mod_feature_selected("pkg", "look"), 1);
    ASSERT_EQ(psx_mod_feature_set_option("pkg", "look", "mode", "sharp"), 1);
    const std::string saved = testsupport::read_text(runtime_mods().manager.state_dir() / "state.toml");
    EXPECT_NE(saved.find("sharp"), std::string::npos) << saved;

    EXPECT_EQ(value("mode"), "0:") << "no plan yet";
    use_plan({{"p.one", "look"}});
    EXPECT_EQ(value("mode"), "1:sharp");
    EXPECT_EQ(value("flag", 4), "0:") << "\"true\" and its NUL need 5 bytes";
    EXPECT_EQ(value("flag", 5), "1:true");
    EXPECT_EQ(value("missing"), "0:");
}

TEST_F(FeatureOptions, RefusedStoreChangesKeepStateAndReportTheStoresWords) {
    EXPECT_EQ(psx_mod_feature_set_option("pkg", "look", "mode", "blurry"), 0);
    EXPECT_FALSE(runtime_mods().last_error.empty());
    EXPECT_FALSE(std::filesystem::exists(runtime_mods().manager.state_dir() / "state.toml"));
    runtime_mods().last_error = "before";
    EXPECT_EQ(psx_mod_feature_enable(nullptr, "look", 1), 0);
    EXPECT_EQ(runtime_mods().last_error, "before") << "null texts leave the error alone";
}

TEST_F(FeatureOptions, WholePackageFeatureSwitchesThePackage) {
    ASSERT_EQ(psx_mod_feature_enable("whole", "legacy", 1), 1) << runtime_mods().last_error;
    EXPECT_TRUE(runtime_mods().manager.selections.at("whole").enabled);
    ASSERT_EQ(psx_mod_feature_set_option("whole", "legacy", "speed", "3"), 1) << runtime_mods().last_error;
    EXPECT_EQ(runtime_mods().manager.selections.at("whole").values.at("speed"), "3");
}

TEST_F(FeatureOptions, PlanQueries) {
    mod_register_option_changed_plugin("p.two", accept);
    use_plan({{"p.one", "look"}, {"p.two", "look"}}, true);
    EXPECT_EQ(psx_mod_feature_active("pkg", "look"), 1);
    EXPECT_EQ(psx_mod_feature_active("pkg", "paced"), 0) << "a feature without plugins";
    EXPECT_EQ(psx_mod_option_live_capable("pkg", "look"), 1);
    EXPECT_EQ(psx_mod_option_live_host_only("pkg", "look"), 1);
    runtime_mods().plan.plugins[0].netplay_host_only = false;
    EXPECT_EQ(psx_mod_option_live_host_only("pkg", "look"), 0) << "every plugin must be host-only";
    runtime_mods().plan.ok = false;
    EXPECT_EQ(psx_mod_feature_active("pkg", "look"), 0);
    EXPECT_EQ(psx_mod_option_live_capable("pkg", "look"), 0);
}

TEST_F(FeatureOptions, LiveOptionWithoutCallbackStoresNothing) {
    use_plan({{"p.one", "look"}});
    EXPECT_EQ(psx_mod_set_option_live("pkg", "look", "mode", "sharp"), 0);
    EXPECT_TRUE(live_option_values().empty());
    EXPECT_EQ(value("mode"), "1:soft");
}

TEST_F(FeatureOptions, LiveOptionAsksEveryPluginAndUndoesARefusal) {
    mod_register_option_changed_plugin("p.one", refuse);
    mod_register_option_changed_plugin("p.two", accept);
    use_plan({{"p.one", "look"}, {"p.two", "look"}});
    EXPECT_EQ(psx_mod_set_option_live("pkg", "look", "mode", "sharp"), 1);
    EXPECT_EQ(g_first_calls, 1);
    EXPECT_EQ(g_second_calls, 1);
    EXPECT_EQ(g_seen_in_callback, "sharp|sharp") << "the callback reads the new value in its own context";
    EXPECT_EQ(runtime_mods().current_plugin, nullptr);
    EXPECT_EQ(value("mode"), "1:sharp");

    g_second_result = 0;
    EXPECT_EQ(psx_mod_set_option_live("pkg", "look", "mode", "soft"), 0);
    EXPECT_EQ(value("mode"), "1:sharp") << "the earlier live value, not the stored one";
    EXPECT_EQ(psx_mod_set_option_live("pkg", "look", "flag", "false"), 0);
    EXPECT_EQ(live_option_values().count(live_option_key("pkg", "look", "flag")), 0u);
}

TEST_F(FeatureOptions, RunningPluginReadsItsOwnOptionsAndResources) {
    char buffer[8] = "junk";
    EXPECT_EQ(psx_mod_current_option_value("mode", buffer, sizeof buffer), 0) << "no plugin runs";
    EXPECT_STREQ(buffer, "");
    mod_register_activation_plugin("p.one", read_on_activation);
    use_plan({{"p.one", "look"}});
    g_activation_read.clear();
    mod_runtime_activate_plugins();
    EXPECT_EQ(g_activation_read, "1soft/1/pictures/frame.png");
}

TEST_F(FeatureOptions, SaveSelection) {
    EXPECT_EQ(psx_mod_save_selection(), 1);
    EXPECT_TRUE(std::filesystem::exists(runtime_mods().manager.state_dir() / "state.toml"));
    runtime_mods().initialized = false;
    EXPECT_EQ(psx_mod_save_selection(), 0);
}

TEST_F(FeatureOptions, VsyncNoteOncePerFeatureAndOnlyWithoutDeclaration) {
    use_plan({{"p.one", "look"}, {"p.two", "paced"}});
    RuntimeMods& mods = runtime_mods();
    mod_clear_vsync_forced_for_tests();
    testing::internal::CaptureStdout();
    mod_runtime_note_vsync_forced_off();  // no plugin runs
    mods.current_plugin = &mods.plan.plugins[1];
    mod_runtime_note_vsync_forced_off();
    mods.current_plugin = &mods.plan.plugins[0];
    mod_runtime_note_vsync_forced_off();
    mod_runtime_note_vsync_forced_off();
    mods.current_plugin = nullptr;
    const std::string out = testing::internal::GetCapturedStdout();
    mod_clear_vsync_forced_for_tests();
    EXPECT_EQ(out,
              "psxzorv: mod pkg/look forces vsync off but its manifest does not declare [[feature]] vsync = \"off\"; "
              "the launcher can show that only from now on, not before the first session\n");
}

TEST(FeatureCsv, TokenSplit) {
    std::string name, value;
    feat_token_split("crt=scan~1", name, value);
    EXPECT_EQ(name + "|" + value, "crt|scan~1");
    feat_token_split("bezel", name, value);
    EXPECT_EQ(name + "|" + value, "bezel|");
    feat_token_split("a=b=c", name, value);
    EXPECT_EQ(name + "|" + value, "a|b=c");
}

TEST(FeatureCsv, ApplyOptions) {
    modtest::FixtureStore fixture;
    fixture.put("pkg", "1.0.0", package_manifest("pkg", "1.0.0", "", kFeatures));
    fixture.scan();
    const struct {
        const char* list;
        bool ok;
        std::string mode;  // stored afterwards, empty when untouched
        std::string error;
    } cases[] = {
        {nullptr, true, "", ""},
        {"look=mode~sharp+flag~false,bezel", true, "sharp", ""},
        {"bezel,look=mode~sharp+", true, "sharp", ""},
        {"look,look=mode~sharp,look=mode~soft", true, "sharp", ""},
        {"look=+mode~sharp", false, "", "pkg/look: malformed option in netplay mod plan"},
        {"look=~1", false, "", "pkg/look: malformed option in netplay mod plan"},
        {"look=mode", false, "", "pkg/look: malformed option in netplay mod plan"},
        {"other=mode~sharp", true, "", ""},
    };
    for (const auto& c : cases) {
        fixture.store.selections.clear();
        std::string error;
        EXPECT_EQ(feat_csv_apply_options(fixture.store, "pkg", "look", c.list, &error), c.ok) << (c.list ? c.list : "null");
        EXPECT_EQ(error, c.error) << (c.list ? c.list : "null");
        std::string stored;
        if (fixture.store.selections.count("pkg") && fixture.store.selections["pkg"].features.count("look"))
            stored = fixture.store.selections["pkg"].features["look"].values["mode"];
        EXPECT_EQ(stored, c.mode) << (c.list ? c.list : "null");
    }
    std::string error;
    EXPECT_FALSE(feat_csv_apply_options(fixture.store, "pkg", "look", "look=mode~blurry", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(feat_csv_apply_options(fixture.store, "pkg", "look", "look=mode~blurry", nullptr));
}

}  // namespace

}  // namespace feature_options_test
