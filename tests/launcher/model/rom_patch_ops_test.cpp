// The ROM patch choice: set, toggle and clear, only where the game offers patches, and the image that
// is booted while a prepared patch exists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "launcher/setup/content_hashes.h"
#include "launcher/model/image_report.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/rom_patch_ops.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace rom_patch_ops_test {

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

namespace {

std::string sha1_text(const std::string& data) {
    uint8_t digest[20];
    zorvui_sha1_compute(data.data(), data.size(), digest);
    char hex[41];
    zorvui_sha1_hex(digest, hex);
    return hex;
}

// An IPS patch that writes `bytes` at `offset`.
std::string ips_patch(uint32_t offset, const std::string& bytes) {
    std::string patch = "PATCH";
    patch += static_cast<char>(offset >> 16);
    patch += static_cast<char>(offset >> 8);
    patch += static_cast<char>(offset);
    patch += static_cast<char>(bytes.size() >> 8);
    patch += static_cast<char>(bytes.size());
    return patch + bytes + "EOF";
}

class PrepareRomPatch : public ::testing::Test {
public:
    testsupport::ScratchDir dir{"prepare_patch"};
    std::string rom = dir.file("game.sfc");
    std::string patch = dir.file("fix.ips");
    std::string cache_dir = dir.file("cache");
    const std::string source = "original cartridge";
    const std::string patched = "patched! cartridge";
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        ASSERT_TRUE(testsupport::write_text(rom, source));
        ASSERT_TRUE(testsupport::write_text(patch, ips_patch(0, "patched!")));
        std::filesystem::create_directories(cache_dir);
        sha1_ = sha1_text(source);
        sha1_list_[0] = sha1_.c_str();
        game.system_name = "SUPER NINTENDO";
        game.title = "Game";
        game.rom_patch_offered = 1;
        game.rom_sha1 = sha1_list_;
        game.rom_sha1_count = 1;
        game.patch_cache_dir = cache_dir.c_str();
        game.disc_selection_locked = 1;  // the hint is the image; no cache files are read
    }
    int prepare() {
        launcher_model_init(m.get(), nullptr, &game, rom.c_str());
        launcher_model_set_rom_patch(m.get(), patch.c_str());
        return launcher_model_prepare_rom_patch(m.get());
    }

private:
    std::string sha1_;
    const char* sha1_list_[1] = {};
};

TEST_F(PrepareRomPatch, VerifiedImageIsPatchedIntoTheCacheAndBooted) {
    ASSERT_EQ(prepare(), 1);
    const std::string cached = cache_dir + "/" + sha1_text(source) + "-" +
                               sha1_text(ips_patch(0, "patched!")) + ".sfc";
    EXPECT_STREQ(m->prepared_image_path, cached.c_str());
    EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), cached.c_str());
    EXPECT_EQ(testsupport::read_text(cached), patched);
    EXPECT_FALSE(std::filesystem::exists(cached + ".tmp"));
    EXPECT_STREQ(m->settings.patched_source_path, rom.c_str());
    EXPECT_EQ(m->settings.patched_sha1, sha1_text(patched));
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", zorvui_crc32_compute(patched.data(), patched.size()));
    EXPECT_STREQ(m->settings.patched_crc32, crc);
    EXPECT_STREQ(m->patch_status, "Patch prepared and checksum-verified.");

    launcher_model_toggle_rom_patch(m.get());  // off: the plain image boots
    EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 1);
    EXPECT_STREQ(m->prepared_image_path, "");
    EXPECT_STREQ(m->settings.patched_sha1, "");
    EXPECT_STREQ(m->settings.patched_source_path, rom.c_str());
}

TEST_F(PrepareRomPatch, RefusalsKeepThePlainImage) {
    const std::string right = sha1_text(patched);
    const std::string long_dir = cache_dir + "/" + std::string(480, 'd');
    struct Case {
        const char* name;
        void (*change)(PrepareRomPatch*, const std::string&, const std::string&);
        const char* status;
    };
    const Case cases[] = {
        {"unverified image", [](PrepareRomPatch* t, const std::string&, const std::string&) { t->game.rom_sha1_count = 0; },
         "The source ROM must verify before applying a patch."},
        {"no cache folder", [](PrepareRomPatch* t, const std::string&, const std::string&) { t->game.patch_cache_dir = ""; },
         "Patch file or cache directory is unavailable."},
        {"patch missing",
         [](PrepareRomPatch* t, const std::string&, const std::string&) { std::filesystem::remove(t->patch); },
         "Could not read the source ROM or patch file."},
        {"broken patch",
         [](PrepareRomPatch* t, const std::string&, const std::string&) {
             ASSERT_TRUE(testsupport::write_text(t->patch, "PATCHXY"));
         },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"another patch release",
         [](PrepareRomPatch* t, const std::string&, const std::string&) { t->game.patched_sha1 = "0123"; },
         "This executable was built for a different patch release."},
        {"cache path too long",
         [](PrepareRomPatch* t, const std::string&, const std::string& dir) { t->game.patch_cache_dir = dir.c_str(); },
         "The patched-ROM cache path is too long."},
        {"cache folder missing",
         [](PrepareRomPatch* t, const std::string&, const std::string&) { std::filesystem::remove_all(t->cache_dir); },
         "Could not write the patched-ROM cache."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        game.patched_sha1 = right.c_str();  // the expected release passes
        c.change(this, right, long_dir);
        EXPECT_EQ(prepare(), 0);
        EXPECT_STREQ(m->patch_status, c.status);
        EXPECT_STREQ(m->prepared_image_path, "");
        EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), rom.c_str());
    }
}

TEST_F(PrepareRomPatch, NotOfferedLeavesTheImageAlone) {
    game.rom_patch_offered = 0;
    EXPECT_EQ(prepare(), 1);
    EXPECT_STREQ(m->prepared_image_path, "");
    EXPECT_STREQ(m->settings.patched_source_path, rom.c_str());
}

}  // namespace

}  // namespace rom_patch_ops_test
