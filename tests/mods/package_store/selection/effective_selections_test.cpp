// Effective selections: suppression between packages, cross-package requirements and their
// reports; and version removal, which rests on them.
#include <gtest/gtest.h>

#include "tests/mods/package_store/store_fixture.h"
#include "support/files.h"

namespace effective_selections_test {

namespace fs = std::filesystem;
using modtest::package_manifest;
using PSXZorvV4::ModResolution;

namespace {

std::string feature(const std::string& id, bool on = false) {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\n" + (on ? "default_enabled = true\n" : "");
}

std::string requirement(const std::string& owner, const std::string& package, const std::string& wanted,
                        const std::string& range) {
    return "[[requirement]]\nfeature = \"" + owner + "\"\npackage = \"" + package + "\"\nrequires_feature = \"" +
           wanted + "\"\nversion = \"" + range + "\"\n";
}

struct Effective : modtest::FixtureStore {
    std::vector<ModResolution::ImplicitFeature> implicit;
    std::vector<ModResolution::Diagnostic> diagnostics;
    std::vector<std::string> errors;
    std::map<std::string, PSXZorvV4::ModSelection> run() {
        return store.effective_selections(&implicit, &diagnostics, &errors);
    }
};

TEST(EffectiveSelections, NothingOnGivesNothingAndDormantSelectionsStay) {
    Effective t;
    t.put("a", "1.0.0", package_manifest("a", "1.0.0", "", feature("x")));
    t.scan();
    t.store.selections["gone"].enabled = true;
    const auto result = t.run();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result.at("gone").enabled);
    EXPECT_TRUE(t.implicit.empty() && t.diagnostics.empty() && t.errors.empty());
}

TEST(EffectiveSelections, SuppressionChainsAndCycles) {
    Effective t;
    t.put("a", "1.0.0", package_manifest("a", "1.0.0", "disables = [\"b\"]", feature("x", true)));
    t.put("b", "1.0.0", package_manifest("b", "1.0.0", "disables = [\"c\"]", feature("y", true)));
    t.put("c", "1.0.0", package_manifest("c", "1.0.0", "", feature("z", true)));
    t.scan();
    auto result = t.run();
    EXPECT_FALSE(result.at("b").features.at("y").enabled);
    EXPECT_TRUE(result.at("b").features.at("y").enabled_set);
    EXPECT_EQ(result.count("c"), 0u);  // kept as stored: none
    EXPECT_EQ(result.count("a"), 0u);
    EXPECT_TRUE(t.errors.empty());

    Effective cycle;
    cycle.put("a", "1.0.0", package_manifest("a", "1.0.0", "disables = [\"b\"]", feature("x", true)));
    cycle.put("b", "1.0.0", package_manifest("b", "1.0.0", "disables = [\"a\"]", feature("y", true)));
    cycle.scan();
    result = cycle.run();
    EXPECT_EQ(cycle.errors, std::vector<std::string>{"cyclic package suppression: a"});
    EXPECT_FALSE(result.at("b").features.at("y").enabled);
    EXPECT_EQ(result.count("a"), 0u);
}

TEST(EffectiveSelections, RequirementsSwitchOnOrReport) {
    const struct {
        const char* label;
        std::string b_version;
        std::string range;
        std::string message;  // empty: switched on
    } rows[] = {
        {"in range", "1.4.0", "^1.2.0", ""},
        {"out of range", "2.0.0", "^1.2.0", "a/x requires b/y, but b 2.0.0 does not satisfy ^1.2.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Effective t;
        t.put("a", "1.0.0", package_manifest("a", "1.0.0", "", feature("x", true) + requirement("x", "b", "y", row.range)));
        t.put("b", row.b_version, package_manifest("b", row.b_version, "", feature("y")));
        t.scan();
        const auto result = t.run();
        if (row.message.empty()) {
            EXPECT_TRUE(result.at("b").features.at("y").enabled && result.at("b").features.at("y").enabled_set);
            ASSERT_EQ(t.implicit.size(), 1u);
            EXPECT_EQ(t.implicit[0].package + t.implicit[0].feature + t.implicit[0].required_by_package +
                          t.implicit[0].required_by_feature,
                      "byax");
            EXPECT_TRUE(t.store.feature_implicitly_enabled("b", "y"));
        } else {
            EXPECT_EQ(result.count("b"), 0u);
            ASSERT_EQ(t.diagnostics.size(), 1u);
            EXPECT_EQ(t.diagnostics[0].message, row.message);
            EXPECT_EQ(t.diagnostics[0].code, "requirement:b/y");
            EXPECT_EQ(t.errors, std::vector<std::string>{row.message});
            EXPECT_FALSE(t.store.feature_implicitly_enabled("b", "y"));
        }
        // The same map without outputs.
        EXPECT_EQ(t.store.effective_selections(nullptr, nullptr, nullptr).size(), result.size());
    }
}

TEST(EffectiveSelections, ChainedAndRefusedRequirements) {
    Effective t;
    // a/x (on) requires b/y, b/y requires c/z: the second applies in a later pass.
    t.put("a", "1.0.0", package_manifest("a", "1.0.0", "", feature("x", true) + requirement("x", "b", "y", "*") +
                                                           requirement("x", "gone", "q", "*") +
                                                           requirement("x", "d", "w", "*")));
    t.put("b", "1.0.0", package_manifest("b", "1.0.0", "", feature("y") + requirement("y", "c", "z", "*")));
    t.put("c", "1.0.0", package_manifest("c", "1.0.0", "", feature("z")));
    t.put("d", "1.0.0", package_manifest("d", "1.0.0", "", feature("w")));
    t.put("e", "1.0.0", package_manifest("e", "1.0.0", "disables = [\"d\"]", feature("v", true)));
    t.scan();
    const auto result = t.run();
    EXPECT_TRUE(result.at("c").features.at("z").enabled);
    EXPECT_EQ(t.implicit.size(), 2u);
    EXPECT_EQ(t.errors, (std::vector<std::string>{
                            "a/x requires gone/q, but package gone is not in this build's mod catalog",
                            "a/x requires d/w, but the package is disabled by an active mod"}));
}

TEST(VersionRemoval, RefusalsInOrderAndRemoval) {
    Effective t;
    t.put("p", "1.0.0", package_manifest("p", "1.0.0", "", feature("f")));
    t.put("p", "2.0.0", package_manifest("p", "2.0.0", "", feature("f")));
    t.put("q", "1.0.0", package_manifest("q", "1.0.0", "", feature("g") + "[[dependency]]\nid = \"p\"\nversion = \"^2.0.0\"\n"));
    t.scan();
    ASSERT_TRUE(t.store.packages.count("q"));
    std::string error;
    // p on: its selected version 2.0.0 is active.
    ASSERT_TRUE(t.store.set_feature_enabled("p", "f", true, &error)) << error;
    EXPECT_FALSE(t.store.remove_version("p", "2.0.0", &error));
    EXPECT_EQ(error, "cannot remove an active package version");
    // q on and depending on ^2.0.0: also a version that is not installed is refused as required.
    ASSERT_TRUE(t.store.set_feature_enabled("q", "g", true, &error)) << error;
    ASSERT_TRUE(t.store.set_feature_enabled("p", "f", false, &error)) << error;
    EXPECT_FALSE(t.store.remove_version("p", "2.5.0", &error));
    EXPECT_EQ(error, "cannot remove a version required by q");
    EXPECT_FALSE(t.store.remove_version("p", "3.0.0", &error));
    EXPECT_EQ(error, "package version is not installed");
    ASSERT_TRUE(t.store.remove_version("p", "1.0.0", &error)) << error;
    EXPECT_FALSE(fs::exists(t.root / "installed/p/1.0.0"));
    EXPECT_EQ(t.store.packages.at("p").size(), 1u);
}

TEST(VersionRemoval, BundledIsKeptAndAnExplicitChoiceIsCleared) {
    Effective t;
    t.put("p", "1.0.0", package_manifest("p", "1.0.0", "", feature("f")));
    t.put("p", "1.1.0", package_manifest("p", "1.1.0", "", feature("f")));
    fs::create_directories(t.root / "bundled/b/1.0.0");
    ASSERT_TRUE(testsupport::write_text(t.root / "bundled/b/1.0.0/manifest.toml",
                                        package_manifest("b", "1.0.0", "", feature("f"))));
    t.scan();
    std::string error;
    EXPECT_FALSE(t.store.remove_version("b", "1.0.0", &error));
    EXPECT_EQ(error, "cannot remove a bundled package; it ships with the game");
    EXPECT_TRUE(fs::exists(t.root / "bundled/b/1.0.0/manifest.toml"));
    // An explicitly chosen, inactive version: removing it clears the choice, so the selection
    // stands for the remaining version instead of nothing.
    ASSERT_TRUE(t.store.select_version("p", "1.0.0", &error));
    ASSERT_TRUE(t.store.remove_version("p", "1.0.0", &error)) << error;
    EXPECT_EQ(t.store.selections.at("p").version, "");
    ASSERT_NE(t.store.selected_package("p"), nullptr);
    EXPECT_EQ(t.store.selected_package("p")->version, "1.1.0");
    ASSERT_TRUE(t.store.remove_version("p", "1.1.0", &error)) << error;
    EXPECT_EQ(t.store.packages.count("p"), 0u);
    EXPECT_EQ(t.store.selections.count("p"), 1u);
}

}  // namespace

}  // namespace effective_selections_test
