// Homogeneous clipping of projected triangles: behind the near plane, crossing it, at the sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gl_textured_fixture.h"
#include "gpu/opengl/textured/gl_textured_projected.h"

namespace gl_textured_projected_test {

namespace {

TEST(GlTexturedProjected, InsideTriangleIsKeptAsIs) {
    const double in[3][kProjectedValues] = {
        {10, 10, 1, 0, 0, 1, 1, 1}, {40, 10, 2, 32, 0, 1, 1, 1}, {10, 30, 1, 0, 32, 1, 1, 1}};
    double out[8][kProjectedValues];
    ASSERT_EQ(projected_clip(in, -1, 1025, -1, 513, out), 3);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < kProjectedValues; ++k) EXPECT_EQ(out[i][k], in[i][k]);
}

TEST(GlTexturedProjected, BehindTheNearPlaneNothingIsLeft) {
    const double in[3][kProjectedValues] = {
        {1, 1, 0.5, 0, 0, 1, 1, 1}, {2, 1, 0.9, 0, 0, 1, 1, 1}, {1, 2, -3, 0, 0, 1, 1, 1}};
    double out[8][kProjectedValues];
    EXPECT_LT(projected_clip(in, -1, 1025, -1, 513, out), 3);
}

TEST(GlTexturedProjected, CrossingTheNearPlaneGivesAQuadWithInterpolatedValues) {
    // Vertex 0 behind (w 0), the others at w 2: the edges to vertex 0 are cut at w = 1, halfway.
    const double in[3][kProjectedValues] = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {20, 0, 2, 64, 0, 1, 0, 0}, {0, 20, 2, 0, 64, 0, 1, 0}};
    double out[8][kProjectedValues];
    ASSERT_EQ(projected_clip(in, -1, 1025, -1, 513, out), 4);
    for (int i = 0; i < 4; ++i) EXPECT_GE(out[i][2], 1.0) << i;
    // The edge from vertex 0 to vertex 1 is cut halfway.
    bool found_half_u = false;
    for (int i = 0; i < 4; ++i)
        if (out[i][2] == 1.0 && out[i][3] == 32.0 && out[i][0] == 10.0) found_half_u = true;
    EXPECT_TRUE(found_half_u);
}

TEST(GlTexturedProjected, LeftEdgeCutsAtLTimesW) {
    const double in[3][kProjectedValues] = {
        {-20, 0, 1, 0, 0, 1, 1, 1}, {20, 0, 1, 40, 0, 1, 1, 1}, {20, 20, 1, 40, 20, 1, 1, 1}};
    double out[8][kProjectedValues];
    const int n = projected_clip(in, -1, 1025, -1, 513, out);
    ASSERT_GE(n, 3);
    for (int i = 0; i < n; ++i) EXPECT_GE(out[i][0], -1.0 - 1e-9) << i;
    bool cut = false;
    for (int i = 0; i < n; ++i)
        if (std::abs(out[i][0] + 1.0) < 1e-9 && std::abs(out[i][3] - 19.0) < 1e-9) cut = true;
    EXPECT_TRUE(cut);
}

}  // namespace

namespace {

using GlTexturedProjectedDraw = GlTexturedTest<1>;

TEST_F(GlTexturedProjectedDraw, CrossingTheNearPlaneDrawsTheClippedPartOnly) {
    put(128, 0, 0x001F);
    // Screen (300, 100), (340, 100), (300, 140) at w 2, plus one vertex behind the eye.
    const double inside[3][kProjectedValues] = {
        {600, 200, 2, 0, 0, 1, 1, 1}, {680, 200, 2, 0, 0, 1, 1, 1}, {600, 280, 2, 0, 0, 1, 1, 1}};
    gl_renderer_draw_projected_triangle(&inside[0][0], 0x0102, 0, 0, 1, -1, 1);
    EXPECT_EQ(get(305, 105), 0x001F);

    const double behind[3][kProjectedValues] = {
        {600, 300, 0.5, 0, 0, 1, 1, 1}, {680, 300, 0.5, 0, 0, 1, 1, 1}, {600, 380, 0.5, 0, 0, 1, 1, 1}};
    const uint64_t flushes = tex_batch_flush_count();
    gl_renderer_draw_projected_triangle(&behind[0][0], 0x0102, 0, 0, 1, -1, 1);
    get(0, 0);
    EXPECT_EQ(tex_batch_flush_count(), flushes);
}

TEST_F(GlTexturedProjectedDraw, NotSupportedWithoutAWideTarget) { EXPECT_EQ(gl_renderer_projective_supported(), 0); }

// The recorded command carries the vertex record bit for bit and the six arguments after it, so
// the render thread draws exactly what the caller asked.
TEST(GlTexturedProjectedRecord, PayloadIsTheVertexRecordThenTheSixArguments) {
    ASSERT_EQ(kProjectedPayloadBytes, 216u);
    double vertices[3 * kProjectedValues];
    for (int i = 0; i < 3 * kProjectedValues; ++i) vertices[i] = 0.1 * i - 1.0 / 3.0;
    uint8_t payload[kProjectedPayloadBytes + 8];
    std::memset(payload, 0xAB, sizeof payload);
    projected_payload_write(payload, vertices, 0x0185, 320, 481, 1, -1, 1);
    EXPECT_EQ(std::memcmp(payload, vertices, 192), 0);
    int32_t words[6];
    std::memcpy(words, payload + 192, sizeof words);
    const int32_t want[6] = {0x0185, 320, 481, 1, -1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(words[i], want[i]) << i;
    for (size_t i = kProjectedPayloadBytes; i < sizeof payload; ++i) EXPECT_EQ(payload[i], 0xAB) << "written past the end";
}

}  // namespace

}  // namespace gl_textured_projected_test
