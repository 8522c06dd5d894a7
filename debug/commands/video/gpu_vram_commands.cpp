// GPU commands: the display, CRTC, drawing and widescreen state, and single VRAM pixels.
#include <cstdio>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "gpu/display.h"
#include "gpu/gpu_registers.h"
#include "gpu/diagnostics/gpu_stats.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_debug.h"
#include "gpu/widescreen/views/ws_viewport.h"

namespace {

using ull = unsigned long long;

void append_ws(std::string* text) {
    GpuWsDebugInfo ws{};
    gpu_ws_get_debug(&ws);
    debug_text_append(text,
                      ",\"ws\":{\"configured\":%u,\"active\":%u,\"game_mode\":%u,\"present_native_43\":%u,"
                      "\"x_margin\":%d,\"activation_margin\":%d,\"squash\":[%d,%d],\"mode\":%d,\"nw_extra\":%d,"
                      "\"view_anchor\":%u,\"view_left\":%d,\"view_right\":%d,\"view_shift\":%d,"
                      "\"view_padding\":[%d,%d],\"bg2d_generations\":%u,\"cur_frame\":%llu,\"last_tag_frame\":%d,"
                      "\"last_3d_frame\":%d,\"gte_verts\":%d,\"last_world3d_frame\":%d,\"ovh_prims\":%d,"
                      "\"last_ovh_frame\":%d",
                      ws.active, ws.wide, ws.gameplay, ws.native_43, ws.x_margin, ws.activation_margin, ws.ratio_den,
                      ws.ratio_num, ws.mode, ws.native_wide_extra, ws.view_applies, ws.left_reveal, ws.right_reveal,
                      ws.shift, ws.left_pad, ws.right_pad, ws.arena_generation, ull(ws.frame),
                      ws.last_sprite_tag_frame, ws.last_phase_frame, ws.previous_projection_count,
                      ws.last_repeated_3d_frame, ws.previous_offscreen_count, ws.last_repeated_offscreen_frame);
    debug_text_append(text,
                      ",\"auto_ui\":{\"configured\":%u,\"in_place\":%u,\"dense\":%u,\"ot_rank\":%d,\"candidates\":%llu,"
                      "\"transforms\":%llu}",
                      ws.auto_ui_squash, ws.auto_ui_in_place, ws.dense, ws.prepass_rank, ull(ws.group_counters[1]),
                      ull(ws.group_counters[0]));
    debug_text_append(text,
                      ",\"aspect_cone\":{\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,\"visible_keep\":%llu,"
                      "\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,\"queue_reject\":%llu,"
                      "\"queue_highwater\":[%u,%u,%u]}",
                      ull(ws.cone_counters[0]), ull(ws.cone_counters[1]), ull(ws.cone_counters[2]),
                      ull(ws.cone_counters[3]), ull(ws.cone_counters[4]), ull(ws.cone_counters[5]),
                      ull(ws.cone_counters[6]), ull(ws.cone_counters[7]), ws.longest_queues[0], ws.longest_queues[1],
                      ws.longest_queues[2]);
    debug_text_append(text,
                      ",\"terrain_angle\":{\"calls\":%llu,\"identity_43\":%llu,\"max_vanilla\":%d,\"max_widened\":%d}",
                      ull(ws.angle_calls), ull(ws.angle_calls_unwidened), ws.angle_max_in, ws.angle_max_out);
    debug_text_append(text,
                      ",\"backdrop\":{\"veto\":%u,\"eval_frame\":%d,\"rects\":%d,\"full\":%d,\"short\":%d,\"x\":[%d,%d],"
                      "\"reveal\":%d,\"canon_pct\":%d,\"left_pct\":%d,\"right_pct\":%d,\"last_short\":%d,"
                      "\"evaluations\":%llu,\"short_frames\":%llu}}",
                      ws.backdrop_confirmed, ws.bdx_last_frame, ws.bdx_sprites, ws.bdx_inner_full, ws.bdx_gap,
                      ws.bdx_min_x, ws.bdx_max_x, ws.bdx_offset, ws.bdx_inner_percent, ws.bdx_left_percent,
                      ws.bdx_right_percent, ws.bdx_last_gap_frame, ull(ws.bdx_evaluations), ull(ws.bdx_gap_frames));
}

}  // namespace

void handle_gpu_state(int32_t id, const char*) {
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
                      ",\"display_x\":%u,\"display_y\":%u,\"width\":%u,\"height\":%u,\"screen_offset_y\":%d,"
                      "\"screen_height\":%u,\"screen_origin_y\":%u,\"d24_crop\":%d,\"d24_rgb_limit\":%u,\"depth\":%d,"
                      "\"depth24\":%u,\"disabled\":%u",
                      display.x, display.y, display.width, display.height, int32_t(display.v_shift),
                      display.frame_height, display.dest_top, gpu_depth24_crop_to_picture(),
                      gpu_depth24_rgb_limit(display.x, display.width), display.depth24 != 0 ? 24 : 15, display.depth24,
                      display.disabled);
    uint32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, hres1 = 0, hres2 = 0;
    gpu_get_crtc_debug(&x1, &x2, &y1, &y2, &hres1, &hres2);
    debug_text_append(&text, ",\"h_display\":[%u,%u],\"v_display\":[%u,%u],\"hres1\":%u,\"hres2\":%u", x1, x2, y1, y2,
                      hres1, hres2);
    uint64_t nop = 0, fill = 0, draw = 0, env = 0, copy = 0;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    debug_text_append(&text,
                      ",\"gpustat\":\"0x%08X\",\"gp0_writes\":%llu,\"gp0_nop\":%llu,\"gp0_fill\":%llu,\"gp0_draw\":%llu,"
                      "\"gp0_env\":%llu,\"gp0_copy\":%llu",
                      gpu_read_gpustat(), ull(gpu_get_gp0_count()), ull(nop), ull(fill), ull(draw), ull(env), ull(copy));
    int32_t area[6] = {};
    gpu_get_draw_area(area);
    debug_text_append(&text, ",\"draw_area\":[%d,%d,%d,%d],\"draw_offset\":[%d,%d]", area[0], area[1], area[2], area[3],
                      area[4], area[5]);
    int split = 0, left = 0, right = 0;
    gpu_vertical_split_debug(&split, &left, &right);
    debug_text_append(&text, ",\"vertical_split\":{\"active\":%d,\"left_age\":%d,\"right_age\":%d}", split, left, right);
    append_ws(&text);
    text += '}';
    debug_server_send_line(text.c_str());
}

void handle_vram_peek(int32_t id, const char* line) {
    const int64_t x = json_get_int(line, "x", 0);
    const int64_t y = json_get_int(line, "y", 0);
    int64_t w = json_get_int(line, "w", 8);
    int64_t h = json_get_int(line, "h", 1);
    w = w < 1 ? 1 : (w > 128 ? 128 : w);
    h = h < 1 ? 1 : (h > 128 ? 128 : h);
    std::string hex;
    hex.reserve(size_t(w * h * 4));
    char digits[8];
    for (int64_t row = 0; row < h; ++row) {
        for (int64_t column = 0; column < w; ++column) {
            const int64_t px = x + column, py = y + row;
            const bool inside = px >= 0 && px < 1024 && py >= 0 && py < 512;
            std::snprintf(digits, sizeof digits, "%04x", inside ? gpu_vram_peek(uint32_t(px), uint32_t(py)) : 0u);
            hex += digits;
        }
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"hex\":\"%s\"}", id, int(x),
                          int(y), int(w), int(h), hex.c_str());
}
