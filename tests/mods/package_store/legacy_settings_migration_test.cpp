// The carry-over of old [video] and [audio] settings into built-in enhancement features.
#include <gtest/gtest.h>

#include "mods/package_store/legacy_settings_migration.h"
#include "tests/mods/package_store/store_fixture.h"
#include "support/files.h"

namespace legacy_settings_migration_test {

using modtest::package_manifest;

namespace {

std::string choice(const std::string& feature, const std::string& id, const std::string& fallback,
                   const std::vector<std::string>& values) {
    std::string text = "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"" + id +
                       "\"\ntype = \"choice\"\ndefault = \"" + fallback + "\"\nchoices = [";
    for (const std::string& value : values) text += "{ value = \"" + value + "\", label = \"" + value + "\" },";
    return text + "]\n";
}

std::string feature(const std::string& id) { return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\n"; }

struct Migration : modtest::FixtureStore {
    Migration() {
        add("psx.enhancement.image-filtering", feature("image-filtering") +
                                                   choice("image-filtering", "dithering", "native", {"off", "native", "fine"}));
        add("psx.enhancement.crt-filter",
            feature("crt-filter") + choice("crt-filter", "scanlines", "off", {"on", "off"}) +
                "[[option]]\nfeature = \"crt-filter\"\nid = \"scanline_strength\"\nlabel = \"S\"\ntype = \"integer\"\n"
                "min = 1\nmax = 100\ndefault = 50\n");
        add("psx.enhancement.internal-resolution",
            feature("internal-resolution") + choice("internal-resolution", "resolution", "native", {"native", "4x"}));
        add("psx.enhancement.pgxp",
            feature("pgxp") + "[[option]]\nfeature = \"pgxp\"\nid = \"geometry\"\nlabel = \"G\"\ntype = \"boolean\"\n"
                              "[[option]]\nfeature = \"pgxp\"\nid = \"perspective\"\nlabel = \"P\"\ntype = \"boolean\"\n");
        add("psx.feature.rewind", feature("rewind") + "[[option]]\nfeature = \"rewind\"\nid = \"buffer\"\nlabel = \"B\"\n"
                                                      "type = \"integer\"\nmin = 1\nmax = 1000\ndefault = 60\n");
        add("psx.enhancement.enhanced-audio", feature("enhanced-audio"));
        scan();
    }
    void add(const std::string& id, const std::string& tables) { put(id, "1.0.0", package_manifest(id, "1.0.0", "", tables)); }
    std::filesystem::path settings = scratch.path() / "settings.toml";
    std::string error;
    bool migrate(const std::string& text) {
        EXPECT_TRUE(testsupport::write_text(settings, text));
        return PSXZorvV4::migrate_legacy_video_settings(store, settings, &error);
    }
    // "on" / "off" and the stored option values of one feature, or "untouched".
    std::string state(const std::string& package, const std::string& feature_id) {
        const auto found = store.selections.find(package);
        if (found == store.selections.end() || found->second.features.count(feature_id) == 0) return "untouched";
        const PSXZorvV4::ModFeatureSelection& entry = found->second.features.at(feature_id);
        std::string text = entry.enabled ? "on" : "off";
        for (const auto& [option, value] : entry.values) text += " " + option + "=" + value;
        return text;
    }
};

TEST(LegacySettingsMigration, MappingTable) {
    const struct {
        std::string settings;
        std::string package;
        std::string feature;
        std::string state;
    } rows[] = {
        {"[video]\ndithering = \"scaled\"\n", "psx.enhancement.image-filtering", "image-filtering", "on dithering=native"},
        {"[video]\ndithering = \"weird\"\n", "psx.enhancement.image-filtering", "image-filtering", "untouched"},
        {"[video]\nscanline_strength = 0.004\n", "psx.enhancement.crt-filter", "crt-filter", "on scanline_strength=1"},
        {"[video]\nscanline_strength = 0.125\n", "psx.enhancement.crt-filter", "crt-filter", "on scanline_strength=13"},
        {"[video]\nscanline_strength = 0\nscanlines = true\n", "psx.enhancement.crt-filter", "crt-filter",
         "on scanline_strength=1 scanlines=off"},
        {"[video]\nscanline_strength = 1.5\n", "psx.enhancement.crt-filter", "crt-filter", "untouched"},
        {"[video]\nsupersampling = 4\n", "psx.enhancement.internal-resolution", "internal-resolution", "on resolution=4x"},
        {"[video]\ninternal_resolution = \"native\"\nsupersampling = 4\n", "psx.enhancement.internal-resolution",
         "internal-resolution", "on resolution=native"},
        {"[video]\nrewind_depth = 120\n", "psx.feature.rewind", "rewind", "on buffer=120"},
        {"[video]\nrewind = false\n", "psx.feature.rewind", "rewind", "off"},
        {"[video]\ngeometry_correction = false\n", "psx.enhancement.pgxp", "pgxp", "off geometry=false perspective=false"},
        {"[audio]\nspu_hq = true\n", "psx.enhancement.enhanced-audio", "enhanced-audio", "on"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings);
        Migration t;
        ASSERT_TRUE(t.migrate(row.settings)) << t.error;
        EXPECT_EQ(t.state(row.package, row.feature), row.state);
        EXPECT_EQ(std::filesystem::exists(t.root / "state.toml"), row.state != "untouched");
    }
}

TEST(LegacySettingsMigration, ADecidedFeatureIsNeverTouchedAgain) {
    Migration t;
    ASSERT_TRUE(t.migrate("[video]\ndithering = \"scaled\"\n")) << t.error;
    ASSERT_TRUE(t.migrate("[video]\ndithering = \"fine\"\n")) << t.error;
    EXPECT_EQ(t.state("psx.enhancement.image-filtering", "image-filtering"), "on dithering=native");
}

TEST(LegacySettingsMigration, FailuresRestoreTheSelections) {
    const struct {
        std::string settings;
        std::string prefix;
    } rows[] = {{"[video\n", "legacy video settings: "},
                {"[video]\ndithering = \"fine\"\nscanline_strength = \"strong\"\n",
                 "legacy video settings: scanline_strength is not a number: strong"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings);
        Migration t;
        t.store.selections["keep"].enabled = true;
        const auto before = t.store.selections.size();
        EXPECT_FALSE(t.migrate(row.settings));
        EXPECT_EQ(t.error.rfind(row.prefix, 0), 0u) << t.error;
        EXPECT_EQ(t.store.selections.size(), before);
        EXPECT_EQ(t.state("psx.enhancement.image-filtering", "image-filtering"), "untouched");
    }
    // A save that fails gives its own reason and restores as well.
    Migration t;
    std::filesystem::create_directories(t.root / "state.toml.tmp");  // the temporary cannot be opened
    EXPECT_FALSE(t.migrate("[audio]\nspu_hq = true\n"));
    EXPECT_EQ(t.error, "cannot write " + (t.root / "state.toml.tmp").string());
    EXPECT_TRUE(t.store.selections.empty());
    // No settings file: nothing to do.
    std::filesystem::remove(t.settings);
    EXPECT_TRUE(PSXZorvV4::migrate_legacy_video_settings(t.store, t.settings, &t.error));
}

}  // namespace

}  // namespace legacy_settings_migration_test
