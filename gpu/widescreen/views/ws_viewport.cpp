// Local viewport and split view: the split test, the per-player layout and the width sites.
#include <algorithm>

#include "gpu/display.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/views/ws_netplay_viewport.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gpu/widescreen/views/ws_viewport.h"

namespace {

struct Viewport {
    bool on = false;
    bool right_half = false;
    bool native_wide = false;
    int32_t width_site_count = 0;
    uint32_t width_sites[16] = {};
    uint32_t gate_addr = 0;
    int32_t gate_count = 0;
    uint32_t gate_values[16] = {};
};

Viewport vp;

bool gate_open() {
    if (vp.gate_addr == 0 || vp.gate_count == 0) return true;
    const uint32_t word = ws_read_u32(vp.gate_addr);
    return std::find(vp.gate_values, vp.gate_values + vp.gate_count, word) != vp.gate_values + vp.gate_count;
}

bool split_test() { return g_gpu.split_age_left < 9 && g_gpu.split_age_right < 9 && gate_open(); }

}  // namespace

void ws_viewport_reset(void) { vp = Viewport{}; }

void ws_viewport_sites_mark(uint64_t* filter) {
    for (int i = 0; i < vp.width_site_count; ++i) ws_filter_mark(filter, vp.width_sites[i]);
}

bool ws_local_viewport_native_wide_split(void) { return vp.on && vp.native_wide && split_test(); }

extern "C" {

void gpu_ws_set_local_viewport_width_sites(const uint32_t* sites, int count) {
    vp.width_site_count = sites ? std::clamp(count, 0, 16) : 0;
    for (int i = 0; i < vp.width_site_count; ++i) vp.width_sites[i] = sites[i] & 0x1FFFFFFFu;
    ws_interp_refresh();
}
void gpu_ws_set_local_viewport_native_wide(int on) { vp.native_wide = on != 0; }
void gpu_ws_set_local_viewport_state_gate(uint32_t address, const uint32_t* values, int count) {
    vp.gate_count = values ? std::clamp(count, 0, 16) : 0;
    vp.gate_addr = vp.gate_count > 0 ? address : 0;
    std::copy(values, values + vp.gate_count, vp.gate_values);
}
void gpu_ws_set_netplay_local_viewport(int on, int local_port) {
    vp.on = on != 0;
    vp.right_half = local_port == 1;
    ws_nw_sync_target();
}

int ws_local_viewport_layout(int32_t* base_x, int32_t* viewport_width, int32_t* present_width, int32_t* offset) {
    const WsConfig& c = ws_config();
    if (!vp.on || c.mode != 2 || 3 * c.aspect_w <= 4 * c.aspect_h || !split_test()) return 0;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int64_t wd = info.width;
    if (info.disabled || info.depth24 || wd < 2 || info.height == 0 || (wd & 1)) return 0;
    const int64_t v = wd / 2;
    const int64_t full = std::max(v, (wd * 3 * c.aspect_w + 2 * c.aspect_h) / (4 * int64_t(c.aspect_h)));
    const int64_t extra = full - v;
    if (extra <= 1) return 0;
    if (base_x) *base_x = int32_t(info.x + (vp.right_half ? v : 0));
    if (viewport_width) *viewport_width = int32_t(v);
    if (present_width) *present_width = int32_t(v + 2 * (extra / 2));
    if (offset) *offset = int32_t(extra / 2);
    return 1;
}

int32_t gpu_ws_netplay_local_viewport_base_x(void) {
    int32_t x = 0;
    return ws_local_viewport_layout(&x, nullptr, nullptr, nullptr) ? x : 0;
}
int32_t gpu_ws_netplay_local_viewport_width(void) {
    int32_t present = 0;
    return ws_local_viewport_layout(nullptr, nullptr, &present, nullptr) ? present : 0;
}

int32_t ws_disp_w(void) {
    int32_t width = 0;
    if (ws_local_viewport_layout(nullptr, &width, nullptr, nullptr)) return width;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width == 0 ? 320 : int32_t(info.width);
}
int32_t gpu_ws_display_width(void) { return ws_disp_w(); }
int32_t ws_disp_x(void) {
    int32_t x = 0;
    return ws_local_viewport_layout(&x, nullptr, nullptr, nullptr) ? x : 0;
}

int psx_ws_is_local_viewport_width_site(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return std::find(vp.width_sites, vp.width_sites + vp.width_site_count, p) != vp.width_sites + vp.width_site_count;
}

int32_t psx_ws_local_viewport_width(int32_t v) {
    const WsConfig& c = ws_config();
    if (!vp.on || c.mode != 1 || !split_test() || v <= 0) return v;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (int64_t(info.width) != 2 * int64_t(v)) return v;
    return int32_t((int64_t(v) * c.ratio_num + c.ratio_den - 1) / c.ratio_den);
}

int gpu_last_frame_vertical_split_screen(void) { return split_test() ? 1 : 0; }
int ws_vertical_split_active(void) { return split_test() ? 1 : 0; }
int gpu_vertical_split_debug(int* split, int* left_counter, int* right_counter) {
    const int s = split_test() ? 1 : 0;
    if (split) *split = s;
    if (left_counter) *left_counter = g_gpu.split_age_left;
    if (right_counter) *right_counter = g_gpu.split_age_right;
    return s;
}

int gpu_ws_local_viewport_configured(void) { return vp.on ? 1 : 0; }
int gpu_ws_local_viewport_gate(void) { return gate_open() ? 1 : 0; }
void gpu_ws_vertical_split_counts(int32_t* a, int32_t* b) {
    *a = g_gpu.split_age_left;
    *b = g_gpu.split_age_right;
}

}  // extern "C"
