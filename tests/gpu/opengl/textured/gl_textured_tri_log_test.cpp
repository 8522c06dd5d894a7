// The precise-geometry triangle log: silent without its ".on" file, one line per triangle with it,
// closed again when the switch file goes.
#include <gtest/gtest.h>

#include <filesystem>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/textured/gl_textured_tri_log.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace gl_textured_tri_log_test {

namespace {

class GlTexturedTriLog : public ::testing::Test {
protected:
    void SetUp() override {
        pgxp_tri_log_reset();
        saved_ = g_glb;
        g_glb.area_x1 = 0, g_glb.area_y1 = 0, g_glb.area_x2 = 1023, g_glb.area_y2 = 511;
        g_glb.depth_on = 1;
        g_glb.depth_z[0] = 100.0f, g_glb.depth_z[1] = 200.0f, g_glb.depth_z[2] = 300.5f;
    }
    void TearDown() override {
        g_glb = saved_;
        pgxp_tri_log_reset();
    }
    GlDrawState saved_;
};

const float kVertices[3 * 4] = {1.0f, 2.0f, 0, 0, 3.5f, 4.25f, 0, 0, 5.0f, 6.0f, 0, 0};

TEST_F(GlTexturedTriLog, WritesNothingWithoutTheSwitchFile) {
    testsupport::ScratchDir dir("trilog");
    const std::string log = dir.file("tri.log");
    testsupport::ScopedEnv env("PSX_PGXP_TRI_LOG", log.c_str());
    pgxp_tri_log_tri('T', 1, -1, kVertices, 4);
    pgxp_tri_log_reset();
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(GlTexturedTriLog, LogsWhileTheSwitchFileExists) {
    testsupport::ScratchDir dir("trilog");
    const std::string log = dir.file("tri.log");
    testsupport::ScopedEnv env("PSX_PGXP_TRI_LOG", log.c_str());
    ASSERT_TRUE(testsupport::write_text(log + ".on", ""));
    pgxp_tri_log_tri('T', 1, -1, kVertices, 4);
    std::filesystem::remove(log + ".on");
    pgxp_tri_log_tri('T', 0, 2, kVertices, 4);  // switched off again: closes, writes nothing
    EXPECT_EQ(testsupport::read_text(log),
              "T 1 -1 1 1.000 2.000 100.0 3.500 4.250 200.0 5.000 6.000 300.5 area 0 0 1023 511\n");
}

TEST_F(GlTexturedTriLog, UnarmedDepthLogsZeros) {
    testsupport::ScratchDir dir("trilog");
    const std::string log = dir.file("tri.log");
    testsupport::ScopedEnv env("PSX_PGXP_TRI_LOG", log.c_str());
    ASSERT_TRUE(testsupport::write_text(log + ".on", ""));
    g_glb.depth_on = 0;
    pgxp_tri_log_tri('T', 0, 3, kVertices, 4);
    pgxp_tri_log_reset();
    EXPECT_EQ(testsupport::read_text(log),
              "T 0 3 0 1.000 2.000 0.0 3.500 4.250 0.0 5.000 6.000 0.0 area 0 0 1023 511\n");
}

}  // namespace

}  // namespace gl_textured_tri_log_test
