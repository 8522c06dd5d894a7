// Projective draw of textured polygons: recorded vertex projections reach the OpenGL renderer
// inside a mod's projective render pass; a vertex without one leaves the polygon to the ordinary path.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/backend.h"
#include "gpu/enhancements.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/opengl/textured/gl_textured_projected.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/render_pass.h"
#include "gpu/widescreen/ws_services.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"
#include "runtime/clock/clock.h"

namespace gl_projective_draw_test {

namespace {

std::map<std::string, uint32_t> counters;
void count(const char* name, uint32_t amount) { counters[name] += amount; }

constexpr uint32_t kPacket = 0x00001000;
// A flat textured triangle: command, then position and texcoord words per vertex (page 0x0102 on
// the second texcoord word, CLUT (0, 0) on the first).
constexpr uint32_t kTriangle[7] = {0x25808080, pgxptest::word(150, 50), 0x00000000, pgxptest::word(170, 50),
                                   0x01020000, pgxptest::word(150, 70), 0x00000000};

class GlProjectiveDraw : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        pgxptest::reset();
        counters.clear();
        GpuHostHooks hooks = {};
        hooks.mod_counter_add = count;
        gpu_set_host_hooks(&hooks);
        previous_backend_ = gr_backend();
        gr_set_backend(GR_BACKEND_OPENGL);
        gl_wide_reset();
        table_->wide_configure(428, 24);
        table_->wide_clear(0, 0, 512, 0x0000);
        table_->wide_set_target(0);
        psx_mod_set_render_projective(1);
        ASSERT_EQ(gpu_render_projective_begin(), 1);
        g_psx_render_pass_active = 1;
        for (int i = 0; i < 7; i++) g_gpu.gp0_cmd_buf[i] = kTriangle[i];
        g_gpu.gp0_words_collected = 7;
        g_gpu.gp0_cmd_source_addr = kPacket;
        g_gpu.draw_offset_x = 0;
        g_gpu.draw_offset_y = 0;
    }
    void TearDown() override {
        if (ready_) {
            g_psx_render_pass_active = 0;
            gpu_render_projective_end();
            psx_mod_set_render_projective(0);
            g_gpu.gp0_cmd_source_addr = 0xFFFFFFFFu;
            g_gpu.gp0_words_collected = 0;
            gl_wide_reset();
            gr_set_backend(previous_backend_);
            gpu_set_host_hooks(nullptr);
            pgxptest::reset();
        }
        GlTexturedTest<1>::TearDown();
    }
    // Records the projection of vertex i's position word (screen x, y at depth w).
    static void record(int i, float x, float y, float w) {
        const uint32_t value = kTriangle[1 + 2 * i];
        pgxp_test_seed_gte_sxy(2, value, int32_t(x * 65536), int32_t(y * 65536), 100, 1);
        pgxp_gte_set_projection(x * w, y * w, w, w);
        psx_pgxp_cop2(nullptr, pgxptest::i_type(0x3A, 0, 14, 0), value, kPacket + 4 * uint32_t(1 + 2 * i));
    }
    int previous_backend_ = 0;
};

TEST_F(GlProjectiveDraw, RecordedProjectionsAreDrawnAndTheirPageApplied) {
    ASSERT_EQ(gl_renderer_projective_supported(), 1);
    for (int i = 0; i < 3; i++) record(i, 150.0f + 20.0f * float(i == 1), 50.0f + 20.0f * float(i == 2), 2.0f);
    g_gpu.texpage_x = 0;
    EXPECT_EQ(native_wide_projective_draw(), 1);
    EXPECT_EQ(counters["vr.projective.packet"], 1u);
    EXPECT_EQ(counters["vr.projective.draw"], 1u);
    EXPECT_EQ(g_gpu.texpage_x, 2u) << "the page word of the second texcoord word updates the draw mode";
}

TEST_F(GlProjectiveDraw, AVertexWithoutAProjectionIsLeftToTheOrdinaryPath) {
    record(0, 150.0f, 50.0f, 2.0f);
    record(2, 150.0f, 70.0f, 2.0f);
    EXPECT_EQ(native_wide_projective_draw(), 0);
    EXPECT_EQ(counters["vr.projective.miss1"], 1u);
    EXPECT_EQ(counters["vr.projective.draw"], 0u);
}

TEST_F(GlProjectiveDraw, NothingOutsideARenderPassOrWithoutAPacket) {
    for (int i = 0; i < 3; i++) record(i, 150.0f, 50.0f, 2.0f);
    g_gpu.gp0_cmd_source_addr = 0xFFFFFFFFu;
    EXPECT_EQ(native_wide_projective_draw(), 0);
    g_gpu.gp0_cmd_source_addr = kPacket;
    g_psx_render_pass_active = 0;
    EXPECT_EQ(native_wide_projective_draw(), 0) << "native wide is off, so the quiet path is not taken either";
    EXPECT_TRUE(counters.empty());
}

}  // namespace

}  // namespace gl_projective_draw_test
