// Selection operations: stored choices, requirement cascades, disables, constraint refusals that
// change nothing, resource paths and generated defaults.
#include <gtest/gtest.h>

#include "tests/mods/package_store/store_fixture.h"
#include "support/files.h"

namespace selection_operations_test {

namespace fs = std::filesystem;
using modtest::package_manifest;

namespace {

const std::string kFeatures =
    "[[feature]]\nid = \"a\"\nname = \"Alpha\"\n"
    "[[feature]]\nid = \"b\"\nname = \"Beta\"\n"
    "[[feature]]\nid = \"d\"\nname = \"Delta\"\ndefault_enabled = true\n"
    "[[feature]]\nid = \"c\"\nname = \"Gamma\"\n"
    "[[option]]\nfeature = \"b\"\nid = \"m\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"x\"\n"
    "choices = [{ value = \"x\", label = \"X\" }, { value = \"v\", label = \"V\" }]\n"
    "[[option]]\nfeature = \"c\"\nid = \"p\"\nlabel = \"P\"\ntype = \"choice\"\ndefault = \"a\"\n"
    "choices = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }]\n"
    "[[option]]\nfeature = \"c\"\nid = \"q\"\nlabel = \"Q\"\ntype = \"choice\"\ndefault = \"b\"\n"
    "choices = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }]\n"
    "[[option]]\nfeature = \"c\"\nid = \"r\"\ntype = \"choice\"\nlabel = \"\"\ndefault = \"c\"\n"
    "choices = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }, { value = \"c\", label = \"C\" }]\n"
    // a requires b with m = v; b requires a (a cycle)
    "[[constraint]]\nfeature = \"a\"\nkind = \"requires_feature\"\nrequires_feature = \"b\"\nrequires_option = \"m\"\n"
    "requires_value = \"v\"\n"
    "[[constraint]]\nfeature = \"b\"\nkind = \"requires_feature\"\nrequires_feature = \"a\"\n"
    "[[constraint]]\nfeature = \"c\"\nkind = \"distinct_values\"\noptions = [\"p\", \"q\", \"r\"]\n"
    "[[resource]]\nfeature = \"c\"\nid = \"dir\"\nlabel = \"Dir\"\nformat = \"folder\"\n"
    "[[resource]]\nfeature = \"c\"\nid = \"file\"\nlabel = \"File\"\n"
    "[[resource]]\nfeature = \"c\"\nid = \"shared\"\nlabel = \"Shared\"\nshared_source = \"music\"\ninput_only = true\n";

const std::string kLegacyOption =
    "[[option]]\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 1\n";

struct Selections : modtest::FixtureStore {
    Selections() {
        put("feat", "1.0.0", package_manifest("feat", "1.0.0", "prepare = \"donor\"", kFeatures, "Feature Pack"));
        put("old", "1.0.0", package_manifest("old", "1.0.0", "", kLegacyOption));
        put("rival", "1.0.0",
            package_manifest("rival", "1.0.0", "disables = [\"feat\"]", "[[feature]]\nid = \"r\"\nname = \"R\"\n", "Rival"));
        scan();
    }
    std::string error;
};

TEST(SelectionOperations, QueriesFollowDefaultsWithoutStoring) {
    Selections t;
    EXPECT_TRUE(t.store.feature_enabled("feat", "d"));
    EXPECT_FALSE(t.store.feature_enabled("feat", "a"));
    EXPECT_EQ(t.store.feature_option_value("feat", "b", "m"), "x");
    EXPECT_EQ(t.store.feature_option_value("old", "legacy", "speed"), "1");
    EXPECT_FALSE(t.store.feature_enabled("nothing", "a"));
    EXPECT_TRUE(t.store.selections.empty());
    // Stored values count even while the feature follows its default.
    t.store.selections["feat"].features["b"].values["m"] = "v";
    EXPECT_EQ(t.store.feature_option_value("feat", "b", "m"), "v");
    EXPECT_FALSE(t.store.feature_enabled("feat", "b"));
}

TEST(SelectionOperations, LegacyAndVersionOperations) {
    Selections t;
    const struct {
        const char* package;
        bool ok;
        std::string error;
    } rows[] = {{"feat", false, "feature-style packages must be enabled per feature"},
                {"nothing", false, "package is not installed"},
                {"old", true, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.package);
        t.error.clear();
        EXPECT_EQ(t.store.set_enabled(row.package, true, &t.error), row.ok);
        EXPECT_EQ(t.error, row.error);
    }
    EXPECT_TRUE(t.store.feature_enabled("old", "legacy"));
    EXPECT_FALSE(t.store.set_option("old", "speed", "12", &t.error));
    EXPECT_EQ(t.error, "invalid option value");
    EXPECT_FALSE(t.store.set_option("old", "nope", "1", &t.error));
    EXPECT_EQ(t.error, "unknown package option");
    EXPECT_FALSE(t.store.set_option("feat", "m", "v", &t.error));
    EXPECT_EQ(t.error, "feature-style package options must name a feature");
    ASSERT_TRUE(t.store.set_option("old", "speed", "7", &t.error));
    EXPECT_EQ(t.store.feature_option_value("old", "legacy", "speed"), "7");
    EXPECT_FALSE(t.store.select_version("old", "2.0.0", &t.error));
    EXPECT_EQ(t.error, "package version is not installed");
    EXPECT_TRUE(t.store.select_version("old", "1.0.0", &t.error));
    EXPECT_FALSE(t.store.set_feature_enabled("old", "legacy", true, &t.error));
    EXPECT_EQ(t.error, "unknown package feature");
}

TEST(SelectionOperations, RequirementsPullInAndCascadeOut) {
    Selections t;
    ASSERT_TRUE(t.store.set_feature_enabled("feat", "a", true, &t.error)) << t.error;
    const PSXZorvV4::ModSelection& stored = t.store.selections.at("feat");
    EXPECT_TRUE(stored.features.at("a").enabled && stored.features.at("a").enabled_set);
    EXPECT_TRUE(stored.features.at("b").enabled && stored.features.at("b").enabled_set);
    EXPECT_EQ(stored.features.at("b").values.at("m"), "v");
    // Switching b off switches a off through a's requirement.
    ASSERT_TRUE(t.store.set_feature_enabled("feat", "b", false, &t.error)) << t.error;
    EXPECT_FALSE(t.store.feature_enabled("feat", "a"));
    EXPECT_TRUE(t.store.selections.at("feat").features.at("a").enabled_set);
    // Changing m away from v does the same.
    ASSERT_TRUE(t.store.set_feature_enabled("feat", "a", true, &t.error)) << t.error;
    ASSERT_TRUE(t.store.set_feature_option("feat", "b", "m", "x", &t.error)) << t.error;
    EXPECT_FALSE(t.store.feature_enabled("feat", "a"));
}

TEST(SelectionOperations, RefusalsChangeNoStoredChoice) {
    Selections t;
    ASSERT_TRUE(t.store.set_feature_enabled("feat", "c", true, &t.error)) << t.error;
    const auto before = t.store.selections;
    // p = b, q = b: the first and second options collide.
    EXPECT_FALSE(t.store.set_feature_option("feat", "c", "p", "b", &t.error));
    EXPECT_EQ(t.error, "feat/c: P and Q must use different choices");
    EXPECT_FALSE(t.store.set_feature_option("feat", "c", "p", "z", &t.error));
    EXPECT_EQ(t.error, "invalid feature option value");
    EXPECT_FALSE(t.store.set_feature_option("feat", "c", "zz", "a", &t.error));
    EXPECT_EQ(t.error, "unknown feature option");
    EXPECT_EQ(t.store.selections.size(), before.size());
    EXPECT_EQ(t.store.selections.at("feat").features.at("c").values, before.at("feat").features.at("c").values);
    // The third option has no label: its id names it.
    EXPECT_FALSE(t.store.set_feature_option("feat", "c", "r", "a", &t.error));
    EXPECT_EQ(t.error, "feat/c: P and r must use different choices");
    // A refused call on a package without a stored selection creates none.
    PSXZorvV4::ModPackageManager fresh = t.store;
    fresh.selections.clear();
    fresh.selections["rival"].features["r"] = {true, true, {}, {}};
    EXPECT_FALSE(fresh.set_feature_enabled("feat", "c", true, &t.error));
    EXPECT_EQ(t.error, "Feature Pack is disabled by Rival");
    EXPECT_EQ(fresh.selections.count("feat"), 0u);
}

TEST(SelectionOperations, DisablesRefuseAndSwitchOff) {
    Selections t;
    ASSERT_TRUE(t.store.set_feature_enabled("feat", "c", true, &t.error)) << t.error;
    ASSERT_TRUE(t.store.set_feature_enabled("rival", "r", true, &t.error)) << t.error;
    for (const char* feature : {"a", "b", "c", "d"}) {
        const auto& entry = t.store.selections.at("feat").features.at(feature);
        EXPECT_FALSE(entry.enabled);
        EXPECT_TRUE(entry.enabled_set);
    }
    const auto before = t.store.selections;
    EXPECT_FALSE(t.store.set_feature_enabled("feat", "c", true, &t.error));
    EXPECT_EQ(t.error, "Feature Pack is disabled by Rival");
    EXPECT_FALSE(t.store.selections.at("feat").features.at("c").enabled);
}

TEST(SelectionOperations, ResourcePathsAndGeneratedDefaults) {
    Selections t;
    const fs::path folder = t.scratch.path() / "folder";
    const fs::path file = t.scratch.path() / "file.bin";
    fs::create_directories(folder);
    ASSERT_TRUE(testsupport::write_text(file, "x"));
    const struct {
        const char* resource;
        fs::path path;
        std::string error;
    } refused[] = {{"dir", file, "selected resource path is not a directory"},
                   {"dir", t.scratch.path() / "missing", "selected resource path is not a directory"},
                   {"file", folder, "selected resource path is not a file"},
                   {"file", "", "resource path is empty"},
                   {"nope", file, "unknown feature resource"}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.resource);
        EXPECT_FALSE(t.store.set_feature_resource_path("feat", "c", row.resource, row.path.string(), &t.error));
        EXPECT_EQ(t.error, row.error);
    }
    EXPECT_TRUE(t.store.selections.empty());
    ASSERT_TRUE(t.store.set_feature_resource_path("feat", "c", "dir", folder.string(), &t.error)) << t.error;
    EXPECT_EQ(t.store.selections.at("feat").features.at("c").resource_paths.at("dir"), folder.string());
    ASSERT_TRUE(t.store.set_feature_resource_path("feat", "c", "shared", file.string(), &t.error)) << t.error;
    EXPECT_EQ(t.store.shared_sources.at("music"), file.string());

    const struct {
        const char* path;
        std::string error;
    } defaults[] = {{"/abs/x", "invalid generated resource default"},
                    {"", "invalid generated resource default"},
                    {"gen/../x", "generated resource default must stay relative to mods root"},
                    {"gen/x/", "generated resource default must stay relative to mods root"}};
    for (const auto& row : defaults) {
        SCOPED_TRACE(row.path);
        EXPECT_FALSE(t.store.set_generated_feature_resource_default("feat", "c", "file", row.path, &t.error));
        EXPECT_EQ(t.error, row.error);
    }
    EXPECT_FALSE(t.store.set_generated_feature_resource_default("feat", "c", "shared", "gen/x", &t.error));
    ASSERT_TRUE(t.store.set_generated_feature_resource_default("feat", "c", "file", "gen/x.bin", &t.error));
    EXPECT_EQ(t.store.generated_resource_default("feat", "c", "file"), fs::absolute(t.root / "gen/x.bin").string());
    EXPECT_EQ(t.store.generated_resource_default("feat", "c", "dir"), "");
}

TEST(SelectionOperations, DormantSelectionsInIdOrder) {
    Selections t;
    t.store.selections["zz"];
    t.store.selections["feat"];
    t.store.selections["aa"];
    EXPECT_EQ(t.store.dormant_selections(), (std::vector<std::string>{"aa", "zz"}));
}

}  // namespace

}  // namespace selection_operations_test
