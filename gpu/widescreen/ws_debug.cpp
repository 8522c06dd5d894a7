// Widescreen debug reports: the state record the presenter's frame ring and the debug server read,
// and the UI-group report.
#include "gpu/widescreen/ws_debug.h"

#include <cstdarg>
#include <cstdio>

#include "gpu/gp0/gp0_execute.h"
#include "gpu/widescreen/culling/ws_cone.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/ws_transforms.h"
#include "gpu/widescreen/ws_ui_groups.h"
#include "gpu/widescreen/views/ws_view.h"
#include "gpu/widescreen/views/ws_viewport.h"

extern "C" void gpu_ws_get_debug(GpuWsDebugInfo* out) {
    if (!out) return;
    GpuWsDebugInfo d{};
    const WsConfig& c = ws_config();
    const bool native_43 = gpu_ws_present_native_43() != 0;
    d.active = c.ratio_num != c.ratio_den ? 1 : 0;
    d.wide = d.active && !native_43 ? 1 : 0;
    d.gameplay = uint32_t(ws_game_mode());
    d.native_43 = native_43 ? 1 : 0;
    d.x_margin = psx_ws_x_margin();
    d.activation_margin = psx_ws_activation_margin();
    d.ratio_den = c.ratio_den;
    d.ratio_num = c.ratio_num;
    d.mode = c.mode;
    d.native_wide_extra = ws_nw_extra();
    d.view_applies = uint32_t(ws_view_enabled());
    const WsViewWindow v = ws_view_window();
    d.left_reveal = v.left_reveal;
    d.right_reveal = v.right_reveal;
    d.shift = v.shift;
    d.left_pad = v.left_pad;
    d.right_pad = v.right_pad;
    d.frame = ws_frame();
    d.arena_generation = gpu_ws_bg_layer_generation();
    const WsSceneDebug s = ws_scene_debug();
    d.last_sprite_tag_frame = s.last_sprite_tag;
    d.last_phase_frame = ws_last_phase_frame();
    d.previous_projection_count = s.previous_projection_count;
    d.last_repeated_3d_frame = s.last_repeated_3d;
    d.previous_offscreen_count = int32_t(gp0_offscreen_tracker()->previous_count);
    d.last_repeated_offscreen_frame = s.last_repeated_offscreen;
    d.auto_ui_squash = c.auto_ui_squash;
    d.auto_ui_in_place = c.auto_ui_in_place;
    d.dense = uint32_t(ws_prepass_dense());
    d.prepass_rank = ws_prepass_rank();
    d.group_counters[0] = ws_auto_ui_transform_count();
    d.group_counters[1] = ws_prepass_stats().invalidations;
    const WsConeDebug cone = ws_cone_debug();
    for (int i = 0; i < 8; i++) d.cone_counters[i] = cone.counters[i];
    for (int i = 0; i < 3; i++) d.longest_queues[i] = cone.longest_queues[i];
    d.angle_calls = cone.angle_calls;
    d.angle_calls_unwidened = cone.angle_unwidened;
    d.angle_max_in = cone.angle_max_in;
    d.angle_max_out = cone.angle_max_out;
    const WsBdxResults& r = ws_bdx.results;
    d.backdrop_confirmed = uint32_t(ws_bdx_confirmed_at(ws_frame()));
    d.bdx_last_frame = r.last_frame;
    d.bdx_sprites = r.sprites;
    d.bdx_last_gap_frame = r.last_gap_frame;
    d.bdx_inner_full = r.inner_full;
    d.bdx_gap = r.gap;
    d.bdx_min_x = r.sprites ? r.min_x : 0;
    d.bdx_max_x = r.sprites ? r.max_x : 0;
    d.bdx_offset = r.offset;
    d.bdx_inner_percent = r.inner_percent;
    d.bdx_left_percent = r.left_percent;
    d.bdx_right_percent = r.right_percent;
    d.bdx_evaluations = r.evaluations;
    d.bdx_gap_frames = r.gap_frames;
    *out = d;
}

namespace {

// Appends with snprintf rules: `used` counts every byte asked for, the buffer holds what fits.
struct Out {
    char* buffer;
    size_t size;
    size_t used = 0;
    size_t left() const { return used < size ? size - used : 0; }
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(left() ? buffer + used : nullptr, left(), format, args);
        va_end(args);
        if (n > 0) used += size_t(n);
    }
};

}  // namespace

extern "C" int psx_ws_ui_groups_json(char* buffer, size_t size) {
    Out o{buffer, buffer ? size : 0};
    if (o.size) buffer[0] = '\0';
    const WsConfig& c = ws_config();
    const WsPrepassStats& st = ws_prepass_stats();
    int32_t base_x = 0, viewport_w = 0;
    const bool split = ws_local_viewport_layout(&base_x, &viewport_w, nullptr, nullptr) != 0;
    const int32_t disp_w = split ? viewport_w : gpu_ws_display_width();
    o.add("\"active\":%d,\"squash\":%d,\"dense\":%d,\"rank\":%d,\"disp_x\":%d,\"disp_w\":%d,\"join_gap\":%d,"
          "\"rejected\":{\"opcode\":%u,\"not_axis\":%u,\"degenerate\":%u,\"too_big\":%u,\"cap\":%u,\"rank\":%u,"
          "\"stale\":%u},\"stale_why\":[%u,%u,%u,%u,%u],\"stale_addr\":\"0x%08X\",\"backing_panels\":%u,"
          "\"enclosed_parts\":%u,\"n\":%u,",
          c.ratio_num != c.ratio_den && !gpu_ws_present_native_43() ? 1 : 0, c.auto_ui_squash ? 1 : 0,
          ws_prepass_dense(), ws_prepass_rank(), split ? base_x : 0, disp_w ? disp_w : 320, WS_UI_JOIN_GAP,
          st.refused_opcode, st.not_axis, st.degenerate, st.too_big, st.cap, st.dropped, st.stale, st.stale_why[0],
          st.stale_why[1], st.stale_why[2], st.stale_why[3], st.stale_why[4], st.stale_key, st.backing_panels,
          st.enclosed_parts, ws_prepass_item_count());
    o.add("\"rank_dropped\":[");
    const WsPrepassDropped* dropped = nullptr;
    const uint32_t dropped_n = ws_prepass_dropped_samples(&dropped);
    for (uint32_t i = 0; i < dropped_n && o.left() >= 120; i++) {
        const WsPrepassDropped& x = dropped[i];
        o.add("%s{\"op\":\"%02x\",\"rank\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d}", i ? "," : "", x.opcode, x.rank,
              x.x, x.width, x.y, x.height);
    }
    o.add("],\"items\":[");
    const WsPrepassItem* items = ws_prepass_items();
    for (uint32_t i = 0; i < ws_prepass_item_count() && o.left() >= 220; i++) {
        const WsPrepassItem& it = items[i];
        const int32_t centre = it.y + it.height / 2;
        o.add("%s{\"i\":%u,\"op\":\"%02x\",\"key\":\"%08x\",\"root\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d,"
              "\"band\":%u,\"family\":%u,\"anchor\":%d,\"src\":\"%08x\"}",
              i ? "," : "", i, it.opcode, it.signature, it.index, it.x, it.width, it.y, it.height,
              centre < 0 ? 0u : uint32_t(centre / 24) & 31, it.opcode < 0x60 ? 1u : 2u, it.cx,
              it.key);
    }
    o.add("]");
    return int(o.used);
}
