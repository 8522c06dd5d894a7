// The enhancement packages that ship beside the built program: they scan cleanly as bundled
// packages, every built-in plugin has its package and feature, the in-game menu's look rows and the
// old settings keys find the options and choices they write, and none of them can be removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/toml_plain.h"
#include "config/toml_read.h"
#include "mods/package_store/legacy_settings_migration.h"
#include "mods/package_store/option_values.h"
#include "mods/runtime/builtin_plugins.h"
#include "mods/runtime/plugin_registry.h"
#include "support/files.h"
#include "tests/mods/package_store/store_fixture.h"

namespace bundled_packages_test {

namespace {

namespace fs = std::filesystem;
using namespace PSXZorvV4;

// A scratch mods root whose "bundled" root is a copy of the one the build placed beside the program.
struct Bundled : ::testing::Test, modtest::FixtureStore {
    void SetUp() override {
        std::error_code ec;
        ASSERT_TRUE(fs::is_directory(PSXZORV_BUNDLED_MODS, ec)) << "the build ships no " << PSXZORV_BUNDLED_MODS;
        fs::create_directories(root);
        fs::copy(PSXZORV_BUNDLED_MODS, root / "bundled", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        scan();
    }
    const ModOption* option(const std::string& package, const std::string& feature, const std::string& id) {
        const ModPackage* p = store.selected_package(package);
        if (p == nullptr) return nullptr;
        for (const ModOption& o : p->options)
            if (o.feature == feature && o.id == id) return &o;
        return nullptr;
    }
};

TEST_F(Bundled, EveryPackageScansAsBundledWithAllFeaturesOff) {
    ASSERT_EQ(store.packages.size(), 13u);
    for (const auto& [id, versions] : store.packages) {
        ASSERT_EQ(versions.size(), 1u) << id;
        const ModPackage& package = versions.begin()->second;
        EXPECT_EQ(package.origin, ModPackageOrigin::bundled) << id;
        ASSERT_EQ(package.features.size(), 1u) << id;
        EXPECT_FALSE(package.features[0].default_enabled) << id << ": the player's own settings stay until chosen";
        EXPECT_EQ(package.targets.size(), 1u) << id;
        EXPECT_EQ(package.targets[0].game_id, "*") << id;
    }
}

// Start-up reads every bundled manifest; the plain reader takes them all, at a small share of the
// TOML library's cost, and gives the library's own document.
TEST_F(Bundled, EveryManifestKeepsToThePlainTomlSubset) {
    size_t manifests = 0;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(PSXZORV_BUNDLED_MODS)) {
        if (item.path().filename() != "manifest.toml") continue;
        ++manifests;
        const std::string text = PSXZorvV4::read_toml_source(item.path());
        const std::optional<toml::value> plain = parse_plain_toml(text);
        ASSERT_TRUE(plain.has_value()) << item.path();
        EXPECT_EQ(*plain, parse_toml_text(text, item.path().string())) << item.path();
    }
    EXPECT_EQ(manifests, 13u);
}

TEST_F(Bundled, EachBuiltInPluginIsDeclaredByTheFeatureItReads) {
    struct Plugin {
        const char* id;
        const char* package;
        const char* feature;
    };
    const Plugin plugins[] = {
        {"psx.fast-loading", "psx.enhancement.fast-loading", "fast-loading"},
        {"psx.cd-speed", "psx.enhancement.cd-speed", "cd-speed"},
        {"psx.debug-server", "psx.tools.debug-server", "debug-server"},
        {"psx.pgxp", "psx.enhancement.pgxp", "pgxp"},
        {"psx.bezel", "psx.enhancement.bezel", "bezel"},
        {"psx.8mb-ram", "psx.enhancement.8mb-ram", "8mb-ram"},
        {"psx.hd-textures", "psx.enhancement.hd-textures", "hd-textures"},
        {"psx.crt-filter", "psx.enhancement.crt-filter", "crt-filter"},
        {"psx.image-filtering", "psx.enhancement.image-filtering", "image-filtering"},
        {"psx.enhanced-audio", "psx.enhancement.enhanced-audio", "enhanced-audio"},
        {"psx.rewind", "psx.feature.rewind", "rewind"},
        {"psx.internal-resolution", "psx.enhancement.internal-resolution", "internal-resolution"},
        {"psx.post-processing", "psx.enhancement.post-processing", "post-processing"},
    };
    mod_clear_plugins_for_tests();
    register_builtin_plugins();
    std::vector<std::string> registered = mod_registered_plugin_ids();
    mod_clear_plugins_for_tests();
    std::set<std::string> covered;
    for (const Plugin& p : plugins) {
        const ModPackage* package = store.selected_package(p.package);
        ASSERT_NE(package, nullptr) << p.package;
        ASSERT_EQ(package->plugins.size(), 1u) << p.package;
        EXPECT_EQ(package->plugins[0].id, p.id) << p.package;
        EXPECT_EQ(package->plugins[0].feature, p.feature) << p.package;
        covered.insert(p.id);
    }
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(std::vector<std::string>(covered.begin(), covered.end()), registered)
        << "a built-in plugin without a shipped package cannot be switched on";
    // The resources the plugins read.
    const ModPackage* hd = store.selected_package("psx.enhancement.hd-textures");
    const ModPackage* bezel = store.selected_package("psx.enhancement.bezel");
    const ModPackage* post = store.selected_package("psx.enhancement.post-processing");
    ASSERT_TRUE(hd && bezel && post);
    EXPECT_EQ(hd->resources.at(0).id, "pack");
    EXPECT_EQ(hd->resources.at(0).format, "folder");
    EXPECT_EQ(bezel->resources.at(0).id, "artwork");
    EXPECT_EQ(post->resources.at(0).id, "shader");
}

TEST_F(Bundled, MenuRowsPresetsAndOptionDefaultsFindTheirValues) {
    struct Values {
        const char* package;
        const char* feature;
        const char* option;
        std::vector<std::string> values;
    };
    const Values cases[] = {
        // The in-game menu's look rows.
        {"psx.enhancement.internal-resolution", "internal-resolution", "resolution",
         {"1x", "2x", "3x", "4x", "5x", "6x", "8x"}},
        {"psx.enhancement.crt-filter", "crt-filter", "scanlines", {"off", "on"}},
        {"psx.enhancement.image-filtering", "image-filtering", "smoothing", {"default", "smooth", "sharp"}},
        {"psx.enhancement.image-filtering", "image-filtering", "texture_filtering",
         {"default", "nearest", "bilinear", "xbr"}},
        // The launcher's Faithful and Best presets.
        {"psx.enhancement.image-filtering", "image-filtering", "fmv_filtering", {"nearest", "bicubic"}},
        // Every other option each plugin reads.
        {"psx.enhancement.crt-filter", "crt-filter", "screen_model", {"raw", "crt", "composite", "trinitron"}},
        {"psx.enhancement.crt-filter", "crt-filter", "scanline_strength", {"1", "100"}},
        {"psx.enhancement.image-filtering", "image-filtering", "dithering", {"off", "native", "fine"}},
        {"psx.feature.rewind", "rewind", "buffer", {"50", "100", "150", "200"}},
        {"psx.feature.rewind", "rewind", "interval", {"1", "4", "8", "12", "15"}},
        {"psx.enhancement.internal-resolution", "internal-resolution", "minimum", {"auto", "720p"}},
        {"psx.enhancement.internal-resolution", "internal-resolution", "supersample", {"default", "2"}},
        {"psx.enhancement.internal-resolution", "internal-resolution", "dynamic_resolution", {"off", "on"}},
        {"psx.enhancement.pgxp", "pgxp", "geometry", {"true", "false"}},
        {"psx.enhancement.pgxp", "pgxp", "perspective", {"true", "false"}},
        {"psx.enhancement.pgxp", "pgxp", "cpu_mode", {"true", "false"}},
        {"psx.enhancement.pgxp", "pgxp", "culling", {"true", "false"}},
        {"psx.enhancement.post-processing", "post-processing", "antialiasing", {"off", "fxaa", "fxaa_hq"}},
        {"psx.enhancement.post-processing", "post-processing", "bloom", {"off", "on"}},
        {"psx.enhancement.post-processing", "post-processing", "bloom_strength", {"1", "200"}},
        {"psx.enhancement.post-processing", "post-processing", "shader", {"off", "on"}},
        {"psx.enhancement.fast-loading", "fast-loading", "multiplier", {"4", "16"}},
        {"psx.enhancement.fast-loading", "fast-loading", "uncapped", {"true", "false"}},
        {"psx.enhancement.cd-speed", "cd-speed", "multiplier", {"4"}},
        {"psx.enhancement.cd-speed", "cd-speed", "instant", {"true"}},
        {"psx.enhancement.cd-speed", "cd-speed", "instant_budget", {"32"}},
        {"psx.enhancement.hd-textures", "hd-textures", "replacements", {"true", "false"}},
        {"psx.enhancement.hd-textures", "hd-textures", "dump", {"true", "false"}},
    };
    for (const Values& c : cases) {
        const ModOption* o = option(c.package, c.feature, c.option);
        ASSERT_NE(o, nullptr) << c.package << " " << c.option;
        for (const std::string& value : c.values)
            EXPECT_TRUE(valid_option_value(*o, value)) << c.package << " " << c.option << " " << value;
    }
    EXPECT_EQ(option("psx.enhancement.internal-resolution", "internal-resolution", "resolution")->default_value, "1x");
    EXPECT_EQ(option("psx.enhancement.crt-filter", "crt-filter", "scanlines")->default_value, "on");
}

TEST_F(Bundled, OldVideoSettingsSwitchTheShippedFeaturesOn) {
    const fs::path settings = scratch.path() / "settings.toml";
    ASSERT_TRUE(testsupport::write_text(settings,
                                        "[video]\ninternal_resolution = \"4x\"\ncrt_filter = \"composite\"\n"
                                        "scanlines = true\nscanline_strength = 0.25\ntexture_filtering = \"bilinear\"\n"
                                        "dithering = \"scaled\"\ngeometry_correction = true\nrewind = true\n"
                                        "rewind_depth = 100\n[audio]\nspu_hq = true\n"));
    std::string error;
    ASSERT_TRUE(migrate_legacy_video_settings(store, settings, &error)) << error;
    struct Expect {
        const char* package;
        const char* feature;
        const char* option;
        const char* value;
    };
    const Expect cases[] = {
        {"psx.enhancement.internal-resolution", "internal-resolution", "resolution", "4x"},
        {"psx.enhancement.crt-filter", "crt-filter", "screen_model", "composite"},
        {"psx.enhancement.crt-filter", "crt-filter", "scanlines", "on"},
        {"psx.enhancement.crt-filter", "crt-filter", "scanline_strength", "25"},
        {"psx.enhancement.image-filtering", "image-filtering", "texture_filtering", "bilinear"},
        {"psx.enhancement.image-filtering", "image-filtering", "dithering", "native"},
        {"psx.enhancement.pgxp", "pgxp", "geometry", "true"},
        {"psx.enhancement.pgxp", "pgxp", "perspective", "false"},
        {"psx.feature.rewind", "rewind", "buffer", "100"},
        {"psx.enhancement.enhanced-audio", "enhanced-audio", nullptr, nullptr},
    };
    for (const Expect& c : cases) {
        EXPECT_TRUE(store.feature_enabled(c.package, c.feature)) << c.package;
        if (c.option != nullptr) {
            EXPECT_EQ(store.feature_option_value(c.package, c.feature, c.option), c.value);
        }
    }
    EXPECT_NE(testsupport::read_text(root / "state.toml").find("psx.enhancement.crt-filter"), std::string::npos)
        << "the migrated choices are saved";
}

TEST_F(Bundled, ABundledPackageCannotBeRemoved) {
    std::string error;
    EXPECT_FALSE(store.remove_version("psx.enhancement.crt-filter", "1.0.0", &error));
    EXPECT_EQ(error, "cannot remove a bundled package; it ships with the game");
    EXPECT_TRUE(fs::exists(root / "bundled" / "psx.enhancement.crt-filter" / "1.0.0" / "manifest.toml"));
    EXPECT_NE(store.selected_package("psx.enhancement.crt-filter"), nullptr);
}

}  // namespace

}  // namespace bundled_packages_test
