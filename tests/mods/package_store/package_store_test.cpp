// The package store: scanning the two roots, the legacy root migration, developer content and the
// version a selection stands for.
#include <gtest/gtest.h>

#include <string>

#include "mods/package_store/package_manager.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace package_store_test {

namespace fs = std::filesystem;
using PSXZorvV4::ModPackageManager;
using PSXZorvV4::ModPackageOrigin;

namespace {

std::string manifest(const std::string& id, const std::string& version, const std::string& features = "") {
    return "format_version = 13\nid = \"" + id + "\"\nversion = \"" + version +
           "\"\nname = \"N\"\n[[target]]\ngame_id = \"SLUS-00001\"\n" +
           (features.empty() ? "[[feature]]\nid = \"f\"\nname = \"F\"\n" : features);
}

struct Store {
    testsupport::ScratchDir scratch{"mod_store"};
    fs::path root = scratch.path() / "mods";
    ModPackageManager store{root};

    void put(const std::string& where, const std::string& id, const std::string& version, const std::string& text) {
        const fs::path folder = root / where / id / version;
        fs::create_directories(folder);
        ASSERT_TRUE(testsupport::write_text(folder / "manifest.toml", text));
    }
    bool scan() {
        std::string error;
        const bool ok = store.scan(&error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
};

TEST(PackageStore, EmptyOrMissingRootsScanToAnEmptyCatalogue) {
    Store t;
    EXPECT_TRUE(t.scan());
    fs::create_directories(t.root);
    EXPECT_TRUE(t.scan());
    EXPECT_TRUE(t.store.packages.empty());
    EXPECT_TRUE(t.store.scan_errors.empty());
}

TEST(PackageStore, InstalledVersionReplacesTheBundledOne) {
    Store t;
    t.put("bundled", "a", "1.0.0", manifest("a", "1.0.0"));
    t.put("installed", "a", "1.0.0", manifest("a", "1.0.0"));
    t.put("bundled", "b", "2.0.0", manifest("b", "2.0.0"));
    ASSERT_TRUE(t.scan());
    ASSERT_EQ(t.store.packages["a"].size(), 1u);
    EXPECT_EQ(t.store.packages["a"]["1.0.0"].origin, ModPackageOrigin::installed);
    EXPECT_EQ(t.store.packages["b"]["2.0.0"].origin, ModPackageOrigin::bundled);
}

TEST(PackageStore, MismatchedAndBrokenManifestsAreReportedMissingOnesSkipped) {
    Store t;
    t.put("installed", "x", "1.0.0", manifest("y", "1.0.0"));
    t.put("installed", "z", "1.0.0", "format_version = 99\n");
    fs::create_directories(t.root / "installed" / "empty" / "1.0.0");
    ASSERT_TRUE(t.scan());
    EXPECT_TRUE(t.store.packages.empty());
    ASSERT_EQ(t.store.scan_errors.size(), 2u);
    std::sort(t.store.scan_errors.begin(), t.store.scan_errors.end());
    const std::string x = (t.root / "installed/x/1.0.0/manifest.toml").string();
    const std::string z = (t.root / "installed/z/1.0.0/manifest.toml").string();
    EXPECT_EQ(t.store.scan_errors[0], x + ": package path does not match manifest id/version");
    EXPECT_EQ(t.store.scan_errors[1].rfind(z + ": " + z + ": ", 0), 0u) << t.store.scan_errors[1];
}

TEST(PackageStore, DeveloperFeaturesAndWhatTheyOwnAreStripped) {
    Store t;
    const std::string developer = "[[feature]]\nid = \"d\"\nname = \"D\"\nchannel = \"developer\"\n";
    t.put("installed", "only", "1.0.0", manifest("only", "1.0.0", developer));
    t.put("installed", "mixed", "1.0.0",
          manifest("mixed", "1.0.0",
                   "[[feature]]\nid = \"s\"\nname = \"S\"\n" + developer +
                       "[[option]]\nfeature = \"d\"\nid = \"o\"\nlabel = \"O\"\ntype = \"boolean\"\ndefault = false\n"));
    ASSERT_TRUE(t.scan());
    EXPECT_EQ(t.store.packages.count("only"), 0u);
    EXPECT_TRUE(t.store.scan_errors.empty());
    const PSXZorvV4::ModPackage& mixed = t.store.packages["mixed"]["1.0.0"];
    ASSERT_EQ(mixed.features.size(), 1u);
    EXPECT_EQ(mixed.features[0].id, "s");
    EXPECT_TRUE(mixed.options.empty());
}

TEST(PackageStore, LegacyRootMovesIntoInstalledUnlessBundledHoldsIt) {
    Store t;
    t.put("packages", "a", "1.0.0", manifest("a", "1.0.0"));
    t.put("packages", "b", "1.0.0", manifest("b", "1.0.0"));
    t.put("bundled", "b", "1.0.0", manifest("b", "1.0.0"));
    ASSERT_TRUE(t.scan());
    EXPECT_FALSE(fs::exists(t.root / "packages"));
    EXPECT_TRUE(fs::exists(t.root / "installed/a/1.0.0/manifest.toml"));
    EXPECT_FALSE(fs::exists(t.root / "installed/b"));
    EXPECT_EQ(t.store.packages["a"]["1.0.0"].origin, ModPackageOrigin::installed);
    EXPECT_EQ(t.store.packages["b"]["1.0.0"].origin, ModPackageOrigin::bundled);
}

TEST(PackageStore, FailedMigrationKeepsTheLegacyCopyAndReports) {
    Store t;
    t.put("packages", "a", "1.0.0", manifest("a", "1.0.0"));
    // A file where the installed root should be: nothing can be created below it.
    ASSERT_TRUE(testsupport::write_text(t.root / "installed", "not a folder"));
    std::string error;
    t.store.scan(&error);
    EXPECT_TRUE(fs::exists(t.root / "packages/a/1.0.0/manifest.toml"));
    ASSERT_EQ(t.store.scan_errors.size(), 1u);
    EXPECT_EQ(t.store.scan_errors[0], (t.root / "packages").string() + ": could not migrate 1 package version(s) to " +
                                          (t.root / "installed").string() + "; the old catalog was left in place");
}

// Links from the legacy root to folders outside the mods root, at each level: the outside folders
// keep their contents and the legacy root stays with a report.
TEST(PackageStore, MigrationNeverFollowsLinksOutOfTheRoot) {
    const struct {
        const char* label;
        const char* link;    // below the mods root
        const char* target;  // below the outside folder
        const char* kept;    // a file below the outside folder that must stay
    } cases[] = {
        {"legacy root", "packages", "", "a/1.0.0/manifest.toml"},
        {"id folder", "packages/a", "a", "1.0.0/manifest.toml"},
        {"version folder", "packages/a/1.0.0", "a/1.0.0", "manifest.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Store t;
        const fs::path away = t.scratch.path() / "away";
        fs::create_directories(away / "a/1.0.0");
        ASSERT_TRUE(testsupport::write_text(away / "a/1.0.0/manifest.toml", manifest("a", "1.0.0")));
        fs::create_directories((t.root / c.link).parent_path());
        fs::create_directory_symlink(away / c.target, t.root / c.link);
        std::string error;
        EXPECT_TRUE(t.store.scan(&error)) << error;
        const fs::path base = std::string(c.target).empty() ? away : away / c.target;
        EXPECT_TRUE(fs::exists(base / c.kept));
        EXPECT_TRUE(fs::is_symlink(t.root / c.link));
        EXPECT_FALSE(fs::exists(t.root / "installed/a"));
        EXPECT_TRUE(t.store.packages.empty());
        ASSERT_EQ(t.store.scan_errors.size(), 2u);
        EXPECT_EQ(t.store.scan_errors[0], (t.root / c.link).string() + ": leads out of the mods root; not migrated");
    }
}

TEST(PackageStore, SelectionStandsForTheChosenOrHighestVersion) {
    Store t;
    t.put("installed", "a", "1.9.0", manifest("a", "1.9.0"));
    t.put("installed", "a", "1.10.0", manifest("a", "1.10.0"));
    ASSERT_TRUE(t.scan());
    PSXZorvV4::ModSelection selection;
    const PSXZorvV4::ModPackage* chosen = PSXZorvV4::find_selected(t.store.packages, "a", selection);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->version, "1.10.0");
    selection.version = "1.9.0";
    EXPECT_EQ(PSXZorvV4::find_selected(t.store.packages, "a", selection)->version, "1.9.0");
    selection.version = "2.0.0";
    EXPECT_EQ(PSXZorvV4::find_selected(t.store.packages, "a", selection), nullptr);
    EXPECT_EQ(PSXZorvV4::find_selected(t.store.packages, "b", {}), nullptr);
}

TEST(PackageStore, SetRootKeepsQuickModsAndScanKeepsSelections) {
    Store t;
    t.store.quick_mods["a/f"] = true;
    t.store.selections["gone"].enabled = true;
    t.store.shared_sources["s"] = "/x";
    ASSERT_TRUE(t.scan());
    EXPECT_EQ(t.store.selections.count("gone"), 1u);
    t.store.set_root(t.root);
    EXPECT_TRUE(t.store.selections.empty());
    EXPECT_TRUE(t.store.shared_sources.empty());
    EXPECT_EQ(t.store.quick_mods.size(), 1u);
}

}  // namespace

}  // namespace package_store_test
