// GP0 command execution: the per-command pre-pass (statistics, widescreen view) and the dispatch by opcode.
#include "gpu/gp0/gp0_execute.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/diagnostics/gpu_stats.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/memory/memory.h"

// Per draw-area top row: frame + 1 and background-layer generation of the last margin clear.
static uint32_t exec_clear_frame[512];
static uint32_t exec_clear_generation[512];

static bool exec_census_on = false;
static GpuCensusRecord* exec_census = nullptr;
static uint64_t exec_census_count = 0;
static GpuOffscreenTracker exec_offscreen = {};
static int exec_prepass_pass = -1;

extern "C" void gpu_ws_census_set(int on) { exec_census_on = on != 0; }

extern "C" const GpuCensusRecord* gpu_ws_census_view(uint64_t* count) {
    *count = exec_census_count;
    return exec_census;
}

extern "C" const GpuOffscreenTracker* gp0_offscreen_tracker(void) { return &exec_offscreen; }
extern "C" int gp0_ui_prepass_pass(void) { return exec_prepass_pass; }

static uint16_t exec_scratch_half(uint32_t offset) {
    const uint8_t* scratch = memory_get_scratchpad_ptr();
    return scratch ? static_cast<uint16_t>(scratch[offset] | scratch[offset + 1] << 8) : 0;
}

static void exec_census_record(uint32_t op, uint64_t frame) {
    if (!exec_census) {
        exec_census = static_cast<GpuCensusRecord*>(std::calloc(GPU_CENSUS_CAPACITY, sizeof(GpuCensusRecord)));
        if (!exec_census) {
            exec_census_on = false;
            return;
        }
    }
    GpuCensusRecord& r = exec_census[exec_census_count & (GPU_CENSUS_CAPACITY - 1)];
    int32_t x, y, left, right;
    parse_vertex(g_gpu.gp0_cmd_buf[1], &x, &y);
    gpu_ws()->prim_sx_extent(op, &left, &right);
    r.frame = static_cast<uint32_t>(frame);
    r.packet = g_gpu.gp0_cmd_source_addr;
    r.scratch[0] = exec_scratch_half(0x176);
    r.scratch[1] = exec_scratch_half(0x186);
    r.x = static_cast<int16_t>(x);
    r.y = static_cast<int16_t>(y);
    r.leftmost = static_cast<int16_t>(left);
    r.rightmost = static_cast<int16_t>(right);
    r.draw_area_left = static_cast<int16_t>(g_gpu.draw_area_left);
    r.opcode = static_cast<uint8_t>(op);
    r.tagged = static_cast<uint8_t>(gpu_ws()->prim_is_tagged() ? 1 : 0);
    exec_census_count++;
}

static int32_t exec_viewport_width(void) {
    int32_t vx = 0, vw = 0;
    if (gpu_ws()->local_viewport_layout(&vx, &vw, nullptr, nullptr)) return vw;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return static_cast<int32_t>(info.width);
}

// Clears the widescreen margins of the draw area's rows once per frame (or background generation).
static void exec_margin_clear(bool arena, uint32_t frame) {
    int32_t top = g_gpu.draw_area_top;
    if (top < 0 || top > 511) return;
    uint32_t generation = gpu_ws()->bg_layer_generation();
    bool due = arena ? exec_clear_generation[top] != generation : exec_clear_frame[top] != frame + 1;
    if (!due) return;
    const int32_t* buffers = nullptr;
    int count = gpu_ws()->nw_target_buffers(&buffers);
    for (int i = 0; i < count; i++) {
        if (buffers[i] != g_gpu.draw_area_left) continue;
        exec_clear_frame[top] = frame + 1;
        exec_clear_generation[top] = generation;
        gr_wide_clear_margins(g_gpu.draw_area_left, top, g_gpu.draw_area_bottom - top + 1, 0, 3);
        return;
    }
}

static void exec_widescreen_view(void) {
    uint32_t base = 0, size = 0;
    bool arena = gpu_ws()->bg2d_host_arena(&base, &size) != 0;
    if (!gpu_ws()->view_anchor_configured() && !arena) return;
    uint64_t frame = gpu_frame_count();
    int view_on = gpu_ws()->view_enabled();
    int32_t sample_a = 0, sample_b = 0;
    uint64_t sample_frame = 0;
    gpu_ws()->view_sample(&sample_a, &sample_b, &sample_frame);
    if (!view_on || (frame != sample_frame && frame != sample_frame + 1)) sample_a = sample_b = 0;
    if (static_cast<int32_t>(g_gpu.gp0_cmd_buf[0]) >= 0x20000000) {
        bool go;
        if (!view_on) {
            int32_t width = exec_viewport_width();
            go = arena && gpu_ws_native_wide_active() && width <= 384;
        } else {
            go = sample_a != 0 || sample_b != 0 || size != 0;
        }
        if (go) exec_margin_clear(arena, static_cast<uint32_t>(frame));
    }
    int32_t view[3] = {0, 0, 0};
    gpu_ws()->view_packet(view, 0);
    if (gpu_ws_native_wide_active()) {
        uint32_t low = 0, high = 0;
        uint32_t packet = g_gpu.gp0_cmd_source_addr;
        bool in_left_hud = packet != 0xFFFFFFFFu && gpu_ws()->left_hud_range(&low, &high) && high > low &&
                           packet >= low && packet < high;
        if (in_left_hud) {
            view[0] = view[1] = view[2] = 0;
        } else if (!(arena && gpu_ws()->tagged_world_primitive()) && gpu_ws()->explicit_hud_anchor_ex(view, nullptr)) {
            view[0] = view[1] = view[2] = 0;
        }
    }
    gr_wide_set_view(view_on, view[0], view[1], view[2]);
}

static void exec_offscreen_track(uint32_t op, uint64_t frame) {
    int32_t left, right;
    gpu_ws()->prim_sx_extent(op, &left, &right);
    if (left >= -24) {
        int32_t width = exec_viewport_width();
        if (width == 0) width = 320;
        if (right <= width + 24) return;
    }
    GpuOffscreenTracker& t = exec_offscreen;
    if (frame == t.last_frame && t.count > 0) {
        t.count++;
    } else {
        t.previous_count = frame == t.last_frame + 1 ? t.count : 0;
        t.last_frame = frame;
        t.count = 1;
    }
    if (t.count >= 4 && t.reached_four != frame) {
        if (frame == t.reached_four + 1) t.consecutive_four = frame;
        t.reached_four = frame;
    }
}

// Sets up the backdrop coverage tracker once per frame and feeds it the frame's textured rectangles.
static void exec_backdrop_track(uint32_t op, uint64_t frame) {
    WsBdx& b = ws_bdx;
    if (!b.active || b.frame != frame) {
        if (b.active && frame < b.frame)
            b.results = WsBdxResults{};
        else if (b.pending)
            gpu_ws()->bdx_evaluate();
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        int32_t width = exec_viewport_width();
        if (width == 0) width = 320;
        int32_t height = info.height ? static_cast<int32_t>(info.height) : 240;
        int32_t offset = gpu_ws()->nw_configured_offset();
        b.frame = frame;
        b.active = 1;
        b.pending = 1;
        b.width = width;
        b.height = height;
        b.offset = offset;
        int32_t span = width + 2 * offset;
        if (span > 8192) {
            b.first_column = (width - 8192) / 2;
            b.columns = 1024;
        } else {
            b.first_column = -offset;
            b.columns = std::max((span + 7) / 8, 0);
        }
        b.bands = height <= 0 ? 1 : (height + 31) / 32;
        b.band_height = height < 1 ? 0 : (height + b.bands - 1) / b.bands;
        b.leftmost = 0x7FFFFFFF;
        b.rightmost = static_cast<int32_t>(0x80000000u);
        std::memset(b.grid, 0, sizeof b.grid);
    }
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    bool textured_rect = op >= 0x60 && (w[0] & (1u << 26));
    if (textured_rect && !gpu_ws()->prim_is_tagged() && !gpu_ws()->prim_in_backdrop() &&
        gpu_ws()->bg2d_host_packet(nullptr, 0) == 0) {
        static const int32_t fixed[4] = {0, 1, 8, 16};
        int32_t x, y, width = fixed[(op >> 3) & 3], height = width;
        parse_vertex(w[1], &x, &y);
        if (width == 0) {
            width = static_cast<int32_t>(w[3] & 0x3FF);
            height = static_cast<int32_t>((w[3] >> 16) & 0x1FF);
        }
        gpu_ws()->bdx_rect(x, y, x + width, y + height);
    } else if (!textured_rect && b.pending) {
        b.pending = 0;
        gpu_ws()->bdx_evaluate();
    }
}

// Local-viewport UI prepass: whether this rectangle or quad is drawn twice.
static bool exec_ui_prepass(uint32_t op) {
    bool candidate = (op >= 0x60 && op <= 0x7F) || (op >= 0x20 && op <= 0x3F && (op & 0x08));
    if (!candidate || !gpu_ws()->local_viewport_configured() || gpu_ws()->mode() == WS_MODE_NATIVE_WIDE) return false;
    int32_t a = 0, b = 0;
    gpu_ws()->vertical_split_counts(&a, &b);
    if (a > 8 || b > 8 || !gpu_ws()->local_viewport_gate()) return false;
    return !gpu_ws()->prim_is_tagged() && gpu_ws()->auto_ui_item() &&
           gpu_ws()->ui_prepass_flag(g_gpu.gp0_cmd_source_addr);
}

extern "C" void gp0_execute_command(void) {
    uint32_t op = g_gpu.gp0_cmd_buf[0] >> 24;
    gpu_stats_count_opcode(op);
    uint64_t frame = gpu_frame_count();
    exec_widescreen_view();
    if (op < 0x20 || op >= 0x80) {
        if (op <= 0x01)
            gpu_stats_count_class(GPU_STAT_NOP);
        else if (op == 0x02)
            gpu_stats_count_class(GPU_STAT_FILL);
        else if (op >= 0x80 && op <= 0xDF)
            gpu_stats_count_class(GPU_STAT_TRANSFER);
        else if (op >= 0xE1 && op <= 0xE6)
            gpu_stats_count_class(GPU_STAT_ENVIRONMENT);
        gp0_dispatch_command(op);
        return;
    }
    if (exec_census_on) exec_census_record(op, frame);
    if ((op & 0x60) == 0x20 && !gpu_ws()->prim_is_tagged()) exec_offscreen_track(op, frame);
    if (gpu_ws()->mode() == WS_MODE_NATIVE_WIDE && gpu_ws()->nw_configured_offset() > 0) exec_backdrop_track(op, frame);
    gpu_stats_count_class(GPU_STAT_PRIMITIVE);
    if (exec_ui_prepass(op)) {
        for (int pass = 0; pass < 2; pass++) {
            exec_prepass_pass = pass;
            gp0_dispatch_command(op);
        }
        exec_prepass_pass = -1;
        return;
    }
    gp0_dispatch_command(op);
}

static void exec_unimplemented(uint32_t op) {
    char message[96];
    std::snprintf(message, sizeof message, "GPU GP0 unimplemented command 0x%02X (word 0x%08X)", op,
                  g_gpu.gp0_cmd_buf[0]);
    psx_fatal_halt(message);
}

extern "C" int gp0_dispatch_command(uint32_t opcode) {
    uint32_t op = opcode & 0xFF;
    uint32_t word = g_gpu.gp0_cmd_buf[0];
    if (op == 0x02) {
        gp0_fill();
    } else if (op == 0x1F || (op >= 0x48 && op <= 0x4F) || (op >= 0x58 && op <= 0x5F) || (op >= 0xF0 && op <= 0xFE)) {
        exec_unimplemented(op);
    } else if (op >= 0x20 && op <= 0x3F) {
        gp0_polygon(op);
    } else if (op >= 0x40 && op <= 0x57) {
        gp0_line(op);
    } else if (op >= 0x60 && op <= 0x7F) {
        gp0_rect(op);
    } else if (op >= 0x80 && op <= 0x9F) {
        gp0_vram_copy();
    } else if (op >= 0xA0 && op <= 0xBF) {
        gp0_cpu_to_vram();
    } else if (op >= 0xC0 && op <= 0xDF) {
        gp0_vram_to_cpu();
    } else {
        switch (op) {
        case 0xE1: gp0_exec_draw_mode(word); break;
        case 0xE2: gp0_exec_texture_window(word); break;
        case 0xE3: gp0_exec_draw_area_tl(word); break;
        case 0xE4: gp0_exec_draw_area_br(word); break;
        case 0xE5: gp0_exec_draw_offset(word); break;
        case 0xE6: gp0_exec_mask_bits(word); break;
        default: break;  // 00h, 01h, 03h-1Eh, E0h, E7h-EFh and FFh do nothing
        }
    }
    return 0;
}

extern "C" void gp0_execute_reset_for_test(void) {
    exec_census_on = false;
    exec_census_count = 0;
    exec_offscreen = {};
    exec_prepass_pass = -1;
    std::memset(exec_clear_frame, 0, sizeof exec_clear_frame);
    std::memset(exec_clear_generation, 0, sizeof exec_clear_generation);
}
