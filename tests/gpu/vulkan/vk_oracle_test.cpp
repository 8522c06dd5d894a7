// The Vulkan back end against the software back end: the shared GP0 scene table, and crowds of
// random primitives, drawn through both at scale 1 on lavapipe. After the read-back the VRAM must
// be equal word for word, and so must the words a scene read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gpu/gp0_scenes.h"
#include "tests/gpu/gp0_textured_stream.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_services.h"
#include "vk_session.h"

namespace vk_oracle_test {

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

// The number the GPU core knows the table by.
int backend_number(const GpuBackend& t) { return &t == &SW_BACKEND ? GR_BACKEND_SOFTWARE : GR_BACKEND_VULKAN; }

class VkOracle : public VkSessionTest {
protected:
    void SetUp() override {
        VK_BACKEND.init(gpu_get_vram_ptr());
        ASSERT_TRUE(session_->start(1)) << session_->error();
    }
    void TearDown() override { stop_renderer(); }
};

TEST_F(VkOracle, VramMatchesTheSoftwareBackEndWordForWord) {
    for (const oracle::Scene& scene : oracle::scenes()) {
        const Outcome sw = draw_with(SW_BACKEND, scene);
        const Outcome vk = draw_with(VK_BACKEND, scene);
        EXPECT_EQ(oracle::differing(sw.vram, vk.vram), 0u) << scene.name;
        EXPECT_EQ(sw.reads, vk.reads) << scene.name;
    }
}

// Many primitives of every slope and orientation, clipped by the drawing area and the VRAM edges:
// the exact walk must agree on every pixel, not only on the table's few shapes.
std::vector<oracle::Scene> crowded_scenes() {
    struct Lcg {
        uint32_t s;
        int next(int lo, int hi) {
            s = s * 1664525u + 1013904223u;
            return lo + int((s >> 8) % uint32_t(hi - lo + 1));
        }
    };
    const auto textures = [](const GpuBackend& t) {
        std::vector<uint16_t> px(64 * 64);
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint16_t((i * 2654435761u >> 7) & 0xFFFF) | 1;
        t.vram_transfer_in(512, 0, 64, 64, px.data());
        t.vram_transfer_in(512, 256, 64, 64, px.data());
    };
    std::vector<oracle::Scene> s;
    s.push_back({"crowded gouraud triangles", true, [](const GpuBackend& t) {
                     Lcg r{1};
                     t.set_draw_area(8, 6, 400, 300);
                     for (int i = 0; i < 300; ++i) {
                         if (i == 150) t.set_semi_transparency(1, r.next(0, 3));
                         auto c = [&] { return uint32_t(r.next(0, 0xFFFFFF)); };
                         t.draw_gouraud_triangle(r.next(-60, 460), r.next(-60, 360), c(), r.next(-60, 460),
                                                 r.next(-60, 360), c(), r.next(-60, 460), r.next(-60, 360), c());
                     }
                     return std::vector<uint16_t>{};
                 }});
    s.push_back({"crowded shaded textured triangles", true, [textures](const GpuBackend& t) {
                     Lcg r{7};
                     textures(t);
                     for (int i = 0; i < 200; ++i) {
                         if (i == 100) t.set_mask_bits(1, 1);
                         auto c = [&] { return uint32_t(r.next(0, 0xFFFFFF)); };
                         const uint16_t page = uint16_t(8 | (r.next(0, 2) << 7) | (r.next(0, 1) << 4));
                         t.draw_shaded_textured_triangle(
                             r.next(0, 300), r.next(0, 240), r.next(0, 255), r.next(0, 255), c(), r.next(0, 300),
                             r.next(0, 240), r.next(0, 255), r.next(0, 255), c(), r.next(0, 300), r.next(0, 240),
                             r.next(0, 255), r.next(0, 255), c(), 512, 256, page, r.next(0, 3) == 0);
                     }
                     return std::vector<uint16_t>{};
                 }});
    s.push_back({"crowded lines", true, [](const GpuBackend& t) {
                     Lcg r{3};
                     for (int i = 0; i < 300; ++i) {
                         const uint16_t c0 = uint16_t(r.next(0, 0x7FFF)), c1 = uint16_t(r.next(0, 0x7FFF));
                         if (i % 2)
                             t.draw_line(r.next(-40, 500), r.next(-40, 400), r.next(-40, 500), r.next(-40, 400), c0);
                         else
                             t.draw_shaded_line(r.next(-40, 500), r.next(-40, 400), c0, r.next(-40, 500),
                                                r.next(-40, 400), c1);
                     }
                     return std::vector<uint16_t>{};
                 }});
    // Triangles with a corner far beyond each VRAM edge, whose edges pass exactly through pixel
    // centres: the device must not cut them at its viewport, where the new corners are rounded.
    s.push_back({"triangles reaching past the VRAM edges", true, [textures](const GpuBackend& t) {
                     textures(t);
                     struct Corners {
                         int x0, y0, x1, y1, x2, y2;
                     };
                     const Corners far[] = {{29, 111, -16, 41, 90, 78},      {-16, 111, 29, 41, 90, 78},
                                            {29, 111, -700, 41, 90, 78},     {1000, 41, 1030, 111, 1300, 78},
                                            {980, 300, 1025, 230, 1500, 10}, {200, 505, 245, 575, 100, 900},
                                            {200, 5, 245, -65, 100, -400},   {300, 200, -600, 100, 310, 480}};
                     for (const Corners& c : far) {
                         t.draw_flat_triangle(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, 0x1F);
                         t.draw_textured_triangle(c.x0 + 3, c.y0, 0, 0, c.x1 + 3, c.y1, 60, 0, c.x2 + 3, c.y2, 0, 60,
                                                  512, 256, 8 | (2 << 7));
                     }
                     return std::vector<uint16_t>{};
                 }});
    // Semi-transparent primitives over each other: B + F / 4 must add the console's truncated
    // quarter, or the 8-bit remainder it leaves carries into the blends after it.
    s.push_back({"semi-transparent primitives over each other", true, [textures](const GpuBackend& t) {
                     textures(t);
                     t.fill_rect(0, 0, 256, 256, 0x4B74);
                     const int modes[] = {3, 3, 1, 3, 2, 3, 1, 3, 2, 3};
                     for (int i = 0; i < 10; ++i) {
                         t.set_semi_transparency(1, modes[i]);
                         const int d = i * 9;
                         t.draw_flat_triangle(90 + d, -19, -8 + d, 150, 115 + d, 147,
                                              uint16_t((10 + i) | (8 + 2 * i) << 5 | (4 + 3 * i) << 10));
                         t.draw_textured_triangle(4 + d, 4, 0, 0, 120 + d, 20, 63, 0, 30 + d, 125, 0, 63, 512, 256,
                                                  8 | (2 << 7));
                     }
                     return std::vector<uint16_t>{};
                 }});
    return s;
}

TEST_F(VkOracle, CrowdedScenesMatchTheSoftwareBackEnd) {
    for (const oracle::Scene& scene : crowded_scenes()) {
        const Outcome sw = draw_with(SW_BACKEND, scene);
        const Outcome vk = draw_with(VK_BACKEND, scene);
        EXPECT_EQ(oracle::differing(sw.vram, vk.vram), 0u) << scene.name;
    }
}

// Textured quads and triangles written through the GPU core, each drawn alone: stretched and
// mirrored quads drawn as sprites, and triangles and turned quads whose coordinates fall along an
// axis, take the software back end's texels.
TEST_F(VkOracle, TexturedShapesMatchTheSoftwareBackEnd) {
    for (const oracle::TexturedShape& shape : oracle::textured_shapes()) {
        const oracle::Scene scene{shape.name, true, [&](const GpuBackend& t) {
                                  oracle::textured_words(t, backend_number(t), shape.words);
                                  return std::vector<uint16_t>{};
                              }};
        const Outcome sw = draw_with(SW_BACKEND, scene), vk = draw_with(VK_BACKEND, scene);
        EXPECT_EQ(oracle::differing(sw.vram, vk.vram), 0u) << shape.name;
    }
}

// Seeded random streams of textured triangles and quads written through the GPU core: every pixel
// as the software back end draws it.
TEST_F(VkOracle, RandomTexturedStreamsMatchTheSoftwareBackEnd) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const oracle::Scene scene{"random textured stream", true, [&](const GpuBackend& t) {
                                  oracle::textured_stream(t, backend_number(t), seed, 1000);
                                  return std::vector<uint16_t>{};
                              }};
        const Outcome sw = draw_with(SW_BACKEND, scene), vk = draw_with(VK_BACKEND, scene);
        EXPECT_EQ(oracle::differing(sw.vram, vk.vram), 0u) << "seed " << seed;
    }
}

}  // namespace

}  // namespace vk_oracle_test
