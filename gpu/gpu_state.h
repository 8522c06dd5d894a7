// GpuState: the GPU core's one process-wide record (registers, GP0 intake, queue, timing, presentation).
#pragma once

#include <cstdint>

// The 16-entry timed command FIFO and its cycle-driven credit.
struct GpuCommandQueue {
    uint32_t words[16];
    uint32_t sources[16];
    uint32_t ranks[16];
    uint32_t count;
    int32_t credit;
    uint64_t clock;
    uint32_t throttle;
    int32_t throttle_level;
    int32_t second_cost;
    uint32_t dma_model;
    uint32_t reserved[2];
};

struct GpuState {
    // Drawing environment (GP0 E1h-E6h).
    uint32_t texpage_x, texpage_y, semi_transparency, texpage_colors;
    uint32_t dither_enabled, draw_to_display, texture_disable, texture_window_value;
    uint32_t set_mask_bit, check_mask_bit;
    int32_t draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
    int32_t draw_offset_x, draw_offset_y;

    // Display control (GP1).
    uint32_t display_area_x, display_area_y;
    uint32_t h_display_x1, h_display_x2, v_display_y1, v_display_y2;
    uint32_t hres1, vres, video_mode, display_depth, vertical_interlace, hres2, reverse_flag;
    uint32_t display_disabled, irq1_flag, dma_direction;
    uint32_t interlace_field, lcf;
    uint32_t power_on_pal;
    int32_t display_x_history[4];
    uint32_t display_x_history_count;
    uint32_t prev_display_height;

    // Read-back.
    uint32_t gpuread_latch, gpuread_data_last;
    uint32_t vram_read_active;
    uint16_t vram_read_x, vram_read_y, vram_read_w, vram_read_h, vram_read_col, vram_read_row;

    uint32_t gpustat_reads;

    // GP0 intake.
    uint32_t gp0_state;
    uint32_t gp0_cmd_buf[16];
    uint32_t gp0_words_collected, gp0_words_needed;
    uint32_t gp0_next_source_addr, gp0_cmd_source_addr;
    uint16_t polyline_color, polyline_prev_c;
    int32_t polyline_prev_x, polyline_prev_y;
    uint32_t polyline_semi_trans, polyline_has_prev;
    uint16_t vram_write_x, vram_write_y, vram_write_w, vram_write_h, vram_write_col, vram_write_row;
    uint32_t vram_write_remaining;

    GpuCommandQueue queue;

    // Draw timing.
    uint32_t draw_timing;
    uint64_t busy_until, last_charge;
    int32_t draw_credit;

    // Presentation.
    uint8_t present_pending, present_guard;
    uint32_t screen_kind;
    uint32_t depth24_crop;
    uint32_t depth24_span;
    uint32_t present_hold, hold_tick;
    uint8_t movie_rows[512];
    uint32_t movie_latch;
    uint8_t split_age_left, split_age_right;
    uint8_t split_seen_left, split_seen_right;
    uint16_t split_noted_w, split_noted_h;
    uint16_t split_remembered_w, split_remembered_h;
};

// The one instance; only the GPU core's own files reach it directly.
extern GpuState g_gpu;
