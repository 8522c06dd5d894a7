// Present cadence: the pacing period and swap mode from the guest standard and the host refresh
// (PSX_HOST_REFRESH_HZ), and the driver vsync trust.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/gl_present_link.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"
#include "runtime/clock/vblank_clock.h"
#include "support/product_window.h"

namespace frame_cadence_test {

namespace {

class FrameCadence : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        present_cadence_reset();
        psx_video_timing_set_pal(0);
        setenv("PSX_TRUST_DRIVER_VSYNC", "1", 1);
        testing::internal::CaptureStdout();
        const int status = testsupport::open_product_window(640, 480, true);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, -1) << SDL_GetError();
    }
    void TearDown() override {
        // A failed assertion leaves the watchdog loop early: its reports, hooks and swap request go here.
        gl_window_swap_set_reports(nullptr, nullptr);
        gl_present_set_hooks(nullptr);
        swap_state_reset();
        gl_renderer_settings_reset();
        testsupport::close_product_window();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        for (const char* name : {"PSX_HOST_REFRESH_HZ", "PSX_HOST_REFRESH_MAX_HZ", "PSX_TRUST_DRIVER_VSYNC",
                                 "WSL_DISTRO_NAME"}) {
            unsetenv(name);
        }
        psx_video_timing_set_pal(0);
        present_cadence_reset();
    }
    static std::string measure(bool pal, const char* refresh, int vsync) {
        if (refresh) setenv("PSX_HOST_REFRESH_HZ", refresh, 1);
        present_set_vsync_setting(vsync);
        testing::internal::CaptureStdout();
        psx_video_timing_set_pal(pal ? 1 : 0);
        sync_guest_cadence_to_video_standard();
        refresh_host_display_cadence(1, 1);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(FrameCadence, GuestAndPanelTable) {
    struct Case {
        bool pal;
        const char* refresh;
        int vsync;
        double pacer_ms;
        int swap;
        int owns;
        const char* line;
    };
    const Case cases[] = {
        {false, "60", 1, 1000.0 / 60, 1, 1, "psxzorv: sync-to-host-refresh: pacing to 60.0 Hz panel (16.6667 ms/frame)\n"},
        {true, "60", 1, 20.0, 1, 0, "psxzorv: host panel 60.0 Hz does not match guest cadence; keeping 50.00 Hz pacing\n"},
        {false, "48", 1, PSX_NTSC_FRAME_MS, 0, 0,
         "psxzorv: host panel 48.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n"},
        {false, "60", 0, 1000.0 / 60, 0, 0, "psxzorv: sync-to-host-refresh"},
        {false, "61", -1, 1000.0 / 61, -1, 1, "pacing to 61.0 Hz panel"},
        {false, "61.5", -1, PSX_NTSC_FRAME_MS, -1, 0, "host panel 61.5 Hz does not match"},  // beyond 2 %
        {false, "59", 1, 1000.0 / 59, 1, 1, "pacing to 59.0 Hz panel"},  // 59.0 >= 0.98 x 59.94
        {false, "58", 1, PSX_NTSC_FRAME_MS, 0, 0,
         "psxzorv: host panel 58.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n"},
    };
    for (const Case& c : cases) {
        present_cadence_reset();
        setenv("PSX_TRUST_DRIVER_VSYNC", "1", 1);
        const std::string out = measure(c.pal, c.refresh, c.vsync);
        EXPECT_NE(out.find(c.line), std::string::npos) << c.refresh << " " << out;
        EXPECT_NEAR(present_pacer_period_ms(), c.pacer_ms, 1e-9) << c.refresh;
        EXPECT_EQ(present_effective_swap_interval(), c.swap) << c.refresh << " vsync " << c.vsync;
        EXPECT_EQ(psx_present_vsync_owns_cadence(), c.owns) << c.refresh << " vsync " << c.vsync;
    }
}

TEST_F(FrameCadence, CadenceLineNamesWhoPaces) {
    measure(false, "60", 1);
    testing::internal::CaptureStdout();
    log_present_cadence();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: present cadence: driver vsync (60.0 Hz panel; wall-clock cap 16.6667 ms/frame)\n");
    present_set_vsync_setting(0);
    testing::internal::CaptureStdout();
    log_present_cadence();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psxzorv: present cadence: wall-clock pacer (16.6667 ms/frame)\n");
}

TEST_F(FrameCadence, UnknownRefreshKeepsTheGuestRate) {
    setenv("PSX_HOST_REFRESH_HZ", "0", 1);
    const std::string out = measure(false, nullptr, 1);
    if (present_host_refresh_hz() == 0) {
        EXPECT_NE(out.find("psxzorv: host refresh unknown; keeping 59.94 Hz pacing\n"), std::string::npos) << out;
        EXPECT_EQ(present_effective_swap_interval(), 0);
    }
    EXPECT_GT(present_pacer_period_ms(), 0.0);
}

TEST_F(FrameCadence, MeasurementIsKeptForASecondUnlessForced) {
    measure(false, "60", 1);
    setenv("PSX_HOST_REFRESH_HZ", "75", 1);
    refresh_host_display_cadence(0, 0);
    EXPECT_EQ(present_host_refresh_hz(), 60.0) << "measured less than 1,000 ms ago";
    refresh_host_display_cadence(0, 1);
    EXPECT_EQ(present_host_refresh_hz(), 75.0);
    setenv("PSX_HOST_REFRESH_MAX_HZ", "144", 1);
    refresh_host_display_cadence(1, 1);
    EXPECT_EQ(present_host_refresh_max_hz(), 144.0);
}

TEST_F(FrameCadence, WithoutAWindowNothingIsMeasured) {
    frame_window_destroy();
    setenv("PSX_HOST_REFRESH_HZ", "60", 1);
    refresh_host_display_cadence(1, 1);
    EXPECT_EQ(present_host_refresh_hz(), 0.0);
    EXPECT_NEAR(present_pacer_period_ms(), PSX_NTSC_FRAME_MS, 1e-12);
}

TEST_F(FrameCadence, WslDriverVsyncIsNotTrusted) {
    unsetenv("PSX_TRUST_DRIVER_VSYNC");
    setenv("PSX_TRUST_DRIVER_VSYNC", "0", 1);
    setenv("WSL_DISTRO_NAME", "Debian", 1);
    present_cadence_reset();
    EXPECT_EQ(host_driver_vsync_unreliable(), 1);
    measure(false, "60", 1);
    EXPECT_EQ(present_effective_swap_interval(), 0);
    testing::internal::CaptureStdout();
    present_set_vsync_setting(1);
    log_present_cadence();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: present cadence: wall-clock pacer (16.6667 ms/frame); driver vsync off (under WSL)\n");
}

TEST_F(FrameCadence, SwapModeReachesTheActivePresenterOnly) {
    struct Case {
        int backend;
        const char* refresh;
        int vsync;
        int gl, vk;  // what each presenter holds afterwards (both start at 7)
    };
    const Case cases[] = {
        {GR_BACKEND_OPENGL, "60", -1, -1, 7},
        {GR_BACKEND_OPENGL, "48", 1, 0, 7},  // below 0.98 x 59.94 Hz
        {GR_BACKEND_VULKAN, "60", 1, 7, 1},
        {GR_BACKEND_VULKAN, "60", 0, 7, 0},
        {GR_BACKEND_SOFTWARE, "60", 1, 7, 7},
    };
    for (const Case& c : cases) {
        present_cadence_reset();
        setenv("PSX_TRUST_DRIVER_VSYNC", "1", 1);
        gl_renderer_set_swap_interval(7);
        vk_renderer_set_present_mode(7);
        gr_install_table(&SW_BACKEND, c.backend);
        measure(false, c.refresh, c.vsync);
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        EXPECT_EQ(gl_renderer_swap_interval(), c.gl) << c.backend << " " << c.refresh << " vsync " << c.vsync;
        EXPECT_EQ(g_vk.present_mode, c.vk) << c.backend << " " << c.refresh << " vsync " << c.vsync;
    }
    gl_renderer_set_swap_interval(0);
    vk_renderer_set_present_mode(0);
}

// Once a swap watchdog (the software present's, or the OpenGL swap's reaching the front end
// through the presenter link) has given up on driver vsync, the swap mode stays 0 and vsync no
// longer owns the cadence, also after the cadence is derived again.
TEST_F(FrameCadence, AWatchdogThatGaveUpOnVsyncKeepsTheSwapModeAtZero) {
    const struct {
        const char* name;
        void (*give_up)();
    } watchdogs[] = {
        {"software present", [] { frame_set_watchdog_vsync_off(1); }},
        {"OpenGL swap",
         [] {
             gl_present_link_install();
             testing::internal::CaptureStderr();
             swap_watchdog_disabled();
             testing::internal::GetCapturedStderr();
         }},
    };
    for (const auto& w : watchdogs) {
        present_cadence_reset();
        swap_state_reset();
        setenv("PSX_TRUST_DRIVER_VSYNC", "1", 1);
        measure(false, "60", 1);
        ASSERT_EQ(present_effective_swap_interval(), 1) << w.name;
        ASSERT_EQ(psx_present_vsync_owns_cadence(), 1) << w.name;
        w.give_up();
        EXPECT_EQ(present_effective_swap_interval(), 0) << w.name;
        EXPECT_EQ(psx_present_vsync_owns_cadence(), 0) << w.name;
        measure(false, "60", 1);
        EXPECT_EQ(present_effective_swap_interval(), 0) << w.name << ": derived again";
        gl_renderer_set_swap_interval(1);
        EXPECT_EQ(gl_renderer_swap_interval(), std::string(w.name) == "OpenGL swap" ? 0 : 1)
            << w.name << ": the OpenGL renderer keeps a later request at 0";
        gl_renderer_set_swap_interval(0);
        gl_window_swap_set_reports(nullptr, nullptr);
        gl_present_set_hooks(nullptr);
    }
    swap_state_reset();
    present_cadence_reset();
    EXPECT_EQ(frame_watchdog_vsync_off(), 0) << "a fresh run starts with vsync allowed";
}

TEST_F(FrameCadence, OpenGlWatchdogReachesTheLatencyRingAtTheNextFrame) {
    latency_ring_reset();
    measure(false, "60", 1);
    ASSERT_EQ(present_effective_swap_interval(), 1);
    latency_ring_set_present_mode(1);
    gl_present_link_install();
    testing::internal::CaptureStderr();
    swap_watchdog_disabled();  // as the render or present thread's swap does
    testing::internal::GetCapturedStderr();
    char json[256];
    latency_ring_summary_json(json, sizeof json, 0);
    EXPECT_NE(std::string(json).find("\"present_mode\":1"), std::string::npos) << "not applied off-thread";
    present_cadence_frame_check();
    latency_ring_summary_json(json, sizeof json, 0);
    EXPECT_NE(std::string(json).find("\"present_mode\":0"), std::string::npos) << json;
    latency_ring_set_present_mode(1);
    present_cadence_frame_check();
    latency_ring_summary_json(json, sizeof json, 0);
    EXPECT_NE(std::string(json).find("\"present_mode\":1"), std::string::npos) << "applied once";
    latency_ring_reset();
}

TEST_F(FrameCadence, ModFixedRates) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_native_vblank_rate(59), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "psxzorv: mod rejected invalid native VBlank rate 59 FPS\n");
    EXPECT_EQ(psx_mod_set_native_vblank_rate(120), 1);
    EXPECT_NEAR(present_pacer_period_ms(), 1000.0 / 120, 1e-12);
    EXPECT_EQ(psx_mod_set_native_vblank_rate(0), 1);
    EXPECT_EQ(present_pacer_period_ms(), 0.0);
    EXPECT_EQ(present_should_wall_pace(), 0) << "uncapped";
}

}  // namespace

}  // namespace frame_cadence_test
