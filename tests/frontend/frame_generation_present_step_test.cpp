// The render thread's frame-generation step at a present record, run on the test's thread with an
// OpenGL context: the generation surfaces are made at the present before anything is planned, so a
// present that planning refuses leaves them ready. Tested here, where the program's own present step
// is linked: the GPU tests link the machinery's double in its place.
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_surfaces.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "tests/gpu/opengl/gl_session.h"

namespace frame_generation_present_step_test {

namespace {

class FgPresentStep : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        fg_pacing_reset();
        gl_renderer_set_frame_generation(1);
    }
    void TearDown() override {
        gl_renderer_set_frame_generation(0);
        fg_pacing_reset();
        stop_renderer();
    }
    // The buffer at (0, y) cleared, as a frame draws it.
    static void draw_into(int32_t y) {
        const int32_t fill[5] = {0, y, 320, 240, 0};
        fg_capture_record(kOpFillRect, 0, fill, sizeof fill);
    }
    // A present record of the buffer at (0, y) as the render thread runs it: captured, then stepped;
    // 1 when the step took it over.
    static int present(int32_t y, int behind) {
        PresentRecordHeader header{};
        const int32_t args[6] = {0, y, 320, 240, 0, 1};
        std::memcpy(header.args, args, sizeof args);
        header.arg_count = 6;
        fg_capture_record(kOpPresentVram, 0, &header, sizeof header);
        return fg_present_step(kOpPresentVram, &header, behind);
    }
};

TEST_F(FgPresentStep, ThePresentOfAUsablePairMakesTheSurfacesEvenWhenNothingIsPlanned) {
    present(0, 1);  // both buffers are shown before the guest draws into them
    present(256, 1);
    draw_into(0);
    present(0, 1);
    EXPECT_EQ(fg_surface()->fbo, 0u) << "one capture is no pair";
    draw_into(256);
    const uint64_t behind = fg_counters().np[1].load();
    EXPECT_EQ(present(256, 1), 0) << "a present that is behind is not planned";
    EXPECT_EQ(fg_counters().np[1].load(), behind + 1) << fg_plan_texts_last().noplan_why;
    EXPECT_NE(fg_surface()->fbo, 0u);
    EXPECT_EQ(fg_surface_wide()->fbo, 0u) << "a 4:3 present needs no wide surface";
}

}  // namespace

}  // namespace frame_generation_present_step_test
