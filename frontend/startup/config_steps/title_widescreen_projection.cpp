// Widescreen projection refresh and the native-wide switch.
#include "frontend/startup/config_steps/title_widescreen_projection.h"

#include <cmath>
#include <cstdint>
#include <numeric>

#include "config/settings/player_settings_apply.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/display.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "runtime/trace/fntrace.h"
#include "state/netplay.h"

namespace {

struct Projection {
    bool hold = false;
    int last_mode = -1;
    int last_w = 0, last_h = 0;
    int native_wide = -1;  // -1: the title's switch
};

Projection projection;

bool native_wide_on() {
    return projection.native_wide >= 0 ? projection.native_wide != 0 : game_run_values().native_wide;
}

// The field-of-view scale as (1000, d), d the scale x 1000 rounded half up (at least 1); (1, 1) for none.
void apply_fov_scale() {
    const double s = player_settings_run_values().fov_scale;
    if (!(s > 0.0) || s == 1.0) {
        gte_set_fov_scale(1, 1);
        return;
    }
    const double d = std::floor(s * 1000.0 + 0.5);
    gte_set_fov_scale(1000, d <= 1.0 ? 1 : int32_t(d));
}

}  // namespace

void widescreen_projection_reset(void) { projection = Projection{}; }

int widescreen_projection_held(void) { return projection.hold ? 1 : 0; }

void widescreen_display_aspect(int* w, int* h) {
    frame_display_aspect(w, h);
    if (3 * *w > 4 * *h) return;
    *w = game_run_values().aspect_width;
    *h = game_run_values().aspect_height;
}

extern "C" void refresh_widescreen_projection(void) {
    const GameRunValues& g = game_run_values();
    if (!projection.hold && !fntrace_is_game_started()) {
        projection.hold = true;
        projection.last_mode = -1;
        gte_set_display_aspect(4, 3);
        gpu_ws_configure(4, 3, g.sprite_anchor_addr, 0, 0);
    }
    apply_fov_scale();
    // The frame loop refreshes once the game has started; that ends the hold.
    if (projection.hold && fntrace_is_game_started()) projection.hold = false;
    if (projection.hold) return;
    int w = 4, h = 3;
    widescreen_display_aspect(&w, &h);
    const bool four_three = 3 * w == 4 * h;
    const bool split_mode = g.local_viewport_split;
    const bool netplay = psx_netplay_active() != 0;
    const bool native_renderer = !g.local_viewport_projection;
    int mode;
    if (split_mode && (native_renderer || netplay)) {
        const bool split = !native_renderer && netplay && gpu_last_frame_vertical_split_screen();
        mode = four_three || split ? 0 : 2;
    } else if (four_three || native_wide_on()) {
        mode = four_three ? 0 : 2;
    } else if (gpu_ws_local_view_only()) {
        mode = 0;
    } else {
        mode = 1;
        if (split_mode && netplay && gpu_last_frame_vertical_split_screen() && 3 * w > 4 * h) {
            GpuDisplayInfo info;
            gpu_get_display_info(&info);
            if (h >= 1 && !info.depth24 && !info.disabled && info.width >= 2 && info.height != 0) {
                const int64_t wide = 2 * int64_t(w);
                const int64_t d = std::gcd(wide, int64_t(h));
                if (wide / d <= INT32_MAX) {
                    w = int(wide / d);
                    h = int(h / d);
                }
            }
        }
    }
    if (mode == projection.last_mode && w == projection.last_w && h == projection.last_h) return;
    projection.last_mode = mode;
    projection.last_w = w;
    projection.last_h = h;
    if (mode == 1)
        gte_set_display_aspect(w, h);
    else
        gte_set_display_aspect(4, 3);
    gpu_ws_configure(w, h, g.sprite_anchor_addr, g.hud_sprt_squash ? 1 : 0, mode);
}

extern "C" void psx_ws_set_native_wide(int on) {
    projection.native_wide = on != 0 ? 1 : 0;
    projection.last_mode = -1;
    refresh_widescreen_projection();
}

extern "C" int psx_ws_get_native_wide(void) { return native_wide_on() ? 1 : 0; }
