// Software present under a real X server (Xvfb): the VRAM test pattern shows in the window and
// the capture PNG decodes to the expected pixels for 4:3, wide and 24-bit displays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/frame_loop/telemetry/video_telemetry.h"
#include "frontend/game_run/state_services/savestate_loaded.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_gte.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_title_config.h"
#include "mods/runtime/host_enhancements.h"
#include "runtime/clock/host_frame.h"
#include "runtime/trace/fntrace.h"
#include "support/product_window.h"
#include "support/sdl_video.h"
#include "support/x_server.h"

extern char** environ;

namespace frame_present_test {
namespace fs = std::filesystem;

namespace {

testsupport::SuiteDisplay* g_display = nullptr;

class FramePresent : public testing::Test {
protected:
    static void SetUpTestSuite() {
        g_display = new testsupport::SuiteDisplay;
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    static void TearDownTestSuite() {
        delete g_display;
        g_display = nullptr;
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
    void SetUp() override {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  const int rc = testsupport::sdl_video_init_with_retry();
        ASSERT_EQ(rc, 0) << "no X display: " << SDL_GetError();
        dir_ = fs::path(PSXZORV_TEST_TMP) / ("frame_present_" + std::to_string(::getpid()) + "_" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        frame_loop_reset();
        present_cadence_reset();
        host_osd_reset();
        event_pump_reset();
        gpu_reset_state(1);
        fntrace_restore_game_started(0);
        frame_set_screenshot_folder(dir_.c_str());
    }
    void TearDown() override {
        testsupport::close_product_window();
        frame_set_sw_present_scale(1);
        frame_set_logical_width(0);
        frame_set_texture_filter(1);
        frame_set_screenshot_folder(nullptr);
        present_set_fmv_crop(0);
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        gpu_ws_reset();
        fntrace_restore_game_started(0);
        frame_loop_reset();
        host_osd_reset();
        gpu_reset_state(1);
        psx_host_frame_counter_register(nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        fs::remove_all(dir_);
    }

    // A 320 x 240 NTSC display at VRAM (0, 0); 24-bit when asked.
    static void display_320x240(bool depth24) {
        gpu_write_gp1(0x05000000);                                  // display start (0, 0)
        gpu_write_gp1(0x06000000 | (0xC60u << 12) | 0x260u);        // horizontal range
        gpu_write_gp1(0x07000000 | (256u << 10) | 16u);             // vertical range: 240 lines
        gpu_write_gp1(0x08000001 | (depth24 ? 0x10u : 0u));          // 320 wide, NTSC
        gpu_write_gp1(0x03000000);                                  // display on
    }
    // Quadrants red, green / blue, white of 160 x 120 pixels.
    static void quadrant_pattern() {
        uint16_t* vram = gpu_get_vram_ptr();
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                static const uint16_t colours[4] = {0x001F, 0x03E0, 0x7C00, 0x7FFF};
                vram[y * 1024 + x] = colours[(y >= 120 ? 2 : 0) + (x >= 160 ? 1 : 0)];
            }
        }
    }
    // The product's game window, `w` x `h`, presenting at `scale` times 480 lines.
    void open_window(int w, int h, int scale = 1) {
        testing::internal::CaptureStdout();
        const int status = testsupport::open_product_window(w, h, false, scale);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, -1) << SDL_GetError();
        frame_set_screenshot_folder(dir_.c_str());
        const FrameLoopConfig config{};
        frame_loop_init(&config);
        frame_set_texture_filter(0);
        ASSERT_EQ(ensure_sw_sdl_present(), 0);
    }
    // An 854-wide canvas with the game started and widescreen saying the picture is not 4:3.
    void open_wide_game_window() {
        open_window(854, 480);
        FrameLoopServices services{};
        services.ws_present_native_43 = [] { return 0; };
        frame_loop_set_services(&services);
        fntrace_restore_game_started(1);
    }
    // One vblank that presents, with a capture requested; the decoded capture.
    struct Picture {
        int w = 0, h = 0;
        std::vector<uint32_t> rgb;
        uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(w) + size_t(x)]; }
    };
    // Whether the next vblank presents a picture to the window.
    static bool next_vblank_presents() {
        PsxVideoSnapshot before{}, after{};
        psx_video_telemetry_snapshot(&before);
        sdl_vblank_present();
        psx_video_telemetry_snapshot(&after);
        return after.presents != before.presents;
    }
    Picture present_and_capture() {
        EXPECT_EQ(present_shot_request("capture.png"), 1);
        const uint32_t before = present_shot_seq();
        sdl_vblank_present();
        EXPECT_EQ(present_shot_ok(), 1);
        EXPECT_EQ(present_shot_seq(), before + 1);
        Picture p;
        int channels = 0;
        unsigned char* data = stbi_load((dir_ / "capture.png").c_str(), &p.w, &p.h, &channels, 3);
        EXPECT_NE(data, nullptr) << stbi_failure_reason();
        if (!data) return p;
        for (int i = 0; i < p.w * p.h; ++i) {
            p.rgb.push_back(uint32_t(data[i * 3]) << 16 | uint32_t(data[i * 3 + 1]) << 8 | data[i * 3 + 2]);
        }
        stbi_image_free(data);
        return p;
    }
    // What the window shows now.
    static Picture window_contents() {
        Picture p;
        SDL_Surface* s = SDL_RenderReadPixels(frame_sdl_renderer(), nullptr);
        if (!s) return p;
        p.w = s->w;
        p.h = s->h;
        for (int y = 0; y < s->h; ++y) {
            for (int x = 0; x < s->w; ++x) {
                p.rgb.push_back(static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF);
            }
        }
        SDL_DestroySurface(s);
        return p;
    }
    fs::path dir_;
};

TEST_F(FramePresent, FourThreePictureFillsTheCanvasAndTheCaptureMatches) {
    open_window(640, 480);
    display_320x240(false);
    quadrant_pattern();
    const Picture shot = present_and_capture();
    ASSERT_EQ(shot.w, 640);
    ASSERT_EQ(shot.h, 480);
    EXPECT_EQ(shot.at(100, 100), 0xFF0000u);
    EXPECT_EQ(shot.at(540, 100), 0x00FF00u);
    EXPECT_EQ(shot.at(100, 380), 0x0000FFu);
    EXPECT_EQ(shot.at(540, 380), 0xFFFFFFu);
    EXPECT_EQ(shot.at(319, 239), 0xFF0000u) << "nearest filter: the quadrant edge is sharp";
    EXPECT_EQ(shot.at(320, 239), 0x00FF00u);
    const Picture shown = window_contents();
    ASSERT_EQ(shown.w, 640);
    EXPECT_EQ(shown.at(100, 100), 0xFF0000u);
    EXPECT_EQ(shown.at(540, 380), 0xFFFFFFu);
    PresentRecord record{};
    ASSERT_EQ(present_ring_get(present_ring_total() - 1, &record), 1);
    EXPECT_EQ(record.kind, PRESENT_KIND_NATIVE43);
    EXPECT_EQ(record.width, 320);
    EXPECT_EQ(record.rows, 240);
}

// The texture keeps the last picture: a still picture, a band of changed rows, a first and a last
// row changed alone, and a window made anew all show what VRAM holds.
TEST_F(FramePresent, OnlyChangedRowsAreUploadedAndEveryPresentShowsTheWholePicture) {
    open_window(640, 480);
    display_320x240(false);
    quadrant_pattern();
    sdl_vblank_present();
    uint16_t* vram = gpu_get_vram_ptr();
    const auto paint_rows = [vram](int from, int to, uint16_t colour) {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < 320; ++x) vram[y * 1024 + x] = colour;
    };
    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<std::pair<int, int>> rows;  // picture row, expected colour 0: as the pattern
        uint32_t colour;
    } cases[] = {
        {"still picture", [] {}, {{0, 0}, {119, 0}, {120, 0}, {239, 0}}, 0},
        {"a band of rows", [&] { paint_rows(100, 110, 0x7FFF); }, {{99, 0}, {100, 1}, {109, 1}, {110, 0}, {239, 0}}, 0xFFFFFF},
        {"first and last row", [&] { paint_rows(0, 1, 0x03E0); paint_rows(239, 240, 0x03E0); },
         {{0, 1}, {1, 0}, {99, 0}, {238, 0}, {239, 1}}, 0x00FF00},
        {"the pattern again", [] { quadrant_pattern(); }, {{0, 0}, {105, 0}, {239, 0}}, 0},
    };
    for (const auto& c : cases) {
        c.change();
        sdl_vblank_present();
        const Picture shown = window_contents();
        ASSERT_EQ(shown.w, 640) << c.name;
        for (const auto& [row, changed] : c.rows) {
            const uint32_t pattern = row >= 120 ? 0x0000FFu : 0xFF0000u;
            EXPECT_EQ(shown.at(100, row * 2), changed ? c.colour : pattern) << c.name << ", row " << row;
            EXPECT_EQ(shown.at(540, row * 2), changed ? c.colour : (row >= 120 ? 0xFFFFFFu : 0x00FF00u))
                << c.name << ", row " << row;
        }
    }
    // A window made anew holds no picture yet: the whole one is uploaded again. Closing the window
    // ends SDL, which starts again as every test's set-up starts it.
    testsupport::close_product_window();
    ASSERT_EQ(testsupport::sdl_video_init_with_retry(), 0) << "no X display: " << SDL_GetError();
    open_window(640, 480);
    display_320x240(false);
    sdl_vblank_present();
    const Picture shown = window_contents();
    ASSERT_EQ(shown.w, 640);
    EXPECT_EQ(shown.at(100, 100), 0xFF0000u);
    EXPECT_EQ(shown.at(540, 380), 0xFFFFFFu);
}

// A picture the window shows already is not drawn and presented again; whatever could make the
// window show something else, or asks for the present itself, presents it.
TEST_F(FramePresent, APictureTheWindowShowsAlreadyIsNotPresentedAgain) {
    open_window(640, 480);
    display_320x240(false);
    quadrant_pattern();
    uint16_t* vram = gpu_get_vram_ptr();
    const auto presents = [] {
        PsxVideoSnapshot snapshot{};
        psx_video_telemetry_snapshot(&snapshot);
        return snapshot.presents;
    };
    const struct {
        const char* name;
        std::function<void()> change;
        uint64_t presented;   // presents of the vblank after the change
        uint64_t then;        // presents of the vblank after that
        uint32_t at_100_100;  // what the window shows at (100, 100) afterwards (0: blended, not checked)
    } cases[] = {
        {"still picture", [] {}, 0, 0, 0xFF0000u},
        {"a pixel changed", [vram] { vram[50 * 1024 + 50] = 0x7FFF; }, 1, 0, 0xFFFFFFu},
        {"the pixel changed again", [vram] { vram[50 * 1024 + 50] = 0x03E0; }, 1, 0, 0x00FF00u},
        {"a message shown", [] { host_osd_push("Hi", 60000); }, 1, 1, 0x00FF00u},
        {"the message gone", [] { host_osd_reset(); }, 1, 0, 0x00FF00u},
        {"a capture asked for", [] { ASSERT_EQ(present_shot_request("shot.png"), 1); }, 1, 0, 0x00FF00u},
        {"the window exposed", [] { present_window_exposed(); }, 1, 0, 0x00FF00u},
        {"the window system reports the window exposed", [] {
             SDL_Event exposed{};
             exposed.type = SDL_WINDOWEVENT;
             exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
             ASSERT_EQ(SDL_PushEvent(&exposed), 1) << SDL_GetError();
         }, 1, 0, 0x00FF00u},
        {"a blank picture shown between", [] {
             gpu_write_gp1(0x03000001);
             sdl_vblank_present();
             gpu_write_gp1(0x03000000);
         }, 1, 0, 0x00FF00u},
        {"a savestate loaded", [] { frame_loop_note_savestate_loaded(); }, 1, 0, 0x00FF00u},
        {"the run paused and resumed", [] { present_session_clear(); }, 1, 0, 0x00FF00u},
        {"smoothing switched on", [] { frame_set_texture_filter(1); }, 1, 0, 0},
    };
    sdl_vblank_present();
    for (const auto& c : cases) {
        c.change();
        const uint64_t before = presents();
        sdl_vblank_present();
        EXPECT_EQ(presents() - before, c.presented) << c.name;
        sdl_vblank_present();
        EXPECT_EQ(presents() - before, c.presented + c.then) << c.name << ", the vblank after";
        const Picture shown = window_contents();
        ASSERT_EQ(shown.w, 640) << c.name;
        if (c.at_100_100 != 0) {
            EXPECT_EQ(shown.at(101, 101), c.at_100_100) << c.name << ": picture pixel (50, 50)";
        }
        EXPECT_EQ(shown.at(120, 120), 0xFF0000u) << c.name;
        EXPECT_EQ(shown.at(540, 380), 0xFFFFFFu) << c.name;
    }
}

TEST_F(FramePresent, WidePictureSpansTheWideCanvas) {
    open_wide_game_window();
    display_320x240(false);
    quadrant_pattern();
    const Picture shot = present_and_capture();
    ASSERT_EQ(shot.w, 854);
    ASSERT_EQ(shot.h, 480);
    EXPECT_EQ(shot.at(2, 100), 0xFF0000u) << "no pillarbox: the picture reaches the left edge";
    EXPECT_EQ(shot.at(851, 100), 0x00FF00u);
    EXPECT_EQ(shot.at(420, 380), 0x0000FFu) << "the left half ends at x = 427";
    EXPECT_EQ(shot.at(434, 380), 0xFFFFFFu);
    PresentRecord record{};
    ASSERT_EQ(present_ring_get(present_ring_total() - 1, &record), 1);
    EXPECT_EQ(record.kind, PRESENT_KIND_CANONICAL);
}

TEST_F(FramePresent, FourThreePictureIsPillarboxedOnAWideCanvas) {
    open_window(854, 480);
    display_320x240(false);
    quadrant_pattern();
    const Picture shot = present_and_capture();
    ASSERT_EQ(shot.w, 854);
    EXPECT_EQ(shot.at(50, 240), 0x000000u) << "black bar left of the 640-wide picture at x = 107";
    EXPECT_EQ(shot.at(110, 100), 0xFF0000u);
    EXPECT_EQ(shot.at(800, 240), 0x000000u);
}

TEST_F(FramePresent, TwentyFourBitDisplayIsShownFromItsPackedBytes) {
    open_window(640, 480);
    display_320x240(true);
    present_set_fmv_crop(1);
    // 24-bit rows: 320 pixels of 3 bytes; left half (255, 128, 0), right half (0, 64, 255).
    uint8_t* bytes = reinterpret_cast<uint8_t*>(gpu_get_vram_ptr());
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t* p = bytes + size_t(y) * 2048 + size_t(x) * 3;
            p[0] = x < 160 ? 255 : 0;
            p[1] = x < 160 ? 128 : 64;
            p[2] = x < 160 ? 0 : 255;
        }
    }
    const Picture shot = present_and_capture();
    ASSERT_EQ(shot.w, 640);
    EXPECT_EQ(shot.at(100, 240), 0xFF8000u);
    EXPECT_EQ(shot.at(500, 240), 0x0040FFu);
    EXPECT_EQ(shot.at(319, 240), 0xFF8000u) << "24-bit pictures are never filtered";
    EXPECT_EQ(shot.at(320, 240), 0x0040FFu);
}

TEST_F(FramePresent, DisabledDisplayPresentsTheBlankPictureOnce) {
    open_window(640, 480);
    display_320x240(false);
    gpu_write_gp1(0x03000001);  // display off
    EXPECT_TRUE(next_vblank_presents());
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(next_vblank_presents()) << i;
    frame_loop_note_savestate_loaded();
    EXPECT_TRUE(next_vblank_presents()) << "a load shows the blank picture again";
    EXPECT_FALSE(next_vblank_presents());
    PresentRecord record{};
    ASSERT_EQ(present_ring_get(present_ring_total() - 1, &record), 1);
    EXPECT_EQ(record.kind, PRESENT_KIND_BLANK);
}

// With the display off, a message or overlay on the blank picture is kept up to date and erased
// once it ends; then the blank picture is not drawn again.
TEST_F(FramePresent, BlankPictureFollowsOnScreenDrawingUntilItIsGone) {
    open_window(640, 480);
    display_320x240(false);
    gpu_write_gp1(0x03000001);  // display off
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    host_osd_push("Hi", 60000);
    EXPECT_EQ(present_and_capture().at(8, 8), 0x202020u) << "the message on the blank picture";
    EXPECT_EQ(present_and_capture().at(8, 8), 0x202020u) << "still drawn while it shows";
    host_osd_reset();
    EXPECT_EQ(present_and_capture().at(8, 8), 0x000000u) << "erased at the next vblank";
    ASSERT_EQ(present_shot_request("again.png"), 1);
    const uint32_t before = present_shot_seq();
    sdl_vblank_present();
    EXPECT_EQ(present_shot_seq(), before) << "nothing left to draw: no present";
}

TEST_F(FramePresent, AfterLoadCallbacksShowTheBlankPictureAgainWhenTheyShould) {
    open_window(640, 480);
    display_320x240(false);
    gpu_write_gp1(0x03000001);  // display off
    for (int i = 0; i < 10; ++i) sdl_vblank_present();
    for (const uint32_t mode : {0x08000001u, 0x08000011u}) {  // without and with a movie (24-bit)
        gpu_write_gp1(mode);
        psx_frontend_on_rb_snap_loaded();
        gpu_write_gp1(0x08000001);
        EXPECT_TRUE(next_vblank_presents()) << "a snapshot load shows the blank picture again " << mode;
        EXPECT_FALSE(next_vblank_presents()) << "once " << mode;
    }
    dynres_host().hold_request_s = 0.0;
    g_psx_projection_command = [](CPUState*, uint32_t) { return 0; };
    psx_frontend_on_rb_snap_loaded();
    EXPECT_NE(g_psx_projection_command, nullptr) << "a self-check snapshot load keeps the projection";
    psx_frontend_on_savestate_loaded();
    EXPECT_EQ(g_psx_projection_command, nullptr) << "a full load resets the projection session";
    EXPECT_EQ(dynres_host().hold_request_s, 2.0);
    EXPECT_EQ(*frame_loop_pacer(), 0u);
    dynres_host().hold_request_s = 0.0;
    EXPECT_TRUE(next_vblank_presents()) << "a full load always shows the blank picture again";
}

TEST_F(FramePresent, Picture256x224AtScaleTwoIsCentredAtFourThree) {
    open_window(1280, 960, 2);
    gpu_write_gp1(0x05000000);
    gpu_write_gp1(0x06000000 | (0xC60u << 12) | 0x260u);
    gpu_write_gp1(0x07000000 | (248u << 10) | 24u);  // 224 lines
    gpu_write_gp1(0x08000000);                        // 256 wide
    gpu_write_gp1(0x03000000);
    // The picture's content comes from the renderer's scaled scan-out; only its placement is checked.
    const Picture shot = present_and_capture();
    SDL_Rect source{}, target{};
    ASSERT_EQ(present_last_rects(&source, &target), 1);
    EXPECT_EQ((std::vector<int>{source.x, source.y, source.w, source.h}), (std::vector<int>{0, 0, 512, 448}));
    EXPECT_EQ((std::vector<int>{target.x, target.y, target.w, target.h}), (std::vector<int>{0, 32, 1280, 896}));
    ASSERT_EQ(shot.h, 960);
    EXPECT_EQ(shot.w, 1280);
}

// The image-filtering package's smoothing choice, applied as a live option change applies it, decides
// how the picture is scaled to a window twice its size: Sharp keeps the quadrant edge hard, Smooth
// and the game's default blend across it.
TEST_F(FramePresent, TheSmoothingChoiceDecidesHowThePictureIsScaled) {
    struct Case {
        const char* name;
        bool image_group;
        int smoothing;  // as the package's parser gives it
        bool sharp;
    };
    const Case cases[] = {
        {"sharp", true, 0, true},
        {"smooth", true, 1, false},
        {"default", true, -1, false},
        {"no image filtering", false, -1, false},
        {"sharp again", true, 0, true},
    };
    open_window(640, 480);
    display_320x240(false);
    quadrant_pattern();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_set_texture_filter(c.sharp ? 1 : 0);  // the opposite of what the choice gives
        psx_host_enh_reset();
        if (c.image_group) psx_host_enh_request_image(c.smoothing, -1, -1);
        ASSERT_EQ(host_look_apply_live(), 1);
        const Picture shot = present_and_capture();
        ASSERT_EQ(shot.w, 640);
        EXPECT_EQ(shot.at(100, 100), 0xFF0000u);
        // Red ends and green starts at x = 320 of the window.
        const bool hard = shot.at(319, 100) == 0xFF0000u && shot.at(320, 100) == 0x00FF00u;
        EXPECT_EQ(hard, c.sharp) << std::hex << shot.at(319, 100) << " " << shot.at(320, 100);
    }
    psx_host_enh_reset();
    presentation_state_reset();
    gl_renderer_settings_reset();
    event_pump_reset();
}

TEST_F(FramePresent, OnScreenMessageIsDrawnOverThePicture) {
    open_window(640, 480);
    display_320x240(false);
    quadrant_pattern();
    host_osd_push("Hi", 5000);
    const Picture shot = present_and_capture();
    EXPECT_EQ(shot.at(8, 8), 0x202020u) << "message box at the margin";
    EXPECT_EQ(shot.at(100, 100), 0xFF0000u);
}

// The wide target's scan-out of a back end that renders one: the left half yellow, the right cyan.
int g_wide_result = 1;
int g_wide_calls = 0;
int wide_scanout(uint32_t* dst, int stride_bytes, int, int, int height) {
    ++g_wide_calls;
    if (g_wide_result < 1) return g_wide_result;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < stride_bytes / 4; ++x) dst[y * (stride_bytes / 4) + x] = x < 160 ? 0xFFFFFF00u : 0xFF00FFFFu;
    }
    return 1;
}

class FramePresentWide : public FramePresent {
protected:
    void SetUp() override {
        FramePresent::SetUp();
        table_ = SW_BACKEND;
        table_.render_wide_display = wide_scanout;
        g_wide_result = 1;
        g_wide_calls = 0;
        open_wide_game_window();
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, WS_MODE_NATIVE_WIDE);
        display_320x240(false);
        quadrant_pattern();
    }
    static PresentRecord last_record() {
        PresentRecord record{};
        EXPECT_EQ(present_ring_get(present_ring_total() - 1, &record), 1);
        return record;
    }
    GpuBackend table_{};
};

TEST_F(FramePresentWide, RenderedWidePictureFillsTheWideCanvas) {
    gr_install_table(&table_, GR_BACKEND_SOFTWARE);
    const Picture shot = present_and_capture();
    EXPECT_EQ(g_wide_calls, 1);
    ASSERT_EQ(shot.w, 854);
    EXPECT_EQ(shot.at(2, 240), 0xFFFF00u) << "a rendered wide picture is never pillarboxed";
    EXPECT_EQ(shot.at(851, 240), 0x00FFFFu);
    const PresentRecord record = last_record();
    EXPECT_EQ(record.kind, PRESENT_KIND_WIDE);
    EXPECT_EQ(record.fallback, 0);
    EXPECT_EQ(record.nw_extra, 106) << "53 columns beside the 320-pixel picture on each side";
    EXPECT_EQ(record.ws_game_mode, 1);
    EXPECT_EQ(record.ws_native43, 0);
}

TEST_F(FramePresentWide, FailedWideScanOutFallsBackToThePillarboxedPicture) {
    g_wide_result = 0;
    gr_install_table(&table_, GR_BACKEND_SOFTWARE);
    const Picture shot = present_and_capture();
    EXPECT_EQ(g_wide_calls, 1);
    ASSERT_EQ(shot.w, 854);
    EXPECT_EQ(shot.at(50, 240), 0x000000u) << "the canonical picture at 4:3 between bars";
    EXPECT_EQ(shot.at(110, 100), 0xFF0000u);
    EXPECT_EQ(shot.at(740, 380), 0xFFFFFFu);
    const PresentRecord record = last_record();
    EXPECT_EQ(record.kind, PRESENT_KIND_CANONICAL);
    EXPECT_EQ(record.fallback, 1);
    EXPECT_EQ(record.present_width, 320);
}

TEST_F(FramePresentWide, BackEndWithoutAWideTargetPillarboxesTheCanonicalPicture) {
    table_.render_wide_display = nullptr;
    gr_install_table(&table_, GR_BACKEND_SOFTWARE);
    const Picture shot = present_and_capture();
    EXPECT_EQ(g_wide_calls, 0);
    EXPECT_EQ(shot.at(50, 240), 0x000000u);
    EXPECT_EQ(shot.at(110, 100), 0xFF0000u);
    const PresentRecord record = last_record();
    EXPECT_EQ(record.kind, PRESENT_KIND_CANONICAL);
    EXPECT_EQ(record.fallback, 0);
}

TEST_F(FramePresent, OtherRenderersPresentWithoutTheSdlRenderer) {
    // OpenGL and Vulkan are absent in this build: their presents show nothing, and the SDL
    // software present must not run in their place.
    open_window(640, 480);
    for (const int backend : {GR_BACKEND_OPENGL, GR_BACKEND_VULKAN}) {
        for (const bool depth24 : {false, true}) {
            gr_install_table(&SW_BACKEND, backend);
            display_320x240(depth24);
            PsxVideoSnapshot before{}, after{};
            psx_video_telemetry_snapshot(&before);
            const uint64_t records = present_ring_total();
            sdl_vblank_present();
            gpu_write_gp1(0x03000001);  // display off: the blank picture
            sdl_vblank_present();
            psx_video_telemetry_snapshot(&after);
            gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
            EXPECT_EQ(after.presents, before.presents) << backend << " 24-bit " << depth24;
            EXPECT_EQ(present_ring_total(), records + 2);
            EXPECT_EQ(present_last_rects(nullptr, nullptr), 0);
        }
    }
    display_320x240(false);
    sdl_vblank_present();
    EXPECT_EQ(present_last_rects(nullptr, nullptr), 1) << "the software renderer presents again";
}

TEST_F(FramePresent, TheSoftwarePresentNeedsTheGameWindow) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ensure_sw_sdl_present(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no window is no renderer failure";
    EXPECT_EQ(frame_sdl_renderer(), nullptr);
    open_window(640, 480);
    EXPECT_NE(frame_sdl_renderer(), nullptr);
    EXPECT_EQ(ensure_sw_sdl_present(), 0) << "a second call finds everything in place";
}

// A software present the run makes for itself (netplay's switch away from OpenGL or Vulkan) draws at
// the render scale, or at 1x under the software authority, in a canvas of the display aspect.
TEST_F(FramePresent, ASoftwarePresentMadeDuringTheRunFollowsTheScaleAndTheAspect) {
    const struct {
        const char* name;
        int authority, dual, forced, render_scale, aspect_w, aspect_h;
        int logical_w, logical_h, texture_w, texture_h;
    } cases[] = {
        {"2x 16:9", 0, 0, 0, 2, 16, 9, 1706, 960, 1280, 1152},
        {"software authority", 1, 0, 0, 3, 16, 9, 853, 480, 640, 576},
        {"dual raster", 0, 1, 0, 3, 4, 3, 640, 480, 640, 576},
        {"switch done", 0, 0, 1, 2, 4, 3, 640, 480, 640, 576},
        {"6x", 0, 0, 0, 6, 4, 3, 3840, 2880, 3840, 3456},
        {"no aspect", 0, 0, 0, 1, 4, 0, 640, 480, 640, 576},
    };
    for (const auto& c : cases) {
        frame_window_destroy();
        SDL_Window* window = SDL_CreateWindow("software present", 854, 480, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        frame_window_set(window);
        PresentationState& p = presentation_state();
        p.software_authority = c.authority;
        p.dual_raster = c.dual;
        p.netplay_forced = c.forced;
        p.render_scale = c.render_scale;
        p.aspect_w = c.aspect_w;
        p.aspect_h = c.aspect_h;
        ASSERT_EQ(ensure_sw_sdl_present(), 0) << c.name;
        int w = 0, h = 0;
        SDL_RendererLogicalPresentation mode{};
        ASSERT_TRUE(SDL_GetRenderLogicalPresentation(frame_sdl_renderer(), &w, &h, &mode));
        EXPECT_EQ(w, c.logical_w) << c.name;
        EXPECT_EQ(h, c.logical_h) << c.name;
        EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX) << c.name;
        EXPECT_EQ(frame_logical_width(), c.logical_w) << c.name << ": the present draws into that canvas";
        EXPECT_EQ(frame_sw_present_scale(), c.logical_h / 480) << c.name;
        int tw = 0, th = 0;
        ASSERT_EQ(SDL_QueryTexture(frame_sdl_texture(), nullptr, nullptr, &tw, &th), 0);
        EXPECT_EQ(tw, c.texture_w) << c.name;
        EXPECT_EQ(th, c.texture_h) << c.name;
        EXPECT_NE(frame_pixel_buffer(), nullptr) << c.name;
    }
    presentation_state_reset();
}

TEST_F(FramePresent, APictureInASoftwarePresentMadeAt2xFillsItsCanvas) {
    SDL_Window* window = SDL_CreateWindow("software present", 854, 480, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    frame_window_set(window);
    gr_set_scale(2);  // the software renderer draws at the render scale
    PresentationState& p = presentation_state();
    p.render_scale = 2;
    p.aspect_w = 16;
    p.aspect_h = 9;
    ASSERT_EQ(ensure_sw_sdl_present(), 0);
    const FrameLoopConfig config{};
    frame_loop_init(&config);
    frame_set_texture_filter(0);
    display_320x240(false);
    // The quadrants drawn by the GPU, so that the renderer's 2x copy holds them too.
    const uint32_t fills[4][2] = {
        {0x020000FF, 0}, {0x0200FF00, 160}, {0x02FF0000, 120u << 16}, {0x02FFFFFF, 120u << 16 | 160}};
    for (const auto& fill : fills) {
        gpu_write_gp0(fill[0]);
        gpu_write_gp0(fill[1]);
        gpu_write_gp0(120u << 16 | 160);
    }
    const Picture shot = present_and_capture();
    SDL_Rect source{}, target{};
    ASSERT_EQ(present_last_rects(&source, &target), 1);
    EXPECT_EQ((std::vector<int>{source.x, source.y, source.w, source.h}), (std::vector<int>{0, 0, 640, 480}));
    EXPECT_EQ((std::vector<int>{target.x, target.y, target.w, target.h}), (std::vector<int>{213, 0, 1280, 960}));
    ASSERT_EQ(shot.w, 854);
    ASSERT_EQ(shot.h, 480);
    // The 4:3 picture is 640 wide in the middle of the 854-wide window: x = 107 .. 746.
    EXPECT_EQ(shot.at(50, 240), 0x000000u);
    EXPECT_EQ(shot.at(110, 100), 0xFF0000u);
    EXPECT_EQ(shot.at(740, 100), 0x00FF00u);
    EXPECT_EQ(shot.at(110, 380), 0x0000FFu);
    EXPECT_EQ(shot.at(740, 380), 0xFFFFFFu);
    EXPECT_EQ(shot.at(800, 240), 0x000000u);
    gr_set_scale(1);
    presentation_state_reset();
}

}  // namespace

}  // namespace frame_present_test
