// Native-wide target and view window.
#include <algorithm>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/views/ws_view.h"
#include "gpu/widescreen/views/ws_viewport.h"

namespace {

struct View {
    uint32_t anchor_x_addr = 0, lower_addr = 0, upper_addr = 0, enable_addr = 0;
    bool bounds_override = false;
    int32_t override_lower = 0, override_upper = 0;
    bool manual = false;
    WsViewWindow window = {};
    int64_t sample_frame = -1;
};

View view;

bool wide_aspect() {
    const WsConfig& c = ws_config();
    return 3 * c.aspect_w > 4 * c.aspect_h;
}

bool anchor_configured() {
    return view.anchor_x_addr != 0 && view.lower_addr != 0 && view.upper_addr != 0 && view.enable_addr != 0;
}

int32_t display_width() {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width == 0 ? 320 : int32_t(info.width);
}

bool wide_frame() { return ws_config().mode == 2 && !gpu_ws_present_native_43(); }

WsViewWindow symmetric(int32_t e) { return WsViewWindow{e, e, 0, 0, 0}; }

}  // namespace

void ws_view_reset(void) { view = View{}; }

bool ws_view_window_configured(void) { return view.manual || anchor_configured(); }

WsViewWindow ws_view_window(void) {
    const int64_t f = ws_frame();
    if (ws_view_enabled() && (view.sample_frame == f || view.sample_frame + 1 == f)) return view.window;
    return symmetric(wide_frame() ? ws_nw_configured_offset() : 0);
}

extern "C" {

int32_t ws_nw_configured_offset(void) {
    const WsConfig& c = ws_config();
    if (c.mode != 2 || !wide_aspect()) return 0;
    int32_t offset = 0;
    if (ws_local_viewport_layout(nullptr, nullptr, nullptr, &offset)) return offset;
    const int64_t w = display_width();
    const int64_t d = 3 * int64_t(c.aspect_w) - 4 * int64_t(c.aspect_h);
    return int32_t((d * w + 4 * c.aspect_h) / (8 * int64_t(c.aspect_h)));
}

int32_t gpu_ws_configured_x_reveal(void) { return ws_nw_configured_offset(); }

int32_t ws_nw_extra(void) { return wide_frame() ? 2 * ws_nw_configured_offset() : 0; }

int32_t ws_nw_present_width(void) {
    int32_t present = 0;
    if (ws_local_viewport_layout(nullptr, nullptr, &present, nullptr)) return present;
    return display_width() + ws_nw_extra();
}

void ws_nw_sync_target(void) {
    if (!wide_frame()) {
        gr_wide_set_view(0, 0, 0, 0);
        gr_wide_disable_target();
        return;
    }
    gr_wide_configure(ws_nw_present_width(), ws_nw_configured_offset());
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int32_t left = g_gpu.draw_area_left, right = g_gpu.draw_area_right;
    const int32_t top = g_gpu.draw_area_top, bottom = g_gpu.draw_area_bottom;
    int32_t base = 0, width = 0;
    if (ws_local_viewport_layout(&base, &width, nullptr, nullptr) && info.height > 0) {
        if (right >= base && left < base + width && bottom >= top) {
            gr_wide_set_target(base);
            return;
        }
    }
    if (!gpu_ws_local_viewport_configured()) {
        const int32_t dx = int32_t(info.x), dy = int32_t(info.y);
        const int32_t dw = int32_t(info.width), dh = int32_t(info.height);
        if (!info.disabled && !info.depth24 && dw > 0 && dh > 0 && right >= dx && left < dx + dw && bottom >= dy &&
            top < dy + dh) {
            gr_wide_set_target(dx);
            return;
        }
        if (g_gpu.display_x_history_count > 0) {
            const int32_t* history = g_gpu.display_x_history;
            const int32_t* end = history + g_gpu.display_x_history_count;
            if (std::find(history, end, left) != end)
                gr_wide_set_target(left);
            else
                gr_wide_disable_target();
            return;
        }
    }
    gr_wide_disable_target();
}

void gpu_ws_set_view_anchor(uint32_t anchor_x_addr, uint32_t lower_addr, uint32_t upper_addr, uint32_t enable_addr) {
    view.anchor_x_addr = anchor_x_addr;
    view.lower_addr = lower_addr;
    view.upper_addr = upper_addr;
    view.enable_addr = enable_addr;
    view.manual = false;
    view.bounds_override = false;
    view.window = {};
    view.sample_frame = -1;
    gr_wide_set_view(0, 0, 0, 0);
}

void gpu_ws_set_view_bounds_override(int on, int32_t lower, int32_t upper) {
    view.override_lower = lower;
    view.override_upper = upper;
    if (upper >= lower) view.bounds_override = on != 0;
}

void gpu_ws_set_manual_view_anchor(int on, int32_t x) {
    if (on) {
        view.manual = true;
        const int32_t e = ws_nw_configured_offset();
        x = std::clamp(x, -e, e);
        view.window = WsViewWindow{e + x, e - x, x, 0, 0};
        view.sample_frame = ws_frame();
        gr_wide_set_view(ws_view_enabled(), x, 0, 0);
        return;
    }
    const bool was_on = view.manual;
    view.manual = false;
    if (was_on && !anchor_configured()) {
        view.sample_frame = -1;
        gr_wide_set_view(0, 0, 0, 0);
    }
}

int ws_view_enabled(void) {
    if (ws_config().mode != 2) return 0;
    if (!view.manual && !anchor_configured()) return 0;
    if (gpu_ws_present_native_43()) return 0;
    int32_t width = 0;
    if (!ws_local_viewport_layout(nullptr, &width, nullptr, nullptr)) width = display_width();
    return width <= 384 ? 1 : 0;
}

void ws_view_sample(void) {
    if (view.manual || !ws_view_enabled()) return;
    const int32_t e = wide_frame() ? ws_nw_configured_offset() : 0;
    const int32_t x = ws_read_s16(view.anchor_x_addr);
    const int32_t lo = view.bounds_override ? view.override_lower : ws_read_s16(view.lower_addr);
    const int32_t hi = view.bounds_override ? view.override_upper : ws_read_s16(view.upper_addr);
    WsViewWindow w = symmetric(e);
    if (lo <= x && x <= hi && e > 0) {
        const int32_t left_room = x - lo, right_room = hi - x;
        w.right_reveal = std::min(right_room, 2 * e - std::min(left_room, e));
        const int32_t t = 2 * e - w.right_reveal;
        w.left_reveal = std::min(left_room, t);
        const int32_t u = t - w.left_reveal;
        w.left_pad = u / 2;
        w.right_pad = u - w.left_pad;
        w.shift = w.left_reveal + w.left_pad - e;
    }
    if (ws_read_u8(view.enable_addr) == 0) w = symmetric(e);
    view.window = w;
    view.sample_frame = ws_frame();
}

int gpu_ws_view_anchor_configured(void) { return anchor_configured() ? 1 : 0; }

void gpu_ws_view_sample(int32_t* a, int32_t* b, uint64_t* frame) {
    *a = view.window.left_pad;
    *b = view.window.right_pad;
    *frame = view.sample_frame < 0 ? 0 : uint64_t(view.sample_frame);
}

int gpu_ws_nw_target_buffers(const int32_t** xs) {
    *xs = g_gpu.display_x_history;
    return int(g_gpu.display_x_history_count);
}

}  // extern "C"
