// The picture presets over the packages that ship with the program and the player-settings page:
// both buttons are available, and each preset is stored and recognised.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/settings_pages/psx_presets.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "mods/package_store/selection/player_settings_mod.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/runtime_mods.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/launcher/model/model_fixture.h"

namespace bundled_presets_test {

namespace {

namespace fs = std::filesystem;
using namespace PSXZorvV4;

struct BundledPresets : ::testing::Test {
    testsupport::ScratchDir scratch{"bundled_presets"};
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();

    void SetUp() override {
        const fs::path mods = scratch.path() / "mods";
        std::error_code ec;
        fs::create_directories(mods);
        fs::copy(PSXZORV_BUNDLED_MODS, mods / "bundled", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(mods, "SLUS-99999", 0x80010000u, "", &error)) << error;
        player_settings_configure(scratch.path() / "settings.toml",
                                  player_settings_baseline(false, false, false, 70, scratch.path()));
        game.mod_provider = player_settings_wrap_provider(mod_runtime_launcher_provider());
        launcher_model_fixture::init_offering_all(model.get(), &game);
    }
    void TearDown() override {
        RuntimeMods& mods = runtime_mods();
        mods.initialized = false;
        mods.last_error.clear();
        mods.last_plan = ModResolution{};
        player_settings_mod_reset();
    }
    std::string value(const char* package, const char* feature, const char* option) {
        return runtime_mods().manager.feature_option_value(package, feature, option);
    }
};

TEST_F(BundledPresets, BothPresetsAreOfferedStoredAndRecognised) {
    ASSERT_TRUE(psx_preset_available(model.get())) << "the shipped packages lack a preset's option or value";
    psx_apply_preset(model.get(), true);
    EXPECT_EQ(psx_preset_state(model.get()), PsxPresetState::Best);
    const ModPackageManager& store = runtime_mods().manager;
    EXPECT_TRUE(store.feature_enabled("psx.enhancement.internal-resolution", "internal-resolution"));
    EXPECT_TRUE(store.feature_enabled("psx.enhancement.image-filtering", "image-filtering"));
    EXPECT_FALSE(store.feature_enabled("psx.enhancement.pgxp", "pgxp"));
    EXPECT_EQ(value("psx.enhancement.internal-resolution", "internal-resolution", "resolution"), "4x");
    EXPECT_EQ(value("psx.enhancement.image-filtering", "image-filtering", "fmv_filtering"), "bicubic");
    EXPECT_NE(testsupport::read_text(scratch.path() / "mods" / "state.toml").find("\"4x\""), std::string::npos);
    psx_apply_preset(model.get(), false);
    EXPECT_EQ(psx_preset_state(model.get()), PsxPresetState::Faithful);
    EXPECT_EQ(value("psx.enhancement.internal-resolution", "internal-resolution", "resolution"), "1x");
    EXPECT_EQ(value("psx.enhancement.image-filtering", "image-filtering", "smoothing"), "sharp");
}

// The player's PGXP package, switched on in the shipped packages, is switched off by Best, which says
// so under the row.
TEST_F(BundledPresets, BestSaysThatItSwitchedOffThePlayersPgxp) {
    ASSERT_TRUE(psx_preset_available(model.get()));
    const ZorvLauncherCModProvider* p = game.mod_provider;
    ASSERT_EQ(p->feature_enable(p->context, "psx.enhancement.pgxp", "pgxp", 1), 1);
    ASSERT_TRUE(runtime_mods().manager.feature_enabled("psx.enhancement.pgxp", "pgxp"));
    psx_apply_preset(model.get(), true);
    EXPECT_FALSE(runtime_mods().manager.feature_enabled("psx.enhancement.pgxp", "pgxp"));
    EXPECT_EQ(psx_preset_note(model.get()),
              "The preset switched off PGXP, which you had on: switch it on again on the PGXP tab.");
}

}  // namespace

}  // namespace bundled_presets_test
