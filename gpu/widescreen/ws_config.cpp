// Widescreen configuration of the title: mode, aspect, ratio, the option switches and the x margin.
#include <algorithm>

#include "gpu/display.h"
#include "gpu/enhancements.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gpu/widescreen/ws_transforms.h"
#include "gpu/widescreen/views/ws_view.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

static WsConfig config_at_load() {
    WsConfig c{};
    c.aspect_w = 4;
    c.aspect_h = 3;
    c.ratio_num = c.ratio_den = 1;
    c.margin_override = -1;
    c.screen_w_imm_count = c.screen_h_imm_count = 2;
    c.screen_w_imms[0] = 320;
    c.screen_w_imms[1] = 321;
    c.screen_h_imms[0] = 224;
    c.screen_h_imms[1] = 241;
    return c;
}

static WsConfig cfg = config_at_load();

const WsConfig& ws_config(void) { return cfg; }
void ws_config_reset(void) { cfg = config_at_load(); }

void gpu_ws_reset(void) {
    ws_config_reset();
    ws_sites_reset();
    ws_cone_reset();
    ws_scene_reset();
    ws_view_reset();
    ws_viewport_reset();
    ws_backdrop_reset();
    ws_bg2d_reset();
    ws_tags_reset();
    ws_prepass_reset();
    ws_transforms_reset();
    ws_bdx = WsBdx{};
    ws_interp_refresh();
}

uint32_t ws_frame(void) { return static_cast<uint32_t>(psx_host_frame_count()); }

int64_t ws_div_round(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

// ---- guest memory ----

static uint8_t* guest_bytes(uint32_t address, uint32_t size) {
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p < 0x00800000u) {
        uint8_t* ram = memory_get_ram_ptr();
        const uint32_t bytes = memory_get_ram_bytes();
        if (!ram || bytes == 0) return nullptr;
        const uint32_t offset = p % bytes;
        return offset + size <= bytes ? ram + offset : nullptr;
    }
    if (p >= 0x1F800000u && p + size <= 0x1F800400u) {
        uint8_t* scratch = memory_get_scratchpad_ptr();
        return scratch ? scratch + (p - 0x1F800000u) : nullptr;
    }
    return nullptr;
}

uint32_t ws_read_u32(uint32_t address) {
    const uint8_t* b = guest_bytes(address & ~3u, 4);
    return b ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
}
uint32_t ws_read_u16(uint32_t address) {
    const uint8_t* b = guest_bytes(address & ~1u, 2);
    return b ? uint32_t(b[0]) | uint32_t(b[1]) << 8 : 0;
}
int32_t ws_read_s16(uint32_t address) { return int16_t(ws_read_u16(address)); }
uint32_t ws_read_u8(uint32_t address) {
    const uint8_t* b = guest_bytes(address, 1);
    return b ? b[0] : 0;
}
void ws_write_u16(uint32_t address, uint32_t value) {
    uint8_t* b = guest_bytes(address & ~1u, 2);
    if (!b) return;
    b[0] = uint8_t(value);
    b[1] = uint8_t(value >> 8);
    memory_note_ram_rewritten();
}

// ---- aspect and mode ----

static int32_t gcd32(int32_t a, int32_t b) {
    while (b != 0) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

extern "C" void gpu_ws_configure(int32_t aspect_w, int32_t aspect_h, uint32_t sprite_anchor_addr,
                                 uint32_t hud_sprt_squash, int32_t mode) {
    cfg.aspect_w = aspect_w < 1 ? 4 : aspect_w;
    cfg.aspect_h = aspect_h < 1 ? 3 : aspect_h;
    cfg.mode = mode;
    cfg.ratio_num = cfg.ratio_den = 1;
    if (mode == 1) {
        const int32_t g = gcd32(4 * cfg.aspect_h, 3 * cfg.aspect_w);
        cfg.ratio_num = 3 * cfg.aspect_w / g;
        cfg.ratio_den = 4 * cfg.aspect_h / g;
    }
    cfg.sprite_anchor_addr = sprite_anchor_addr;
    cfg.hud_sprt_squash = hud_sprt_squash;
    // The scene classification counts projections only while widescreen is on.
    gte_hooks_set(GTE_HOOKS_WIDESCREEN, mode != 0);
    ws_nw_sync_target();
}

extern "C" int gpu_ws_mode(void) { return cfg.mode; }
extern "C" void gpu_ws_ratio(int32_t* p, int32_t* q) {
    *p = cfg.ratio_num;
    *q = cfg.ratio_den;
}
extern "C" int gpu_ws_clear_reveal(void) { return cfg.clear_reveal ? 1 : 0; }
extern "C" int gpu_ws_left_hud_range(uint32_t* low, uint32_t* high) {
    *low = cfg.left_hud_lo;
    *high = cfg.left_hud_hi;
    return cfg.left_hud_hi > cfg.left_hud_lo ? 1 : 0;
}

// ---- margins ----

int32_t ws_margin_display_width(void) {
    int32_t x = 0, width = 0;
    if (ws_local_viewport_layout(&x, &width, nullptr, nullptr)) return width;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return static_cast<int32_t>(std::min<uint32_t>(info.width, 640));
}

int32_t ws_scale_to_320(int32_t m, int32_t w) {
    if (w < 64 || w == 320 || w == 321) return m;
    return (m * 160 + w / 4) / (w / 2);
}

extern "C" int32_t psx_ws_x_margin(void) {
    if (cfg.local_view_only && !cfg.local_view_scope) return 0;
    if (cfg.margin_override >= 0) return cfg.margin_override;
    if (cfg.mode == 2 && 3 * cfg.aspect_w > 4 * cfg.aspect_h) {
        int32_t offset = ws_nw_configured_offset();
        if (ws_view_window_configured()) offset *= 2;
        return offset + cfg.cull_guard_pixels;
    }
    if (cfg.ratio_num == cfg.ratio_den) return 0;
    if (gpu_ws_present_native_43()) return 0;
    const int32_t w = ws_margin_display_width();
    const int32_t half = w < 64 ? 160 : w / 2;
    return (half * (cfg.ratio_num - cfg.ratio_den) + cfg.ratio_den / 2) / cfg.ratio_den + cfg.cull_guard_pixels;
}

extern "C" int32_t psx_ws_x_margin_320(void) { return ws_scale_to_320(psx_ws_x_margin(), ws_margin_display_width()); }

extern "C" int32_t psx_ws_activation_margin(void) {
    const int32_t m = psx_ws_x_margin();
    return m > 0 ? m + cfg.activation_guard_pixels : 0;
}

extern "C" int gpu_ws_precise_nclip_enabled(void) { return cfg.precise_nclip && psx_ws_x_margin() > 0 ? 1 : 0; }
bool gpu_ws_precise_nclip_option(void) { return cfg.precise_nclip; }
extern "C" void gpu_ws_set_margin_override(int32_t n) { cfg.margin_override = n >= 0 ? n : -1; }
extern "C" void gpu_ws_set_local_view_only(int on) { cfg.local_view_only = on != 0; }
extern "C" int gpu_ws_local_view_only(void) { return cfg.local_view_only ? 1 : 0; }
extern "C" void gpu_ws_set_local_view_scope(int on) { cfg.local_view_scope = on != 0; }

// ---- the title's switches ----

static bool flag(int64_t v) { return static_cast<uint32_t>(v) != 0; }

static int32_t copy_gate(uint32_t* dst, const uint32_t* values, int count) {
    const int32_t n = values ? std::clamp(count, 0, 16) : 0;
    std::fill(dst, dst + 16, 0u);
    std::copy(values, values + n, dst);
    return n;
}

extern "C" {

// A new switch starts from an empty grouping: no items, no groups, no rank, counters at 0.
void gpu_ws_set_auto_ui_squash(int on) {
    cfg.auto_ui_squash = flag(on);
    ws_prepass_reset();
}
void gpu_ws_set_auto_ui_in_place(int on) { cfg.auto_ui_in_place = flag(on); }
void gpu_ws_set_auto_ui_proportional(int on) { cfg.auto_ui_proportional = flag(on); }
void gpu_ws_set_full_2d(int on) { cfg.full_2d = flag(on); }
void gpu_ws_set_gte_game_mode(int on) { cfg.gte_game_mode = flag(on); }
void gpu_ws_set_precise_nclip(int on) {
    cfg.precise_nclip = flag(on);
    gpu_pgxp_rederive_enable();
}
void gpu_ws_set_gameplay_state_gate(uint32_t address, const uint32_t* values, int count) {
    cfg.gameplay_gate_addr = address;
    cfg.gameplay_gate_count = copy_gate(cfg.gameplay_gate_values, values, count);
}
void gpu_ws_set_nw_hud_corners(int on) { cfg.nw_hud_corners = flag(on); }
void gpu_ws_set_nw_hud_tag_rects(int on) { cfg.nw_hud_rect_tagging = flag(on); }
void gpu_ws_set_nw_left_hud_packet_range(uint32_t low, uint32_t high) {
    cfg.left_hud_lo = low & 0x1FFFFFFFu;
    cfg.left_hud_hi = high & 0x1FFFFFFFu;
}
void gpu_ws_set_nw_backdrop(int on) { cfg.nw_backdrop = flag(on); }
void gpu_ws_set_nw_flat_backdrop(int on) { cfg.nw_flat_backdrop = flag(on); }
int gpu_ws_nw_flat_backdrop_enabled(void) { return cfg.nw_flat_backdrop ? 1 : 0; }
void gpu_ws_set_nw_phase_backdrop(int on) { cfg.nw_phase_backdrop = flag(on); }
void gpu_ws_set_nw_textured_edges(int on, int32_t scale_percent) {
    cfg.nw_textured_edges = flag(on);
    cfg.nw_textured_edge_scale = scale_percent;
}
void gpu_ws_set_clear_reveal(int on) { cfg.clear_reveal = flag(on); }
void gpu_ws_set_cull_guard_pixels(int32_t pixels) { cfg.cull_guard_pixels = std::clamp(pixels, 0, 256); }
void gpu_ws_set_activation_guard_pixels(int32_t pixels) { cfg.activation_guard_pixels = std::clamp(pixels, 0, 256); }
void gpu_ws_set_auto_hooks(int auto_screen_x, int auto_backdrop) {
    cfg.auto_screen_x = flag(auto_screen_x);
    cfg.auto_backdrop = flag(auto_backdrop);
    ws_interp_refresh();
}
int psx_ws_auto_cull_on(void) { return cfg.auto_screen_x ? 1 : 0; }
void gpu_ws_set_cull_imms(const uint32_t* width_imms, int width_count, const uint32_t* height_imms,
                          int height_count) {
    if (width_imms && width_count >= 1) {
        cfg.screen_w_imm_count = std::min(width_count, 8);
        for (int i = 0; i < cfg.screen_w_imm_count; ++i) cfg.screen_w_imms[i] = int32_t(width_imms[i]);
    }
    if (height_imms && height_count >= 1) {
        cfg.screen_h_imm_count = std::min(height_count, 8);
        for (int i = 0; i < cfg.screen_h_imm_count; ++i) cfg.screen_h_imms[i] = int32_t(height_imms[i]);
    }
}

}  // extern "C"
