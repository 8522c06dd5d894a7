// State entries of the OpenGL back end before any context exists: what they store and what the
// software renderer beside them is told.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"

namespace gl_backend_state_test {

namespace {

class GlBackendState : public ::testing::Test {
protected:
    void SetUp() override { GL_BACKEND.init(vram_.data()); }
    void TearDown() override {
        g_glb = GlDrawState{};
        g_gl_scale = GlScaleState{};
        sw_renderer_init(gpu_get_vram_ptr());
    }
    std::vector<uint16_t> vram_ = std::vector<uint16_t>(1024 * 512, 0);
};

TEST_F(GlBackendState, ScaleRequestsAreClampedTo1To32) {
    const struct {
        int in, stored;
    } cases[] = {{0, 1}, {1, 1}, {-5, 1}, {2, 2}, {32, 32}, {40, 32}};
    for (const auto& c : cases) {
        GL_BACKEND.set_scale(c.in);
        EXPECT_EQ(g_gl_scale.requested_scale, c.stored) << c.in;
        EXPECT_EQ(sw_renderer_scale(), 1) << c.in;
    }
}

// A value that is not a filter mode stores 0 while the software renderer is told to filter; the
// direct and the recording tables store alike.
TEST_F(GlBackendState, TextureFilterOutsideTheModesStoresNearest) {
    const struct {
        int in, stored, software;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {7, 0, 1}, {4, 0, 1}, {-1, 0, 1}};
    for (const GpuBackend* table : {&GL_BACKEND, &GL_RT_BACKEND}) {
        for (const auto& c : cases) {
            table->set_texture_filter(c.in);
            EXPECT_EQ(table->texture_filter(), c.stored) << table->name << " " << c.in;
            EXPECT_EQ(sw_texture_filter(), c.software) << table->name << " " << c.in;
        }
    }
}

TEST_F(GlBackendState, SkipFieldIsNormalised) {
    const struct {
        int in, stored;
    } cases[] = {{2, 0}, {3, 1}, {-7, -1}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        GL_BACKEND.set_skip_field(c.in);
        EXPECT_EQ(g_glb.skip_field, c.stored) << c.in;
    }
}

TEST_F(GlBackendState, ArmingNeedsPositiveValuesButStoresThemAnyway) {
    GL_BACKEND.set_perspective_triangle(1, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(g_glb.perspective_on, 0);
    EXPECT_EQ(g_glb.perspective_w[2], 2.0f);
    GL_BACKEND.set_perspective_triangle(1, 1.0f, 0.5f, 2.0f);
    EXPECT_EQ(g_glb.perspective_on, 1);
    GL_BACKEND.set_depth_triangle(1, 3.0f, -1.0f, 4.0f);
    EXPECT_EQ(g_glb.depth_on, 0);
    EXPECT_EQ(g_glb.depth_z[1], -1.0f);
    GL_BACKEND.set_precise_triangle(1, 65536 * 3, 32768, 0, 0, 0, 0);
    EXPECT_EQ(g_glb.precise_on, 1);
    EXPECT_EQ(g_glb.precise_x[0], 3.0f);
    EXPECT_EQ(g_glb.precise_y[0], 0.5f);
}

TEST_F(GlBackendState, DrawAreaIsClampedOnlyOnTheSoftwareSide) {
    GL_BACKEND.set_draw_area(-4, 0, 2000, 600);
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    GL_BACKEND.get_draw_area(&x1, &y1, &x2, &y2);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{0, 0, 1023, 511}));
    EXPECT_EQ((std::vector<int>{g_glb.area_x1, g_glb.area_y1, g_glb.area_x2, g_glb.area_y2}),
              (std::vector<int>{-4, 0, 2000, 600}));
}

TEST_F(GlBackendState, WithoutAContextDrawingGoesToTheSoftwareRendererAlone) {
    GL_BACKEND.fill_rect(0, 0, 8, 8, 0x7FFF);
    GL_BACKEND.draw_flat_triangle(10, 10, 30, 10, 10, 30, 0x001F);
    EXPECT_EQ(vram_[0], 0x7FFF);
    EXPECT_EQ(vram_[12 * 1024 + 12], 0x001F);
    EXPECT_EQ(GL_BACKEND.vram_read(12, 12), 0x001F);
}

}  // namespace

}  // namespace gl_backend_state_test
