// GP0 uploads on the Vulkan back end while the frame loop presents: the GP0 front writes an
// upload's pixels into the CPU copy as its words arrive, reading each pixel's mask bit through the
// table first when the mask test is on. A read-back of the device's VRAM in the middle of it must
// not undo the pixels already written, or the upload reaches VRAM with its first rows as they were
// before it; the mask bits it reads must include the primitives drawn before it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/gpu/fake_backend.h"
#include "tests/gpu/gp0_scenes.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_services.h"
#include "vk_session.h"

namespace vk_upload_readback_test {

namespace {

uint32_t xy(int x, int y) { return uint32_t(y) << 16 | uint32_t(x); }

void gp0_words(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) gpu_write_gp0(w);
}

// A 16 x 16 upload of words that differ with `salt`, none with the mask bit.
std::vector<uint32_t> upload(int x, int y, uint32_t salt) {
    std::vector<uint32_t> words = {0xA0000000, xy(x, y), xy(16, 16)};
    for (uint32_t i = 0; i < 128; ++i) words.push_back(((i * 2654435761u + salt) & 0x7FFF7FFF) | 0x00010001);
    return words;
}

struct Case {
    const char* name;
    // Between two parts the CPU copy is brought up to date, as a debugger's read does; the frame
    // loop presents inside the last part.
    std::vector<std::vector<uint32_t>> parts;
    // The present shows a placed picture, for which it reads the device's VRAM back first.
    bool placed = false;
};

// The words of `c` through the table; on Vulkan the frame loop presents after word `split` of the
// last part.
std::vector<uint16_t> run(const Case& c, const GpuBackend& table, int number, size_t split) {
    const bool vulkan = number == GR_BACKEND_VULKAN;
    gpu_test_reset();
    oracle::neutral(table, gpu_get_vram_ptr());
    gr_install_table(&table, number);
    if (vulkan) vk_renderer_restage_vram_after_savestate();
    gp0_words({0xE3000000, 0xE4000000 | 511u << 10 | 1023u});
    for (size_t p = 0; p < c.parts.size(); ++p) {
        if (p > 0 && vulkan) vk_renderer_sync_cpu();
        const std::vector<uint32_t>& words = c.parts[p];
        for (size_t i = 0; i < words.size(); ++i) {
            if (vulkan && p + 1 == c.parts.size() && i == split) {
                if (c.placed) vk_renderer_sync_cpu();
                vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
            }
            gpu_write_gp0(words[i]);
        }
    }
    if (vulkan) vk_renderer_sync_cpu();
    const uint16_t* vram = gpu_get_vram_ptr();
    return std::vector<uint16_t>(vram, vram + 1024 * 512);
}

std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class VkUploadReadback : public VkSessionTest {
protected:
    void SetUp() override {
        VK_BACKEND.init(gpu_get_vram_ptr());
        ASSERT_TRUE(session_->start(1)) << session_->error();
    }
    void TearDown() override {
        stop_renderer();
        gpu_test_reset();
    }
};

TEST_F(VkUploadReadback, UploadsKeepTheirPixelsAndMaskChecksSeeTheDrawingBeforeThem) {
    const std::vector<uint32_t> copy = {0x80000000, xy(0, 0), xy(100, 0), xy(32, 32)};
    const std::vector<uint32_t> copy_out = {0x80000000, xy(300, 0), xy(400, 0), xy(16, 16)};
    // A flat triangle with the mask bit over the last upload's top left half.
    const std::vector<uint32_t> flat = {0xE6000001, 0x20001F00, xy(300, 0), xy(316, 0), xy(300, 16)};
    const std::vector<Case> cases = {
        // An upload still queued when the next one starts: the present takes it to the device.
        {"a queued upload", {join({upload(0, 0, 1), copy, {0xE6000002}, upload(200, 0, 2), upload(300, 0, 3),
                                   copy_out})}},
        // A triangle still batched when the upload starts: its mask bits protect its pixels, and the
        // present records it in the middle of the upload.
        {"a batched triangle", {join({upload(0, 0, 4), copy}), join({flat, {0xE6000002}, upload(300, 0, 5)})}},
        {"a batched triangle, both mask bits", {join({upload(0, 0, 6), copy}),
                                                join({flat, {0xE6000003}, upload(300, 0, 7), copy_out})}},
        // No mask test: the upload reads nothing, and the read-back falls inside it.
        {"a placed picture", {join({upload(0, 0, 8), copy, flat, {0xE6000000}, upload(300, 0, 9), copy_out})},
         true},
    };
    for (const Case& c : cases) {
        const std::vector<uint16_t> want = run(c, SW_BACKEND, GR_BACKEND_SOFTWARE, 0);
        // The present falls before the upload, after its first rows, and before its last word.
        const size_t words = c.parts.back().size();
        for (size_t split : {size_t(0), words - 100, words - 1}) {
            const std::vector<uint16_t> got = run(c, VK_BACKEND, GR_BACKEND_VULKAN, split);
            size_t differing = 0;
            for (size_t i = 0; i < want.size(); ++i) differing += want[i] != got[i];
            EXPECT_EQ(differing, 0u) << c.name << ", present before word " << split;
        }
    }
}

}  // namespace

}  // namespace vk_upload_readback_test
