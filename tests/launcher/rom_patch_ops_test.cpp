// The ROM patch choice: set, toggle and clear, only where the game offers patches, and the image that
// is booted while a prepared patch exists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "launcher/image_report.h"
#include "launcher/launcher_model.h"
#include "launcher/rom_patch_ops.h"

namespace {

struct PatchFixture {
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    explicit PatchFixture(bool patches_offered) {
        game.system_name = "SUPER NINTENDO";
        game.rom_patch_offered = patches_offered ? 1 : 0;
        launcher_model_init(m.get(), nullptr, &game, "/r/game.sfc");
    }
};

TEST(RomPatchOps, SetToggleAndClear) {
    PatchFixture f(true);
    LauncherModel* m = f.m.get();
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->patch_status, "Select a patch file first.");

    std::strcpy(m->prepared_image_path, "/cache/old.sfc");
    launcher_model_set_rom_patch(m, "/p/fix.ips");
    EXPECT_STREQ(m->settings.rom_patch_path, "/p/fix.ips");
    EXPECT_EQ(m->settings.rom_patch_enabled, 1);
    EXPECT_STREQ(m->prepared_image_path, "");
    EXPECT_STREQ(m->patch_status, "");
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 1);

    std::strcpy(m->prepared_image_path, "/cache/new.sfc");
    std::strcpy(m->settings.patched_sha1, "abc");
    std::strcpy(m->settings.patched_crc32, "1234abcd");
    std::strcpy(m->settings.patched_source_path, "/r/game.sfc");
    EXPECT_STREQ(launcher_model_effective_rom_path(m), "/cache/new.sfc");
    launcher_model_clear_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->settings.rom_patch_path, "");
    EXPECT_STREQ(m->settings.patched_sha1, "");
    EXPECT_STREQ(m->settings.patched_crc32, "");
    EXPECT_STREQ(m->settings.patched_source_path, "");
    EXPECT_STREQ(launcher_model_effective_rom_path(m), "/r/game.sfc");
}

TEST(RomPatchOps, NothingChangesWhereTheGameOffersNoPatches) {
    PatchFixture f(false);
    LauncherModel* m = f.m.get();
    launcher_model_set_rom_patch(m, "/p/fix.ips");
    launcher_model_toggle_rom_patch(m);
    EXPECT_STREQ(m->settings.rom_patch_path, "");
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->patch_status, "");
}

TEST(RomPatchOps, SelectingAnotherImageDropsThePreparedOne) {
    PatchFixture f(true);
    LauncherModel* m = f.m.get();
    std::strcpy(m->prepared_image_path, "/cache/patched.sfc");
    launcher_model_set_rom(m, "/r/other.sfc");
    EXPECT_STREQ(launcher_model_effective_rom_path(m), "/r/other.sfc");
}

}  // namespace
