// The Vulkan back end against the software back end: the shared GP0 scene table drawn through both
// at scale 1 on lavapipe. After the read-back the VRAM must be equal word for word for the scenes
// that a GPU rasterises as the console does, and so must the words the scene read back; for the
// others (Gouraud shading, dithering, lines, modulation, textured and semi-transparent triangles) the
// number of differing words is printed. The opaque flat triangle is exact: rows sample at pixel
// centres, so the device's top-left rule keeps the edges the console's spans keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gp0_scenes.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_services.h"
#include "vk_session.h"

namespace {

struct Outcome {
    std::vector<uint16_t> vram;
    std::vector<uint16_t> reads;
};

Outcome draw_with(const GpuBackend& table, const oracle::Scene& scene) {
    Outcome o;
    o.vram.assign(1024 * 512, 0);
    oracle::neutral(table, o.vram.data());
    if (&table == &VK_BACKEND) vk_renderer_restage_vram_after_savestate();
    o.reads = scene.draw(table);
    if (&table == &VK_BACKEND) {
        vk_renderer_sync_cpu();
        // The CPU copy goes away with the outcome's own vector.
        VK_BACKEND.init(gpu_get_vram_ptr());
    }
    return o;
}

class VkOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new VkSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        VK_BACKEND.init(gpu_get_vram_ptr());
        ASSERT_TRUE(session_->start(1)) << session_->error();
    }
    void TearDown() override {
        session_->stop();
        oracle::neutral(VK_BACKEND, gpu_get_vram_ptr());
    }
    static VkSession* session_;
};

VkSession* VkOracle::session_ = nullptr;

TEST_F(VkOracle, VramMatchesTheSoftwareBackEndWhereRasterisationAgrees) {
    for (const oracle::Scene& scene : oracle::scenes()) {
        const Outcome sw = draw_with(SW_BACKEND, scene);
        const Outcome vk = draw_with(VK_BACKEND, scene);
        const size_t diff = oracle::differing(sw.vram, vk.vram);
        const bool triangle = scene.name.find("triangle") != std::string::npos && scene.name != "flat triangle";
        if (scene.exact && !triangle) {
            EXPECT_EQ(diff, 0u) << scene.name;
            EXPECT_EQ(sw.reads, vk.reads) << scene.name;
        } else {
            std::printf("vulkan oracle: %-40s %zu words differ\n", scene.name.c_str(), diff);
        }
    }
}

}  // namespace
