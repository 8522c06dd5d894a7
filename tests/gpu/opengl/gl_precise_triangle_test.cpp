// The OpenGL renderer draws the precise vertices that triangle preparation hands it.
#include "tests/gpu/fake_backend.h"
#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/gpu_registers.h"
#include "gpu/gte/gte_precision.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"

namespace gl_precise_triangle_test {

namespace {

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }
int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }

using GlPreciseTriangle = GlTexturedTest<1>;

TEST_F(GlPreciseTriangle, UntexturedBatchGetsTheFractionsOfPreciseVertices) {
    gr_set_backend(GR_BACKEND_OPENGL);
    gpu_reset_state(1);
    pgxptest::reset();
    gte_geometry_correction_set(1);
    const uint32_t packet = 0x80020000;
    pgxptest::store_precise(packet + 4, vtx(10, 10), fx(10.25), fx(10.375));
    pgxptest::store_precise(packet + 12, vtx(10, 40), fx(10.5), fx(40.5));
    gpu_write_gp0(0xE3000000);
    gpu_write_gp0(0xE4000000 | (511u << 10) | 1023);
    gpu_write_gp0(0xE5000000 | (4u << 11) | 2u);  // offset (2, 4)
    const int first = g_flat_batch.count;
    gpu_set_gp0_source(packet);
    for (uint32_t w : {0x200000FFu, vtx(10, 10), vtx(40, 10), vtx(10, 40)}) gpu_write_gp0(w);
    const int drawn = g_flat_batch.count - first;
    const float v0x = g_flat_batch.verts[first * kFlatFloats], v0y = g_flat_batch.verts[first * kFlatFloats + 1];
    const float v2x = g_flat_batch.verts[(first + 2) * kFlatFloats];
    gl_flush_batches(0x7F01);
    gte_geometry_correction_set(0);
    pgxptest::reset();
    fake_backend_install();
    ASSERT_EQ(drawn, 3);
    EXPECT_FLOAT_EQ(v0x, 12.25f);
    EXPECT_FLOAT_EQ(v0y, 14.375f);
    EXPECT_FLOAT_EQ(v2x, 12.5f);
}

}  // namespace

}  // namespace gl_precise_triangle_test
