// Interpolation settings of the OpenGL renderer: when the rates switch it on, what it logs, which
// changes start a new history, and when it paces presents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"

namespace gl_interpolation_test {

namespace {

class GlInterpolation : public ::testing::Test {
protected:
    void SetUp() override {
        gl_interpolation_reset();
        unsetenv("PSX_GL_INTERP_DIAG");
    }
    void TearDown() override {
        gl_interpolation_reset();
        g_gl_ctx.context = nullptr;
        unsetenv("PSX_GL_INTERP_DIAG");
    }
    static std::string set(int enabled, int mode, double refresh, double present, double guest) {
        testing::internal::CaptureStdout();
        gl_renderer_set_interpolation(enabled, mode, refresh, present, guest);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(GlInterpolation, RatesDecideWhetherItIsOnAndWhatItLogs) {
    const struct {
        const char* name;
        int enabled, mode;
        double refresh, present, guest;
        int on;
        double stored_present;
        const char* log;
    } cases[] = {
        {"144 Hz display", 1, 0, 144, 0, 59.94, 1, 144,
         "psxzorv: GL temporal frame blending enabled: 144.0 presents/s from 59.940 guest frames/s on the render "
         "thread (linear blend; no motion vectors)\n"},
        {"slow display", 1, 1, 30, 0, 59.94, 1, 59.94,
         "psxzorv: GL temporal frame blending enabled: 59.9 presents/s from 59.940 guest frames/s on the render "
         "thread (change-adaptive blend; no motion vectors)\n"},
        {"given present rate", 1, 2, 60, 120, 30, 1, 120,
         "psxzorv: GL temporal frame blending enabled: 120.0 presents/s from 30.000 guest frames/s on the render "
         "thread (hold, in-between frames from render passes; no motion vectors)\n"},
        {"unknown mode", 1, 7, 120, 0, 60, 1, 120,
         "psxzorv: GL temporal frame blending enabled: 120.0 presents/s from 60.000 guest frames/s on the render "
         "thread (linear blend; no motion vectors)\n"},
        {"guest too slow", 1, 0, 144, 0, 0.5, 0, 0, "psxzorv: GL temporal frame blending disabled (host 144.0 Hz)\n"},
        {"guest too fast", 1, 0, 144, 0, 1200, 0, 0, "psxzorv: GL temporal frame blending disabled (host 144.0 Hz)\n"},
        {"present too fast", 1, 0, 60, 2000, 59.94, 0, 0, "psxzorv: GL temporal frame blending disabled (host 60.0 Hz)\n"},
        {"not asked", 0, 0, 144, 0, 59.94, 0, 0, "psxzorv: GL temporal frame blending disabled (host 144.0 Hz)\n"},
    };
    for (const auto& c : cases) {
        gl_interpolation_reset();
        EXPECT_EQ(set(c.enabled, c.mode, c.refresh, c.present, c.guest), c.log) << c.name;
        const GlInterpolationSettings& s = gl_interpolation_settings();
        EXPECT_EQ(s.enabled, c.on) << c.name;
        EXPECT_DOUBLE_EQ(s.present_hz, c.stored_present) << c.name;
        EXPECT_DOUBLE_EQ(s.guest_hz, c.on ? c.guest : 0.0) << c.name;
        EXPECT_DOUBLE_EQ(s.display_hz, c.refresh) << c.name;
        EXPECT_EQ(s.change_adaptive, c.mode == 1) << c.name;
        EXPECT_EQ(s.hold_mode, c.mode == 2) << c.name;
    }
}

// A history reset forgets the pass-generated frames with everything else: a generation marked valid
// shows whether one happened.
void mark_history() { pass_generation_record(0)->valid = 1; }
bool history_kept() { return pass_generation_record(0)->valid != 0; }

TEST_F(GlInterpolation, OnlyMeaningfulChangesStartANewHistory) {
    const struct {
        const char* name;
        void (*change)(void);
        bool resets;
    } cases[] = {
        {"same rates again", [] { gl_renderer_set_interpolation(1, 0, 144, 0, 59.94); }, false},
        {"same rates, other mode", [] { gl_renderer_set_interpolation(1, 1, 144, 0, 59.94); }, false},
        {"blend mode only", [] { gl_renderer_set_interpolation_blend(2); }, false},
        {"display change without a rate change", [] { gl_renderer_set_interpolation(1, 0, 100, 144, 59.94); }, false},
        {"present rate", [] { gl_renderer_set_interpolation(1, 0, 120, 0, 59.94); }, true},
        {"guest rate", [] { gl_renderer_set_interpolation(1, 0, 144, 0, 50.0); }, true},
        {"off", [] { gl_renderer_set_interpolation(0, 0, 144, 0, 59.94); }, true},
        {"suspend", [] { gl_renderer_set_interpolation_suspended(1); }, true},
        {"suspend given as 5", [] { gl_renderer_set_interpolation_suspended(5); }, true},
        {"flip-aware source", [] { gl_renderer_set_interpolation_source(1); }, true},
        {"source 3 is every vblank", [] { gl_renderer_set_interpolation_source(3); }, false},
    };
    for (const auto& c : cases) {
        gl_interpolation_reset();
        testing::internal::CaptureStdout();
        gl_renderer_set_interpolation(1, 0, 144, 0, 59.94);
        mark_history();
        c.change();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(!history_kept(), c.resets) << c.name;
    }
}

TEST_F(GlInterpolation, SuspendingTwiceResetsOnceAndKeepsTheSettings) {
    set(1, 1, 144, 0, 59.94);
    mark_history();
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_FALSE(history_kept());
    mark_history();
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_TRUE(history_kept()) << "suspended already: no second reset";
    EXPECT_EQ(gl_interpolation_settings().enabled, 1);
    EXPECT_EQ(gl_interpolation_settings().change_adaptive, 1);
}

TEST_F(GlInterpolation, TheFlipAwareSourceIsLoggedOnlyWhileOn) {
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation_source(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    gl_renderer_set_interpolation_source(0);
    set(1, 0, 144, 0, 59.94);
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation_source(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: GL temporal blending follows guest frame flips (flip-aware source)\n");
    int32_t flip_aware = 0;
    gl_renderer_interpolation_source_diag(&flip_aware, nullptr, nullptr, nullptr);
    EXPECT_EQ(flip_aware, 1);
}

TEST_F(GlInterpolation, ItPacesPresentsOnlyWithAContextWhileOnAndNotSuspended) {
    int fake_context = 0;
    const struct {
        const char* name;
        bool context, on, suspended;
        int owns;
    } cases[] = {
        {"no context", false, true, false, 0},
        {"off", true, false, false, 0},
        {"suspended", true, true, true, 0},
        {"on", true, true, false, 1},
    };
    for (const auto& c : cases) {
        gl_interpolation_reset();
        set(c.on ? 1 : 0, 0, 144, 0, 59.94);
        gl_renderer_set_interpolation_suspended(c.suspended);
        g_gl_ctx.context = c.context ? &fake_context : nullptr;
        EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), c.owns) << c.name;
    }
}

TEST_F(GlInterpolation, DiagnosticsReportTheStoredStateAndSkipNullOutputs) {
    set(1, 0, 144, 0, 59.94);
    gl_renderer_set_interpolation_suspended(1);
    int32_t enabled = -1, suspended = -1;
    double refresh = 0, present = 0;
    gl_renderer_interpolation_diag(&enabled, &suspended, nullptr, &refresh, &present, nullptr);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(suspended, 1);
    EXPECT_DOUBLE_EQ(refresh, 144.0);
    EXPECT_DOUBLE_EQ(present, 144.0);
}

TEST_F(GlInterpolation, TheDiagnosticsSwitchIsReadAtEverySet) {
    const struct {
        const char* value;
        int on;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"0yes", 0}, {"1", 1}, {"yes", 1}};
    for (const auto& c : cases) {
        if (c.value) setenv("PSX_GL_INTERP_DIAG", c.value, 1);
        else unsetenv("PSX_GL_INTERP_DIAG");
        set(1, 0, 144, 0, 59.94);
        EXPECT_EQ(gl_interpolation_settings().diag, c.on) << (c.value ? c.value : "unset");
    }
}

}  // namespace

}  // namespace gl_interpolation_test
