// Widescreen debug reports: the per-frame state record and the JSON report of the UI groups.
#pragma once

#include <cstddef>
#include <cstdint>

struct GpuWsDebugInfo {
    uint32_t active, wide, gameplay, native_43;
    int32_t x_margin, activation_margin;
    int32_t ratio_den, ratio_num;
    int32_t mode;
    int32_t native_wide_extra;
    uint32_t view_applies;
    int32_t left_reveal, right_reveal, shift, left_pad, right_pad;
    uint64_t frame;
    uint32_t arena_generation;
    int32_t last_sprite_tag_frame, last_phase_frame;
    int32_t previous_projection_count;
    int32_t last_repeated_3d_frame;
    int32_t previous_offscreen_count;
    int32_t last_repeated_offscreen_frame;
    uint32_t auto_ui_squash, auto_ui_in_place, dense;
    int32_t prepass_rank;
    uint64_t group_counters[2];  // auto-UI transforms applied, grouping invalidations
    uint64_t cone_counters[8];
    uint32_t longest_queues[3];
    uint64_t angle_calls, angle_calls_unwidened;
    int32_t angle_max_in, angle_max_out;
    uint32_t backdrop_confirmed;
    int32_t bdx_last_frame, bdx_sprites, bdx_last_gap_frame;
    int32_t bdx_inner_full, bdx_gap;
    int32_t bdx_min_x, bdx_max_x;
    int32_t bdx_offset;
    int32_t bdx_inner_percent, bdx_left_percent;
    int32_t bdx_right_percent;
    uint64_t bdx_evaluations, bdx_gap_frames;
};

extern "C" {

// Fills the record (nothing for null).
void gpu_ws_get_debug(GpuWsDebugInfo* out);
// The UI-group report as a JSON fragment without braces; the formatted length (snprintf rules).
int psx_ws_ui_groups_json(char* buffer, size_t size);

}  // extern "C"
