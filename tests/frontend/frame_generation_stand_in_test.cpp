// Frame generation's machinery as this program links it (the renderer's stand-in, not the GPU tests'
// double): generation is refused and no present is taken over.
#include <gtest/gtest.h>

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"

namespace frame_generation_stand_in_test {

namespace {

class FrameGenerationStandIn : public ::testing::Test {
protected:
    void TearDown() override {
        gl_renderer_set_frame_generation(0);
        rth_guest_late_take();
    }
};

TEST_F(FrameGenerationStandIn, GenerationIsRefused) {
    EXPECT_EQ(fg_generation_available(), 0);
    gl_renderer_set_frame_generation(1);
    EXPECT_EQ(gl_renderer_frame_generation(), 0);
}

TEST_F(FrameGenerationStandIn, ThePresentStepLeavesEveryPresentAndTheFlagLowered) {
    const struct {
        int op, behind;
    } cases[] = {{kOpPresentVram, 0}, {kOpPresentVram, 1}, {kOpPresentWide, 0}, {kOpPresentWide, 1}};
    const uint8_t payload[64] = {};
    for (const auto& c : cases) {
        EXPECT_EQ(fg_present_step(c.op, payload, c.behind), 0) << c.op << " " << c.behind;
        EXPECT_EQ(rth_guest_late_take(), 0) << c.op << " " << c.behind;
    }
}

}  // namespace

}  // namespace frame_generation_stand_in_test
