// Cartridge-console features: gates on the game record, the stylus's off value, trimmed solar texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "launcher/model/cartridge_features.h"
#include "launcher/setup/content_hashes.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/launcher/model/model_fixture.h"

namespace cartridge_features_test {

namespace {

using launcher_model_fixture::make_model;

TEST(LauncherCartridgeFeatures, NothingChangesWhenNotOffered) {
    const ZorvLauncherCGameInfo game{};
    auto m = make_model(&game);
    launcher_model_toggle_virtual_stylus(m.get());
    launcher_model_toggle_msu1(m.get());
    launcher_model_set_solar_zip(m.get(), "12345");
    launcher_model_toggle_hdpack(m.get());
    EXPECT_EQ(m->settings.virtual_stylus, 0);
    EXPECT_EQ(m->settings.msu1_enabled, 0);
    EXPECT_STREQ(m->settings.solar_zip, "");
    EXPECT_EQ(m->settings.hdpack, 0);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m.get()), 0);
}

TEST(LauncherCartridgeFeatures, StylusIsOffOnlyWhenNegative) {
    ZorvLauncherCGameInfo game{};
    game.virtual_stylus_offered = 1;
    auto m = make_model(&game);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m.get()), 1);  // 0 reads as on
    launcher_model_toggle_virtual_stylus(m.get());
    EXPECT_EQ(m->settings.virtual_stylus, -1);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m.get()), 0);
    launcher_model_toggle_virtual_stylus(m.get());
    EXPECT_EQ(m->settings.virtual_stylus, 1);
}

// The light gun's flags flip in the model; with settings bindings the record keeps 1 / -1, and a
// flag read back from the record starts as it was left.
TEST(LauncherCartridgeFeatures, ZapperTogglesFollowTheBindingsHome) {
    ZorvLauncherCGameInfo game{};
    auto m = make_model(&game);
    launcher_model_toggle_zapper_mouse(m.get());
    EXPECT_FALSE(m->zapper_mouse);  // not offered
    game.zapper_offered = 1;
    game.settings_bindings = 1;
    launcher_model_toggle_zapper_mouse(m.get());
    EXPECT_TRUE(m->zapper_mouse);
    EXPECT_EQ(m->settings.zapper_mouse, 1);
    launcher_model_toggle_zapper_mouse(m.get());
    EXPECT_FALSE(m->zapper_mouse);
    EXPECT_EQ(m->settings.zapper_mouse, -1);
    launcher_model_toggle_zapper_crosshair(m.get());
    EXPECT_TRUE(m->zapper_crosshair);
    EXPECT_EQ(m->settings.zapper_crosshair, 1);

    ZorvLauncherCSettings settings = m->settings;
    settings.zapper_mouse = 1;
    launcher_model_init(m.get(), &settings, &game, nullptr);
    EXPECT_TRUE(m->zapper_mouse);
    EXPECT_TRUE(m->zapper_crosshair);
    game.settings_bindings = 0;  // the binding stores keep the choice: the record is left alone
    launcher_model_toggle_zapper_crosshair(m.get());
    EXPECT_FALSE(m->zapper_crosshair);
    EXPECT_EQ(m->settings.zapper_crosshair, 1);
    launcher_model_toggle_zapper_mouse(nullptr);
}

TEST(LauncherCartridgeFeatures, SolarSettingsAreTrimmedAndClamped) {
    ZorvLauncherCGameInfo game{};
    game.solar_offered = 1;
    auto m = make_model(&game);
    struct Case {
        const char* input;
        const char* zip;
    };
    const Case cases[] = {{" \t90210 \t", "90210"}, {"   ", ""}, {nullptr, ""}, {" 1234567890123456789 ", "123456789012345"}};
    for (const Case& c : cases) {
        launcher_model_set_solar_zip(m.get(), c.input);
        EXPECT_STREQ(m->settings.solar_zip, c.zip) << (c.input ? c.input : "null");
    }
    launcher_model_set_solar_country(m.get(), "\t US ");
    EXPECT_STREQ(m->settings.solar_country, "US");
    launcher_model_set_solar_source(m.get(), 7);
    EXPECT_EQ(m->settings.solar_source, 1);
    launcher_model_set_solar_manual_step(m.get(), 9);
    EXPECT_EQ(m->settings.solar_manual_step, 8);
    launcher_model_set_solar_full_sun(m.get(), 100);
    EXPECT_EQ(m->settings.solar_full_sun, 300);
}

TEST(LauncherCartridgeFeatures, BatterySaveSizeAndPath) {
    char folder[] = "/tmp/launcher_save_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string save = std::string(folder) + "/game.srm";
    FILE* file = std::fopen(save.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite("0123456789", 1, 10, file);
    std::fclose(file);
    EXPECT_EQ(launcher_native_save_size(save.c_str()), 10);
    EXPECT_EQ(launcher_native_save_size((std::string(folder) + "/missing.srm").c_str()), -1);
    EXPECT_EQ(launcher_native_save_size(folder), -1);  // a folder is not a save
    EXPECT_EQ(launcher_native_save_size(nullptr), -1);
    std::remove(save.c_str());
    rmdir(folder);

    ZorvLauncherCGameInfo game{};
    game.battery_save_path = "fixed.srm";
    auto m = make_model(&game);
    EXPECT_STREQ(launcher_model_native_save_path(m.get()), "fixed.srm");
    game.battery_save_path_for = [](void*, const char*) { return "per-image.srm"; };
    EXPECT_STREQ(launcher_model_native_save_path(m.get()), "per-image.srm");
}

}  // namespace

namespace {

class EnhancedAudioPatch : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"msu1"};
    std::string rom = dir.file("game.sfc");
    std::string patch = dir.file("audio.ips");
    const std::string data = "cartridge with quiet music";
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        ASSERT_TRUE(testsupport::write_text(rom, data));
        // One record: "LOUD" at offset 21.
        ASSERT_TRUE(testsupport::write_text(patch, std::string("PATCH\0\0\x15\0\x04LOUDEOF", 17)));
        game.system_name = "SUPER NINTENDO";
        game.msu1_offered = 1;
        game.msu1_patch_path = patch.c_str();
        game.rom_crc32_known = 1;
        game.rom_crc32 = zorvui_crc32_compute(data.data(), data.size());
        game.disc_selection_locked = 0;
        launcher_model_init(m.get(), nullptr, &game, rom.c_str());
        ASSERT_TRUE(m->msu1_offer);
    }
};

TEST_F(EnhancedAudioPatch, PatchedCopyIsWrittenBesideTheImageAndSelected) {
    launcher_model_apply_msu1_patch(m.get());
    const std::string out = dir.file("game.msu1.sfc");
    EXPECT_EQ(testsupport::read_text(out), "cartridge with quiet LOUDc");
    EXPECT_STREQ(m->image_path, out.c_str());
    EXPECT_FALSE(m->msu1_offer);
    EXPECT_EQ(testsupport::read_text(rom), data);
    launcher_model_set_rom(m.get(), rom.c_str());
    EXPECT_FALSE(m->msu1_offer);  // used once: not offered again
}

TEST_F(EnhancedAudioPatch, FailuresKeepTheImageAndTheOffer) {
    ASSERT_TRUE(testsupport::write_text(patch, "not a patch"));
    launcher_model_apply_msu1_patch(m.get());
    EXPECT_STREQ(m->image_path, rom.c_str());
    EXPECT_TRUE(m->msu1_offer);
    launcher_model_skip_msu1_patch(m.get());
    EXPECT_FALSE(m->msu1_offer);
    launcher_model_apply_msu1_patch(m.get());
    EXPECT_STREQ(m->image_path, rom.c_str());
    launcher_model_set_rom(m.get(), rom.c_str());
    EXPECT_FALSE(m->msu1_offer);
}

}  // namespace

}  // namespace cartridge_features_test
