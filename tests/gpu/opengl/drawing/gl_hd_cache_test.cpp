// The replacement-texture GL cache: its budget, textures made once per (key, generation), the images
// it refuses, least-recently-used eviction within the budget, and clearing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/drawing/gl_hd_cache.h"

namespace gl_hd_cache_test {

namespace {

constexpr uint64_t kMiB = 1ull << 20;

TEST(GlHdCacheBudget, ComesFromTheVariableWithinItsBounds) {
    const struct {
        const char* value;
        uint64_t mib;
    } cases[] = {{nullptr, 2048}, {"", 2048}, {"10", 64}, {"64", 64}, {"65", 65}, {"300", 300},
                 {"16384", 16384}, {"100000", 16384}};
    for (const auto& c : cases) {
        hd_gl_cache_budget_configure(c.value);
        EXPECT_EQ(hd_gl_cache_budget(), c.mib * kMiB) << (c.value ? c.value : "unset");
    }
    hd_gl_cache_budget_configure(nullptr);
}

class GlHdCache : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        hd_gl_cache_budget_configure(nullptr);
        gl_renderer_clear_hd_texture_cache();
    }
    void TearDown() override {
        if (!IsSkipped()) gl_renderer_clear_hd_texture_cache();
        hd_gl_cache_budget_configure(nullptr);
        GlTexturedTest<1>::TearDown();
    }

    // An image of w x h pixels over `pixels` (RGBA8, tight rows) with a 16 x 16 native extent.
    static GpuHdTextureImage image(uint64_t key, uint64_t generation, int w, int h, const void* pixels) {
        GpuHdTextureImage i{};
        i.pixels = static_cast<const uint8_t*>(pixels);
        i.width = w;
        i.height = h;
        i.stride = w * 4;
        i.key = key;
        i.generation = generation;
        i.extent_w = i.extent_h = 16;
        i.kind = 1;
        return i;
    }

    static bool cached(uint64_t key, uint64_t generation) {
        return gl_renderer_hd_texture_cached(key, generation, nullptr, nullptr) == 1;
    }

    // The RGBA bytes of level 0 of a texture, read through a framebuffer of its own.
    static std::vector<uint8_t> texels(GLuint texture, int w, int h) {
        GLuint fbo = 0;
        std::vector<uint8_t> out(size_t(w) * h * 4, 0xEE);
        if (!make_fbo(&fbo, texture, 0)) return out;
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
        glf.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        glf.DeleteFramebuffers(1, &fbo);
        return out;
    }
};

TEST_F(GlHdCache, AnImageIsMadeOnceAndFoundAgainByItsPair) {
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 6,
                                         1, 2, 3, 4,     5, 6, 7, 8,     9, 10, 11, 12,  13, 14, 15, 16};
    const GLuint texture = hd_gl_cache_texture(image(0x1234, 7, 4, 2, pixels.data()));
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(texels(texture, 4, 2), pixels);
    int w = 0, h = 0;
    ASSERT_EQ(gl_renderer_hd_texture_cached(0x1234, 7, &w, &h), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);

    EXPECT_EQ(hd_gl_cache_texture(image(0x1234, 7, 4, 2, nullptr)), texture) << "a hit needs no pixels";
    const GLuint newer = hd_gl_cache_texture(image(0x1234, 8, 4, 2, pixels.data()));
    EXPECT_NE(newer, 0u);
    EXPECT_NE(newer, texture) << "another generation is another texture";
    EXPECT_FALSE(cached(0x1234, 9));
    EXPECT_FALSE(cached(0x1235, 7));
    EXPECT_EQ(glf.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlHdCache, ImagesItCannotHoldAreRefused) {
    const std::vector<uint8_t> pixels(16 * 16 * 4, 0x80);
    const int saved_limit = g_gl_scale.gpu_dim_limit;
    g_gl_scale.gpu_dim_limit = 8;
    hd_gl_cache_budget_configure("64");
    struct Case {
        const char* name;
        GpuHdTextureImage image;
    };
    std::vector<Case> cases = {
        {"no pixels", image(1, 1, 4, 4, nullptr)},
        {"no width", image(2, 1, 0, 4, pixels.data())},
        {"wider than the GPU allows", image(3, 1, 9, 1, pixels.data())},
        {"taller than the GPU allows", image(4, 1, 1, 9, pixels.data())},
    };
    cases.push_back({"padded rows", image(5, 1, 4, 4, pixels.data())});
    cases.back().image.stride = 20;
    cases.push_back({"no native extent", image(6, 1, 4, 4, pixels.data())});
    cases.back().image.extent_w = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(hd_gl_cache_texture(c.image), 0u) << c.name;
        EXPECT_FALSE(cached(c.image.key, 1)) << c.name;
    }
    g_gl_scale.gpu_dim_limit = 16384;
    // Above the budget: refused before its pixels are read.
    EXPECT_EQ(hd_gl_cache_texture(image(7, 1, 4096, 4097, pixels.data())), 0u);
    EXPECT_FALSE(cached(7, 1));
    g_gl_scale.gpu_dim_limit = saved_limit;
}

TEST_F(GlHdCache, TheLeastRecentlyUsedGoesFirstWhenTheBudgetIsFull) {
    if (g_gl_scale.gpu_dim_limit < 4096) GTEST_SKIP() << "GPU limit below 4096";
    hd_gl_cache_budget_configure("64");
    const std::vector<uint8_t> quarter(size_t(2048) * 2048 * 4, 0x40);  // 16 MiB
    for (uint64_t key = 1; key <= 4; ++key) ASSERT_NE(hd_gl_cache_texture(image(key, 1, 2048, 2048, quarter.data())), 0u);
    for (uint64_t key = 1; key <= 4; ++key) EXPECT_TRUE(cached(key, 1)) << "the budget holds four: " << key;
    ASSERT_NE(hd_gl_cache_texture(image(1, 1, 2048, 2048, nullptr)), 0u);  // 1 used again: 2 is the oldest
    ASSERT_NE(hd_gl_cache_texture(image(5, 1, 2048, 2048, quarter.data())), 0u);
    EXPECT_TRUE(cached(1, 1));
    EXPECT_FALSE(cached(2, 1));
    EXPECT_TRUE(cached(3, 1));
    EXPECT_TRUE(cached(4, 1));
    EXPECT_TRUE(cached(5, 1));

    // An image of the whole budget pushes every other one out.
    const std::vector<uint8_t> whole(size_t(4096) * 4096 * 4, 0x20);
    ASSERT_NE(hd_gl_cache_texture(image(6, 1, 4096, 4096, whole.data())), 0u);
    for (uint64_t key = 1; key <= 5; ++key) EXPECT_FALSE(cached(key, 1)) << key;
    EXPECT_TRUE(cached(6, 1));
}

TEST_F(GlHdCache, ClearingForgetsEveryTexture) {
    const std::vector<uint8_t> pixels(8 * 8 * 4, 0x11);
    ASSERT_NE(hd_gl_cache_texture(image(1, 1, 8, 8, pixels.data())), 0u);
    ASSERT_NE(hd_gl_cache_texture(image(2, 1, 8, 8, pixels.data())), 0u);
    gl_renderer_clear_hd_texture_cache();
    EXPECT_FALSE(cached(1, 1));
    EXPECT_FALSE(cached(2, 1));
    EXPECT_NE(hd_gl_cache_texture(image(1, 1, 8, 8, pixels.data())), 0u) << "made again";
}

}  // namespace

}  // namespace gl_hd_cache_test
