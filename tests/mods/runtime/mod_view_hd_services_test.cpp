// Display size and replacement-texture switches offered to plugins.
#include <gtest/gtest.h>

#include <string>

#include "gpu/gpu_registers.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "mods/runtime/video/mod_hd_textures.h"
#include "mods/runtime/mod_view_services.h"
#include "support/scratch_dir.h"

namespace mod_view_hd_services_test {

namespace {

TEST(ModViewServices, DisplaySizeIsTheVisiblePicture) {
    struct Case {
        uint32_t mode, x1, x2, y1, y2;
        uint32_t width, height;
    } cases[] = {
        {1, 0x260, 0xC60, 16, 256, 320, 240},
        {3, 0x260, 0xC60, 16, 256, 640, 240},
        {1 | 8, 0x260, 0xC60, 20, 308, 320, 288},
        {0, 0x260, 0x262, 16, 116, 4, 100},
    };
    for (const Case& c : cases) {
        gpu_reset_state(1);
        gpu_write_gp1(0x08000000 | c.mode);
        gpu_write_gp1(0x06000000 | c.x2 << 12 | c.x1);
        gpu_write_gp1(0x07000000 | c.y2 << 10 | c.y1);
        EXPECT_EQ(psx_mod_display_width(), c.width) << "mode " << c.mode;
        EXPECT_EQ(psx_mod_display_height(), c.height) << "mode " << c.mode;
    }
}

struct ModHdTextures : ::testing::Test {
    testsupport::ScratchDir scratch{"mod_hd_textures"};
    void SetUp() override { gpu_hd_textures_shutdown(); }
    void TearDown() override { gpu_hd_textures_shutdown(); }
    void open_pack(int replacements, int dump) {
        char error[512];
        ASSERT_EQ(gpu_hd_textures_configure((scratch.path() / "pack").c_str(), replacements, dump, error, sizeof error),
                  1)
            << error;
    }
};

TEST_F(ModHdTextures, DumpingNeedsAnOpenPack) {
    EXPECT_EQ(psx_mod_set_hd_texture_dump(1), 0) << "no pack configured";
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 0);
    open_pack(1, 0);
    EXPECT_EQ(psx_mod_set_hd_texture_dump(1), 1);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
    EXPECT_EQ(psx_mod_set_hd_texture_dump(0), 1);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 0);
    gpu_hd_textures_shutdown();
    EXPECT_EQ(psx_mod_set_hd_texture_dump(1), 0) << "the session ended";
}

TEST_F(ModHdTextures, ReloadKeepsTheSwitchesOrSaysWhyNot) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_reload_hd_texture_pack(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "psxzorv: HD textures: No texture-pack session is active.\n");

    open_pack(0, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_reload_hd_texture_pack(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    EXPECT_EQ(std::string(diag.root), (scratch.path() / "pack").string());
    EXPECT_EQ(diag.replacements, 0);
    EXPECT_EQ(diag.dump, 1);
}

}  // namespace

}  // namespace mod_view_hd_services_test
