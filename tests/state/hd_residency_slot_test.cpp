// A savestate slot with an open hash-named texture pack: its "hdres" companion file takes back the
// upload tracking on load, so the replacement shows at once; one saved with another pack is
// refused with its message; a folder-format session leaves no companion file.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/textures/hd_texture_pack.h"
#include "state/savestates/savestate_slots.h"
#include "state_fixture.h"
#include "support/scratch_dir.h"

namespace hd_residency_slot_test {

namespace {

using namespace statetest;
namespace fs = std::filesystem;

constexpr int kLimits[4] = {0, 0, 63, 15};

class HdResidencySlot : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        savestate_slots_reset_for_test();
        savestate_configure(dir_.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
        gpu_hd_textures_bind_vram(vram_.data());
    }
    void TearDown() override {
        gpu_hd_textures_shutdown();
        gpu_hd_textures_bind_vram(nullptr);
        savestate_slots_reset_for_test();
    }
    // A pack replacing the 16 x 16-word upload of `fill`, whatever its palette.
    fs::path make_pack(const std::string& name, uint16_t fill) {
        const fs::path root = dir_.path() / name;
        fs::create_directories(root);
        std::vector<uint16_t> words(256, fill);
        char file[32];
        std::snprintf(file, sizeof file, "%08x-index.png", hd_texture_crc32_words_le(words.data(), words.size()));
        const std::vector<uint8_t> rgba(8 * 8 * 4, 0xFF);
        EXPECT_NE(stbi_write_png((root / file).c_str(), 8, 8, 4, rgba.data(), 32), 0);
        return root;
    }
    void open(const fs::path& root) {
        char error[256];
        ASSERT_EQ(gpu_hd_textures_configure(root.c_str(), 1, 0, error, sizeof error), 1) << error;
    }
    void upload(uint16_t fill) {
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) vram_[size_t(r) * 1024 + 64 + c] = fill;
        gpu_hd_textures_track_upload(64, 0, 16, 16, nullptr);
    }
    bool replaced() {
        GpuHdTextureImage image{};
        for (int i = 0; i < 2000; ++i) {
            if (gpu_hd_textures_acquire_gl_draw(0x0001, 0, 480, kLimits, 0, 0, &image) == 1) {
                gpu_hd_textures_release_image(&image);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::string companion(int slot) {
        char path[SAVESTATE_PATH_BYTES];
        EXPECT_EQ(slot_file_path(slot, 0, "hdres", path, sizeof path), 1);
        fs::create_directories(fs::path(path).parent_path());
        return path;
    }

    testsupport::ScratchDir dir_{"hd_residency_slot"};
    std::vector<uint16_t> vram_ = std::vector<uint16_t>(524288, 0);
};

TEST_F(HdResidencySlot, ALoadedSlotShowsTheReplacementAtOnce) {
    open(make_pack("pack", 0x1111));
    upload(0x1111);
    ASSERT_TRUE(replaced());
    const std::string path = companion(3);
    ASSERT_EQ(savestate_write_hd_residency(3), 1);
    EXPECT_TRUE(fs::is_regular_file(path));
    gpu_hd_textures_reset_tracking();  // as after loading VRAM wholesale
    GpuHdTextureImage image{};
    EXPECT_EQ(gpu_hd_textures_acquire_gl_draw(0x0001, 0, 480, kLimits, 0, 0, &image), 0);
    ASSERT_EQ(savestate_read_hd_residency(3), 1);
    EXPECT_TRUE(replaced());
}

TEST_F(HdResidencySlot, AnotherPacksSlotIsRefusedWithItsMessage) {
    open(make_pack("pack", 0x1111));
    upload(0x1111);
    companion(4);
    ASSERT_EQ(savestate_write_hd_residency(4), 1);
    open(make_pack("other", 0x2222));
    testing::internal::CaptureStderr();
    EXPECT_EQ(savestate_read_hd_residency(4), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "savestate: slot 4 HD texture residency not restored (different pack or VRAM); replacements resume "
              "on new uploads\n");
}

TEST_F(HdResidencySlot, AFolderFormatSessionLeavesNoCompanionFile) {
    const std::string path = companion(5);
    std::ofstream(path) << "stale";
    const fs::path folder = dir_.path() / "folder-pack";
    fs::create_directories(folder);
    open(folder);
    EXPECT_EQ(savestate_write_hd_residency(5), 1);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace

}  // namespace hd_residency_slot_test
