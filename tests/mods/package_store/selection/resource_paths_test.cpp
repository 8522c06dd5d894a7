// Resource paths: which resources are active, the path each one resolves to, shared sources, and
// whether the enabled packages need the disc digest.
#include <gtest/gtest.h>

#include "tests/mods/package_store/store_fixture.h"
#include "support/files.h"

namespace resource_paths_test {

namespace fs = std::filesystem;
using modtest::package_manifest;

namespace {

const std::string kSha = std::string(64, 'a');

std::string feature(const std::string& id, bool on = false) {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\n" + (on ? "default_enabled = true\n" : "");
}

const std::string kMode = "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
                          "default = \"fast\"\nchoices = [{ value = \"fast\", label = \"Fast\" }, { value = \"slow\", "
                          "label = \"Slow\" }]\n";

std::string resource(const std::string& id, const std::string& lines) {
    return "[[resource]]\nfeature = \"f\"\nid = \"" + id + "\"\nlabel = \"" + id + "\"\n" + lines + "\n";
}

// Package "p" with feature f (on), option mode, a conditional resource, a file resource with a
// default inside the package and one without a default.
struct Paths : modtest::FixtureStore {
    fs::path folder = root / "installed" / "p" / "1.0.0";
    Paths() {
        put("p", "1.0.0",
            package_manifest("p", "1.0.0", "", feature("f", true) + kMode + resource("slow-only", "when = { mode = \"slow\" }") +
                                                   resource("music", "default = \"data/music.bin\"") +
                                                   resource("loose", "")));
        fs::create_directories(folder / "data");
        EXPECT_TRUE(testsupport::write_text(folder / "data" / "music.bin", "m"));
        scan();
    }
};

TEST(ResourcePaths, ConditionsFollowTheOptionValueRule) {
    Paths t;
    EXPECT_FALSE(t.store.feature_resource_active("p", "f", "slow-only"));  // default "fast" decides
    EXPECT_TRUE(t.store.feature_resource_active("p", "f", "music"));
    std::string error;
    ASSERT_TRUE(t.store.set_feature_option("p", "f", "mode", "slow", &error)) << error;
    EXPECT_TRUE(t.store.feature_resource_active("p", "f", "slow-only"));
    EXPECT_FALSE(t.store.feature_resource_active("p", "f", "nothing"));
    EXPECT_FALSE(t.store.feature_resource_active("nobody", "f", "music"));
}

TEST(ResourcePaths, UserPathThenPackageDefaultThenGeneratedDefault) {
    Paths t;
    const std::string inside = (t.folder / "data" / "music.bin").string();
    EXPECT_EQ(t.store.feature_resource_path("p", "f", "music"), inside);
    std::string error;
    ASSERT_TRUE(t.store.set_generated_feature_resource_default("p", "f", "music", "gen/music.bin", &error)) << error;
    ASSERT_TRUE(t.store.set_generated_feature_resource_default("p", "f", "loose", "gen/loose.bin", &error)) << error;
    EXPECT_EQ(t.store.feature_resource_path("p", "f", "music"), inside);  // the default wins over generated
    EXPECT_EQ(t.store.feature_resource_path("p", "f", "loose"), fs::absolute(t.root / "gen/loose.bin").string());

    const fs::path chosen = t.scratch.path() / "chosen.bin";
    ASSERT_TRUE(testsupport::write_text(chosen, "c"));
    ASSERT_TRUE(t.store.set_feature_resource_path("p", "f", "music", chosen.string(), &error)) << error;
    EXPECT_EQ(t.store.feature_resource_path("p", "f", "music"), chosen.string());
    t.store.selections.clear();

    // A default that does not exist gives nothing although a generated default is recorded.
    fs::remove(t.folder / "data" / "music.bin");
    EXPECT_EQ(t.store.feature_resource_path("p", "f", "music"), "");
    // A folder where a file is declared is not the default either.
    fs::create_directories(t.folder / "data" / "music.bin");
    EXPECT_EQ(t.store.feature_resource_path("p", "f", "music"), "");
}

TEST(ResourcePaths, DefaultThatLeavesThePackageThroughALinkGivesNothing) {
    Paths t;
    const fs::path outside = t.scratch.path() / "outside.bin";
    ASSERT_TRUE(testsupport::write_text(outside, "secret"));
    fs::remove(t.folder / "data" / "music.bin");
    fs::create_symlink(outside, t.folder / "data" / "music.bin");
    EXPECT_EQ(t.store.feature_resource_path("p", "f", "music"), "");
    // A link that stays inside the package is fine.
    fs::remove(t.folder / "data" / "music.bin");
    ASSERT_TRUE(testsupport::write_text(t.folder / "real.bin", "r"));
    fs::create_symlink(t.folder / "real.bin", t.folder / "data" / "music.bin");
    EXPECT_EQ(t.store.feature_resource_path("p", "f", "music"), (t.folder / "data" / "music.bin").string());
}

TEST(ResourcePaths, SharedSourceBindingOrFirstPathAmongStoredSelections) {
    modtest::FixtureStore t;
    const auto shared = [](const std::string& id) {
        return package_manifest(id, "1.0.0", "prepare = \"maker\"",
                                feature("f", true) + resource("donor", "input_only = true\nshared_source = \"disc-a\""));
    };
    for (const char* id : {"a", "b", "c"}) t.put(id, "1.0.0", shared(id));
    t.scan();
    EXPECT_EQ(t.store.feature_resource_path("a", "f", "donor"), "");
    // Without a binding: the first non-empty path in id order among packages with stored selections.
    t.store.selections["c"].features["f"].resource_paths["donor"] = "/from/c";
    t.store.selections["b"].features["f"].resource_paths["donor"] = "/from/b";
    t.store.selections["a"].enabled = true;  // stored, but without a path
    EXPECT_EQ(t.store.feature_resource_path("a", "f", "donor"), "/from/b");
    EXPECT_EQ(t.store.feature_resource_path("c", "f", "donor"), "/from/b");
    t.store.shared_sources["disc-a"] = "/bound";
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(t.store.feature_resource_path(id, "f", "donor"), "/bound");
}

TEST(ResourcePaths, NeedsDiscDigest) {
    const std::string exe(64, 'e');
    const struct {
        const char* label;
        std::string extra;
        bool on;
        bool needs;
    } rows[] = {
        {"unpinned target only", "", true, false},
        {"switched off", "", false, false},
        {"derived disc whatever the targets", "derived", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        modtest::FixtureStore t;
        std::string text = "format_version = 13\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\"\n[[target]]\n"
                           "game_id = \"SLUS-00001\"\n";
        if (row.extra == "derived") {
            text += "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + kSha +
                    "\"\noutput_size = 10\noutput_sha256 = \"" + kSha + "\"\n";
            fs::create_directories(t.root / "installed" / "p" / "1.0.0");
            ASSERT_TRUE(testsupport::write_text(t.root / "installed" / "p" / "1.0.0" / "d.vcdiff", "VCD"));
        } else {
            text += feature("f");
        }
        t.put("p", "1.0.0", text);
        t.scan();
        if (row.on) {
            if (row.extra == "derived")
                t.store.selections["p"].enabled = true;
            else
                t.store.selections["p"].features["f"] = {true, true, {}, {}};
        }
        EXPECT_EQ(t.store.needs_disc_digest("SLUS-00001", exe), row.needs);
    }

    // Pinned targets: needed only when every matching target names a disc.
    const struct {
        const char* label;
        std::string targets;
        bool needs;
    } pinned[] = {
        {"one pinned", "game_id = \"SLUS-00001\"\ndisc_sha256 = \"" + kSha + "\"\n", true},
        {"pinned for another exe", "game_id = \"SLUS-00001\"\nexe_sha256 = \"" + kSha + "\"\ndisc_sha256 = \"" + kSha + "\"\n",
         false},
        {"pinned for another game", "game_id = \"SLUS-00002\"\ndisc_sha256 = \"" + kSha + "\"\n", false},
        {"pinned and unpinned", "game_id = \"*\"\ndisc_sha256 = \"" + kSha + "\"\n[[target]]\ngame_id = \"*\"\n", false},
    };
    for (const auto& row : pinned) {
        SCOPED_TRACE(row.label);
        modtest::FixtureStore t;
        t.put("p", "1.0.0", "format_version = 13\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\"\n[[target]]\n" + row.targets +
                                feature("f", true));
        t.scan();
        EXPECT_EQ(t.store.needs_disc_digest("SLUS-00001", exe), row.needs);
    }
}

}  // namespace

}  // namespace resource_paths_test
