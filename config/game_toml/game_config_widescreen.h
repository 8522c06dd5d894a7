// The [widescreen] family of game.toml: its site records and fields (the reader that fills them is in
// config/game_toml/game_config_widescreen_read.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace PSXZorvV4 {

// One guest instruction named by its address (as written) and the word expected there.
struct WidescreenSignedBoundSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;  // LUI, or ADDIU/ORI rt,$zero,edge
};

struct WidescreenMaskedRejectSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;  // BNE rs,$zero or BLTZ rs
    std::uint32_t reject_mask = 0;
};

struct WidescreenPackedXSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;  // SLTU rd,rs,rt
};

struct WidescreenCullKeepSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;  // SLT, SLTU, SLTI or SLTIU
    std::int32_t result = 0;     // 0 or 1
};

struct WidescreenCullScaleSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;  // SLT or SLTU
    std::uint32_t operand = 0;   // 0 for rs, 1 for rt
    std::int32_t half_extent = 0;
};

struct WidescreenAngleSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;  // ADDI/ADDIU rt,$zero,imm
};

// An AND chain over the SXY words of a triangle or quad, and the branch that tests it.
struct WidescreenSxyCullSite {
    std::uint32_t kind = 0;  // number of vertices: 3 tri, 4 quad
    std::vector<std::uint32_t> fold_addresses;
    std::vector<std::uint32_t> fold_expected;
    std::vector<std::uint32_t> vertex_regs;
    std::uint32_t consumer_address = 0;
    std::uint32_t consumer_expected = 0;
};

// One cosine compare of an aspect cone; the registers default to the settings group's.
struct WidescreenAspectConeSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;  // SLTI or SLT
    std::int32_t cosine_threshold = 0;
    std::int32_t object_reg = 0;
    std::int32_t x_reg = 0;
    std::int32_t z_reg = 0;
    std::int32_t y_reg = 0;
    bool queue_guard = true;
};

// [widescreen.cull.aspect_cone] without its sites.
struct WidescreenAspectConeSettings {
    std::uint32_t forward_addr = 0;
    std::array<std::uint32_t, 3> forward_offsets = {0, 2, 4};  // X, Z, Y byte offsets
    std::int32_t object_type_offset = 0;
    std::int32_t object_reg = 0;
    std::int32_t x_reg = 0;
    std::int32_t z_reg = 0;
    std::int32_t y_reg = 0;
    std::int32_t hysteresis_pixels = 0;
    std::int32_t queue_reserve = 0;
    std::array<std::uint32_t, 3> queue_count_addrs = {0, 0, 0};
    std::array<std::uint32_t, 3> queue_capacities = {0, 0, 0};
    std::array<std::uint32_t, 3> queue_type_masks = {0, 0, 0};
};

// Every field the [widescreen] family fills, in record order. Fields owned by other tables
// (the code lists, the load-acceleration fields, offer_vulkan, the draw-distance and mod-immediate
// lists) stand between some of these in GameConfig; here they are left out.
struct WidescreenConfig {
    std::vector<std::uint32_t> sprite_tag_funcs;
    std::uint32_t sprite_anchor_addr = 0;
    bool hud_sprt_squash = false;
    bool auto_ui_squash = false;
    bool auto_ui_in_place = false;      // auto_ui_anchor "in_place" (true) or "edges"
    bool auto_ui_proportional = false;  // auto_ui_size "proportional" (true) or "original"

    std::vector<std::uint32_t> bias_sites;
    std::vector<std::uint32_t> bias_lower_sites;
    std::vector<std::uint32_t> range_sites;
    std::vector<std::uint32_t> a1_sites;
    std::vector<std::uint32_t> screen_x_sites;
    std::vector<std::uint32_t> slti_sites;
    std::vector<std::uint32_t> slti_lower_sites;
    std::vector<std::uint32_t> bltz_sites;
    std::vector<std::uint32_t> negsub_sites;
    std::vector<std::uint32_t> vxrange_sites;
    std::vector<std::uint32_t> depth_sites;
    std::vector<std::uint32_t> plane_nx_sites;
    std::vector<std::uint32_t> xclip_load_sites;
    std::vector<std::uint32_t> nclip_keep_sites;
    std::vector<std::uint32_t> nclip_exact_sites;
    std::vector<std::uint32_t> branch_keep_sites;
    std::vector<WidescreenCullKeepSite> cull_keep_sites;
    std::vector<WidescreenSxyCullSite> sxy_cull_sites;
    std::vector<WidescreenCullScaleSite> cull_scale_sites;
    std::vector<WidescreenAngleSite> angle_sites;
    std::vector<WidescreenAspectConeSite> aspect_cone_sites;
    WidescreenAspectConeSettings aspect_cone;
    std::int32_t guard_pixels = 0;
    std::int32_t activation_guard_pixels = 0;
    std::vector<std::uint32_t> screen_w_imms = {320, 321};
    std::vector<std::uint32_t> screen_h_imms = {224, 241};
    std::vector<std::uint32_t> backdrop_x_sites;
    std::vector<std::uint32_t> backdrop_unsquash_funcs;
    std::vector<std::uint32_t> dome_call_sites;
    bool auto_screen_x = false;
    bool auto_backdrop = false;
    bool full_2d = false;
    bool gte_game_mode = false;
    bool precise_nclip = false;
    std::uint32_t gameplay_state_addr = 0;
    std::vector<std::uint32_t> gameplay_state_values;
    bool native_wide = true;
    bool nw_hud_corners = false;
    std::uint32_t nw_left_hud_packet_lo = 0;
    std::uint32_t nw_left_hud_packet_hi = 0;
    bool nw_backdrop = false;
    bool clear_reveal = false;
    bool nw_flat_backdrop = false;
    bool nw_phase_backdrop = false;
    bool nw_textured_edges = false;
    std::int32_t nw_textured_edge_scale = 0;  // 0, or 100..400 percent
    bool nw_full_mirror = false;
    std::vector<WidescreenSignedBoundSite> signed_x_bound_sites;
    bool widescreen_offer = true;
    bool adaptive_view = false;
    bool offer_ultrawide = false;

    // [widescreen.bg2d]
    std::uint32_t count_site = 0;
    std::uint32_t startcol_site = 0;
    std::uint32_t startx_site = 0;
    std::uint32_t stream_left_site = 0;
    std::uint32_t stream_right_site = 0;
    std::uint32_t bufbase_site = 0;
    std::uint32_t cap_site = 0;
    // The title's own layer, ring, map-size and layer-stride addresses are not known to this
    // build: they stay 0 (streamer inert) unless game.toml names them.
    std::uint32_t layer_base = 0;
    std::uint32_t ring_base = 0;
    std::uint32_t map_size_addr = 0;
    std::uint32_t layer_stride_addr = 0;
    std::uint32_t ring_cols = 64;
    std::uint32_t layer_count = 3;
    std::uint32_t layer_struct_stride = 84;
    std::uint32_t init_func = 0;
    std::uint32_t packet_cap = 1000;

    std::vector<std::uint32_t> bgez_sites;
    std::vector<std::uint32_t> clip_edge_x_load_sites;
    std::uint32_t clip_edge_width = 0;  // 0: not given (the widescreen subsystem takes 320)
    std::vector<WidescreenMaskedRejectSite> masked_reject_sites;
    std::vector<WidescreenPackedXSite> packed_x_sites;
};

}  // namespace PSXZorvV4
