// The frame loop's picture and movie services as the run fills them: the scanline switch reaches
// the renderer, and the movie skip sees the XA stream of a playing movie.
#include <gtest/gtest.h>

#include "devices/cdrom/cdrom_drive.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/game_run/video_services_start.h"
#include "gpu/opengl/gl_settings.h"

namespace video_services_test {

namespace {

struct VideoServices : ::testing::Test {
    FrameLoopServices saved = *frame_services();
    float strength = 0.0f;
    int scanlines = gl_renderer_get_scanlines(&strength);
    void TearDown() override {
        frame_loop_set_services(&saved);
        gl_renderer_set_scanlines(scanlines, strength);
        psx_video_set_scanlines(scanlines, strength);
        g_cdrom.xa_active = 0;
    }
};

TEST_F(VideoServices, TheScanlineSwitchReachesTheRenderer) {
    FrameLoopServices s{};
    video_fill_services(&s);
    frame_loop_set_services(&s);
    gl_renderer_set_scanlines(0, 0.5f);
    psx_video_set_scanlines(1, 0.25f);
    float now = 0.0f;
    EXPECT_EQ(gl_renderer_get_scanlines(&now), 1) << "the hot key's switch must change what the renderer draws";
    EXPECT_FLOAT_EQ(now, 0.25f);
    psx_video_set_scanlines(0, 2.0f);  // out of range: the strength stays
    EXPECT_EQ(gl_renderer_get_scanlines(&now), 0);
    EXPECT_FLOAT_EQ(now, 0.25f);
}

TEST_F(VideoServices, TheMovieSkipSeesTheXaStream) {
    FrameLoopServices s{};
    video_fill_services(&s);
    ASSERT_NE(s.xa_stream_playing, nullptr);
    g_cdrom.xa_active = 1;
    EXPECT_EQ(s.xa_stream_playing(), 1);
    g_cdrom.xa_active = 0;
    EXPECT_EQ(s.xa_stream_playing(), 0);
    ASSERT_NE(s.mdec_decode_count, nullptr);
    ASSERT_NE(s.mdec_recently_active, nullptr);
}

}  // namespace

}  // namespace video_services_test
