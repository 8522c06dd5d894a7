// The frame loop's picture and movie services as the run fills them: the scanline switch reaches
// the renderer, and the movie skip sees the XA stream of a playing movie.
#include <gtest/gtest.h>

#include "devices/cdrom/cdrom_drive.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/game_run/video_services_start.h"
#include "frontend/game_run/game_run.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/startup_state.h"
#include "gpu/opengl/gl_settings.h"
#include "runtime/memory/memory.h"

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

// The movie skip's table write: the current movie's number read from the guest, its end total
// written into the table as the host; the title's settings reach the frame loop.
TEST_F(VideoServices, TheMovieSkipWritesTheEndTotalOfTheCurrentMovie) {
    FrameLoopServices s{};
    video_fill_services(&s);
    ASSERT_NE(s.read_byte, nullptr);
    ASSERT_NE(s.write_half, nullptr);
    psx_host_write_byte(0x80020000u, 3);
    EXPECT_EQ(s.read_byte(0x80020000u), 3);
    s.write_half(0x80030000u + 2 * 3, 0x1234);
    EXPECT_EQ(psx_read_half(0x80030006u), 0x1234u);
    const GameRunValues saved_values = game_run_values();
    GameRunValues& g = game_run_values();
    g.fmv_skip = true;
    g.fmv_skip_total_table = 0x80030000u;
    g.fmv_skip_movie_id = 0x80020000u;
    g.fmv_skip_end_total = 7;
    g.fmv_skip_no_xa = true;
    g.fmv_skip_no_xa_hold = 90;
    const FrameMovieSkip m = frame_loop_config_for_run(StartupState{}).movie_skip;
    game_run_values() = saved_values;
    EXPECT_EQ(m.auto_skip_fmv, 1);
    EXPECT_EQ(m.total_table, 0x80030000u);
    EXPECT_EQ(m.movie_id, 0x80020000u);
    EXPECT_EQ(m.end_total, 7);
    EXPECT_EQ(m.no_xa, 1);
    EXPECT_EQ(m.no_xa_hold, 90);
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
