// The live video and movie-skip records: the request in force with following the display read as
// -1, the renderer kinds, widescreen only outside the 4:3 hold, and the movie-skip values with the
// game.toml path.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/telemetry/video_records.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/title_widescreen_projection.h"
#include "gpu/backend.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/widescreen/ws_services.h"
#include "runtime/trace/fntrace.h"

namespace video_records_test {

namespace {

class VideoRecords : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        gte_set_display_aspect(4, 3);
        reset();
    }
    static void reset() {
        presentation_state_reset();
        game_run_values_reset();
        widescreen_projection_reset();
        frame_adaptive_aspect_reset();
        gpu_ws_reset();
        fntrace_restore_game_started(0);
        frame_loop_reset();
        gr_set_backend(GR_BACKEND_SOFTWARE);
        video_records_set_config_path(nullptr);
    }
};

TEST_F(VideoRecords, ResolutionInfoGivesTheRequestInForceAndNoWindowSizes) {
    struct Case {
        int env, configured;
        int32_t reported;
    };
    PresentationState& p = presentation_state();
    p.supersample_milli = 1500;
    p.render_scale = 3;
    p.high_pixel_density = 1;
    for (const Case c : {Case{0, 0, 0}, Case{0, 5, 5}, Case{7, 5, 7}, Case{-2, 5, -1}, Case{0, -2, -1}, Case{-1, 5, -1}}) {
        p.ir_env_request = c.env;
        p.ir_configured = c.configured;
        int32_t v[8] = {99, 99, 99, 99, 99, 99, 99, 99};
        psx_video_resolution_info(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
        EXPECT_EQ(v[0], c.reported) << c.env << " " << c.configured;
        EXPECT_EQ(v[1], 1500);
        EXPECT_EQ(v[2], 3);
        EXPECT_EQ(v[3], 1);
        for (int i = 4; i < 8; ++i) EXPECT_EQ(v[i], 0) << "no window, field " << i;
    }
    psx_video_resolution_info(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(VideoRecords, ConfigTelemetryNamesTheRendererAndWidescreenOutsideTheHold) {
    struct Case {
        int headless, backend;
        int32_t aspect_w, aspect_h;
        bool game_started;
        PsxVideoConfigTelemetry expect;
    };
    const Case cases[] = {
        {1, GR_BACKEND_OPENGL, 4, 3, true, {0, 0, 4, 3, 0}},
        {0, GR_BACKEND_SOFTWARE, 4, 3, true, {1, 0, 4, 3, 0}},
        {0, GR_BACKEND_OPENGL, 16, 9, true, {2, 0, 16, 9, 1}},
        {0, GR_BACKEND_VULKAN, 21, 9, true, {3, 0, 21, 9, 1}},
        {0, GR_BACKEND_SOFTWARE, 16, 9, false, {1, 0, 16, 9, 0}},  // held at 4:3 before the game starts
    };
    for (const Case& c : cases) {
        reset();
        presentation_state().headless = c.headless;
        gr_set_backend(c.backend);
        game_run_values().aspect_width = c.aspect_w;
        game_run_values().aspect_height = c.aspect_h;
        fntrace_restore_game_started(c.game_started ? 1 : 0);
        refresh_widescreen_projection();
        PsxVideoConfigTelemetry r{-9, -9, -9, -9, -9};
        psx_video_config_telemetry(&r);
        EXPECT_EQ(std::memcmp(&r, &c.expect, sizeof r), 0)
            << c.backend << " " << c.aspect_w << ":" << c.aspect_h << " -> " << r.renderer << "," << r.aspect_w
            << ":" << r.aspect_h << "," << r.widescreen_active;
    }
    psx_video_config_telemetry(nullptr);
}

TEST_F(VideoRecords, MovieSkipValuesAndTheConfigurationPath) {
    FrameLoopConfig config{};
    config.headless = 1;
    config.movie_skip.auto_skip_fmv = 1;
    config.movie_skip.total_table = 0x800A1230u;
    config.movie_skip.movie_id = 0x800B0004u;
    config.movie_skip.no_xa_hold = 90;
    frame_loop_init(&config);
    int32_t skip = -1;
    uint32_t hold = 0, table = 0, movie = 0;
    const char* path = nullptr;
    debug_get_fmv_config(&skip, &hold, &table, &movie, &path);
    EXPECT_EQ(skip, 1);
    EXPECT_EQ(hold, 90u);
    EXPECT_EQ(table, 0x800A1230u);
    EXPECT_EQ(movie, 0x800B0004u);
    EXPECT_STREQ(path, "(null)");
    video_records_set_config_path("/games/quarrelmoor/game.toml");
    debug_get_fmv_config(nullptr, nullptr, nullptr, nullptr, &path);
    EXPECT_STREQ(path, "/games/quarrelmoor/game.toml");
}

}  // namespace

}  // namespace video_records_test
