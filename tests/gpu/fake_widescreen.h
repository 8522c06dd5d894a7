// Scripted widescreen layer for GPU tests: answers come from fields the test sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/widescreen/ws_services.h"

struct FakeWs {
    int mode = WS_MODE_OFF;
    int present_43 = 0;
    int clear_reveal = 0;
    int arena = 0;
    uint32_t arena_size = 0;
    int view_anchor = 0;
    int view_enabled = 0;
    int32_t sample_a = 0, sample_b = 0;
    uint64_t sample_frame = 0;
    int32_t view[3] = {0, 0, 0};
    int explicit_anchor = 0;
    uint32_t hud_low = 0, hud_high = 0;
    std::vector<int32_t> buffers;
    uint32_t generation = 0;
    int32_t ratio_p = 1, ratio_q = 1;
    int thirds = 0;
    uint32_t host_packet = 0;
    int tagged_world = 0;
    int local_viewport = 0;
    int32_t viewport_x = 0, viewport_w = 0;
    int32_t margin = 0;
    int32_t hud_shift = 0;
    int radial = 0;
    int reveal_edges = 0;
    int screen_mask_hit = 0;
    int reveal_clear_hit = 0;
    uint64_t reset_marker = 0;
    int tagged_anchor = 0;
    int32_t anchor_x = 0;
    int screen_tag = 0;
    WsScreenTag tag = {};
    int32_t fixed_width = 0, fixed_height = -1;
    int projective = 0;
    int32_t auto_rect_dx = 0;
    int viewport_configured = 0;
    int split_a = 0, split_b = 0;
    int auto_ui_item = 0;
    int in_backdrop = 0;
    int prim_tagged = 0;
    int prepass_flag = 0;
    int32_t extent_left = 0, extent_right = 0;
    int use_extent = 0;
    int32_t nw_offset = 0;
    std::vector<std::vector<int32_t>> bdx_rects;
    int bdx_evaluations = 0;
    std::vector<std::string> calls;
};

// The scripted state; reset by fake_ws_install.
FakeWs& fake_ws();
// Installs the scripted table with a fresh state.
void fake_ws_install();
// Resets the GPU, installs the scripted table, counts host frames in *frame and clears the GPU's
// host hooks: the start of a GP0 test against the scripted table.
void fake_ws_start(uint64_t* frame);
