// The in-game menu's antialiasing and dithering rows: what the menu chose stays on the renderer
// through the mods' later look changes, is what a mod's "default" returns to, and is remembered in
// settings.toml.
#include <gtest/gtest.h>

#include <string>

#include "config/settings/user_settings.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/menu_host/menu_host.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "mods/runtime/host_enhancements.h"
#include "support/scratch_dir.h"

namespace menu_picture_choices_test {

namespace {

constexpr int kAntialiasing = 9;  // session codes of the menu's rows
constexpr int kDithering = 14;

class MenuPictureChoices : public testing::Test {
protected:
    void SetUp() override {
        saved_ = presentation_state();
        texture_ = gr_texture_filter();
        smoothing_ = frame_texture_filter();
        scanlines_ = gl_renderer_get_scanlines(&strength_);
        fmv_ = gl_renderer_settings().fmv_filter;
        dithering_ = gl_renderer_dithering();
        aa_ = gl_renderer_post_aa();
        menu_host_reset();
        psx_host_enh_reset();
        menu_host_set_settings_path(settings_.c_str());
        // The session: dithering on, antialiasing off, no environment override.
        PresentationState& p = presentation_state();
        p.dithering = 1;
        p.aa_mode = 0;
        p.aa_env_override = -1;
        session_host_look();
    }
    void TearDown() override {
        MenuHostRequests r{};
        menu_host_take_requests(&r);
        menu_host_reset();
        menu_host_set_settings_path("");
        psx_host_enh_reset();
        presentation_state() = saved_;
        gr_set_texture_filter(texture_);
        frame_set_texture_filter(smoothing_);
        gl_renderer_set_scanlines(scanlines_, strength_);
        psx_video_set_scanlines(scanlines_, strength_);
        gl_renderer_set_fmv_filter(unsigned(fmv_));
        gl_renderer_set_dithering(unsigned(dithering_));
        gl_renderer_set_post_aa(unsigned(aa_));
        gpu_set_screen_kind(saved_.screen_kind);
    }

    // What the menu posts for a row, taken and applied as the service does.
    static void menu_row(int code, int value) {
        ASSERT_EQ(menu_host_table()->session_set(code, value), 1);
        MenuHostRequests r{};
        menu_host_take_requests(&r);
        menu_host_apply_picture_choices(r.antialiasing, r.dithering);
    }

    testsupport::ScopedEnv no_dithering_env_{"PSX_DITHERING", nullptr};
    testsupport::ScratchDir dir_{"menu_picture_choices"};
    const std::string settings_ = dir_.file("settings.toml");

private:
    PresentationState saved_;
    int texture_ = 0, smoothing_ = 0, scanlines_ = 0, fmv_ = 0, dithering_ = 0, aa_ = 0;
    float strength_ = 0.0f;
};

// The mods' look as a package's options give it; empty texts leave a group out.
struct ModLook {
    bool scanlines;
    const char* dithering;  // the image group's option
    const char* aa;         // the post-processing group's option
};

void request(const ModLook& look) {
    psx_host_enh_reset();
    psx_host_enh_request_crt(psx_host_enh_parse_screen_kind("crt"), look.scanlines ? 1 : 0, 50);
    if (look.dithering[0] != '\0') {
        psx_host_enh_request_image(-1, -1, -1);
        psx_host_enh_request_image_dithering(psx_host_enh_parse_dithering(look.dithering));
    }
    if (look.aa[0] != '\0') psx_host_enh_request_post(psx_host_enh_parse_post_aa(look.aa), -1, 0, -1, "");
}

// Menu choices and package changes one after another: a change of another option (the scanlines)
// keeps what the menu chose, a package's own new value replaces it, and its "default" (or the
// group left out) returns to the menu's newest choice rather than to the session's start.
TEST_F(MenuPictureChoices, TheMenusChoiceStaysUntilThePlayerChangesIt) {
    struct Step {
        const char* name;
        int menu_dithering, menu_aa;  // -1: no menu change
        bool look_change;             // a package changes the look after it
        ModLook look;
        int want_dithering, want_aa;
    };
    const Step steps[] = {
        {"package chooses", -1, -1, true, {false, "fine", "fxaa"}, 2, 1},
        {"menu chooses", 0, 2, false, {}, 0, 2},
        {"scanlines change", -1, -1, true, {true, "fine", "fxaa"}, 0, 2},
        {"package back at default", -1, -1, true, {true, "default", "default"}, 0, 2},
        {"package chooses again", -1, -1, true, {true, "native", "fxaa"}, 1, 1},
        {"menu chooses again", 2, 0, false, {}, 2, 0},
        {"scanlines off", -1, -1, true, {false, "native", "fxaa"}, 2, 0},
        {"groups left out", -1, -1, true, {false, "", ""}, 2, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.menu_dithering >= 0) menu_row(kDithering, s.menu_dithering);
        if (s.menu_aa >= 0) menu_row(kAntialiasing, s.menu_aa);
        if (s.look_change) {
            request(s.look);
            ASSERT_EQ(host_look_apply_live(), 1);
        }
        EXPECT_EQ(gl_renderer_dithering(), s.want_dithering);
        EXPECT_EQ(gl_renderer_post_aa(), s.want_aa);
        EXPECT_EQ(presentation_state().dithering, s.want_dithering);
        EXPECT_EQ(presentation_state().aa_mode, s.want_aa) << "what a new window takes";
    }
    const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(settings_, false);
    EXPECT_EQ(saved.player_setting_values.at("video.dithering"), "fine");
    EXPECT_EQ(saved.player_setting_values.at("video.antialiasing_mode"), "off");
}

// A row changed alone leaves the other one where it is, on the renderer and in settings.toml.
TEST_F(MenuPictureChoices, OneRowChangesOnlyItsOwnValue) {
    request({false, "fine", "fxaa"});
    ASSERT_EQ(host_look_apply_live(), 1);
    menu_row(kDithering, 0);
    request({true, "fine", "fxaa"});
    ASSERT_EQ(host_look_apply_live(), 1);
    EXPECT_EQ(gl_renderer_dithering(), 0);
    EXPECT_EQ(gl_renderer_post_aa(), 1) << "the package's antialiasing stands";
    const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(settings_, false);
    EXPECT_EQ(saved.player_setting_values.at("video.dithering"), "off");
    EXPECT_EQ(saved.player_setting_values.count("video.antialiasing_mode"), 0u);
}

}  // namespace

}  // namespace menu_picture_choices_test
