// Depth reprojection's programs: when they do not build, the method goes back to primitive replay at
// the next guest frame boundary, not while a generated frame is being built, and the build is not
// tried again in between.
#include <gtest/gtest.h>

#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/gl_functions.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "tests/gpu/opengl/gl_session.h"

namespace rp_programs_test {

namespace {

int g_compiles = 0;

// Every shader stage reports a failed compile.
void APIENTRY failed_compile(GLuint, GLenum pname, GLint* params) {
    if (pname == GL_COMPILE_STATUS) ++g_compiles;
    *params = 0;
}

class RpPrograms : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gl_renderer_set_frame_generation(1);
        gl_renderer_set_frame_generation_method(1);
        rp_free();
        saved_ = glf.GetShaderiv;
        g_compiles = 0;
    }
    void TearDown() override {
        glf.GetShaderiv = saved_;
        rp_free();
        gl_renderer_render_thread_frame_boundary();  // a fallback left pending is taken
        gl_renderer_set_frame_generation_method(0);
        gl_renderer_set_frame_generation(0);
        stop_renderer();
    }
    PFNGLGETSHADERIVPROC saved_ = nullptr;
};

TEST_F(RpPrograms, AFailedBuildFallsBackToReplayAtTheNextFrameBoundary) {
    // A capture of the buffer at the origin: a fill there, then its present.
    fg_capture_present(0, 0, 320, 240, 0, 0, 1);
    const int32_t fill[] = {0, 0, 4, 4, 0};
    fg_capture_record(kOpFillRect, 0, fill, sizeof fill);
    fg_capture_present(0, 0, 320, 240, 0, 0, 1);
    ASSERT_GE(fg_capture_newest(), 0);
    glf.GetShaderiv = failed_compile;
    EXPECT_EQ(rp_resources(), 0);
    EXPECT_GT(g_compiles, 0);
    EXPECT_EQ(gl_renderer_frame_generation_method(), 1) << "not switched inside the generated frame";
    EXPECT_GE(fg_capture_newest(), 0) << "the capture history stays while a frame may be pending";
    const int compiles = g_compiles;
    EXPECT_EQ(rp_resources(), 0);
    EXPECT_EQ(g_compiles, compiles) << "no second build before the switch";
    glf.GetShaderiv = saved_;
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(gl_renderer_frame_generation_method(), 0);
    EXPECT_EQ(fg_capture_newest(), -1) << "the switch resets the history";
    gl_renderer_set_frame_generation_method(1);
    EXPECT_EQ(rp_resources(), 1) << "set again, the method builds its programs";
}

}  // namespace

}  // namespace rp_programs_test
