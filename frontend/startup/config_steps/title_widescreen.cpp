// The title's local viewport and widescreen tables handed to their subsystems at start-up.
#include "frontend/startup/config_steps/title_widescreen.h"

#include <cstdint>
#include <vector>

#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/enhancements.h"
#include "gpu/gte/gte_dome_sites.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_title_config.h"
#include "mods/runtime/video/draw_distance_clamp.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"

namespace {

constexpr uint32_t kDefaultClipEdge = 320;

int count_of(const std::vector<uint32_t>& list) { return int(list.size()); }

int32_t local_viewport_aspect_code(const std::string& aspect) {
    if (aspect == "16:9") return 1;
    if (aspect == "21:9") return 2;
    if (aspect == "adaptive") return 3;
    if (aspect == "fixed") return 4;
    return 0;
}

// The title's edge, else its first screen-width immediate, else 320.
uint32_t clip_edge_width(const PSXZorvV4::WidescreenConfig& ws) {
    if (ws.clip_edge_width != 0) return ws.clip_edge_width;
    return ws.screen_w_imms.empty() ? kDefaultClipEdge : ws.screen_w_imms.front();
}

void apply_site_records(const PSXZorvV4::WidescreenConfig& ws) {
    {
        std::vector<uint32_t> addresses, expected;
        std::vector<int32_t> results;
        for (const auto& site : ws.cull_keep_sites) {
            addresses.push_back(site.address);
            expected.push_back(site.expected);
            results.push_back(site.result);
        }
        gpu_ws_set_cull_keep_sites(addresses.data(), expected.data(), results.data(), int(addresses.size()));
    }
    {
        std::vector<uint32_t> kinds, folds, fold_words, regs, consumers, consumer_words;
        for (const auto& site : ws.sxy_cull_sites) {
            kinds.push_back(site.kind);
            for (size_t i = 0; i < 4; ++i) {
                folds.push_back(i < site.fold_addresses.size() ? site.fold_addresses[i] : 0);
                fold_words.push_back(i < site.fold_expected.size() ? site.fold_expected[i] : 0);
                regs.push_back(i < site.vertex_regs.size() ? site.vertex_regs[i] : 0);
            }
            consumers.push_back(site.consumer_address);
            consumer_words.push_back(site.consumer_expected);
        }
        gpu_ws_set_sxy_cull_sites(kinds.data(), folds.data(), fold_words.data(), regs.data(), consumers.data(),
                                  consumer_words.data(), int(kinds.size()));
    }
    {
        std::vector<uint32_t> addresses, expected;
        for (const auto& site : ws.packed_x_sites) {
            addresses.push_back(site.address);
            expected.push_back(site.expected);
        }
        gpu_ws_set_packed_x_sites(addresses.data(), expected.data(), int(addresses.size()));
    }
    {
        std::vector<uint32_t> addresses, expected, masks;
        for (const auto& site : ws.masked_reject_sites) {
            addresses.push_back(site.address);
            expected.push_back(site.expected);
            masks.push_back(site.reject_mask);
        }
        gpu_ws_set_masked_reject_sites(addresses.data(), expected.data(), masks.data(), int(addresses.size()));
    }
    {
        std::vector<uint32_t> addresses, expected, operands;
        std::vector<int32_t> half_extents;
        for (const auto& site : ws.cull_scale_sites) {
            addresses.push_back(site.address);
            expected.push_back(site.expected);
            operands.push_back(site.operand);
            half_extents.push_back(site.half_extent);
        }
        gpu_ws_set_cull_scale_sites(addresses.data(), expected.data(), operands.data(), half_extents.data(),
                                    int(addresses.size()));
    }
    {
        std::vector<uint32_t> addresses, expected;
        for (const auto& site : ws.angle_sites) {
            addresses.push_back(site.address);
            expected.push_back(site.expected);
        }
        gpu_ws_set_angle_sites(addresses.data(), expected.data(), int(addresses.size()));
    }
}

void apply_code_sites(const PSXZorvV4::GameConfig& config) {
    std::vector<PSXDrawDistanceClampSite> clamps;
    for (const auto& site : config.draw_distance_clamps) clamps.push_back({site.address, site.expected, site.reg, site.max});
    psx_draw_distance_set_clamp_sites(clamps.data(), int(clamps.size()));

    std::vector<PSXModImmediateSite> immediates;
    for (const auto& site : config.mod_immediate_sites) {
        PSXModImmediateSite record{site.address, site.expected, uint32_t(site.group), uint32_t(site.values.size()), {}};
        for (size_t i = 0; i < site.values.size() && i < 15; ++i) record.values[i] = site.values[i];
        immediates.push_back(record);
    }
    psx_mod_immediate_set_sites(immediates.data(), int(immediates.size()));
}

void apply_aspect_cone(const PSXZorvV4::WidescreenConfig& ws) {
    std::vector<uint32_t> addresses, expected;
    std::vector<int32_t> thresholds, object_regs, x_regs, z_regs, y_regs;
    std::vector<uint8_t> guards;
    for (const auto& site : ws.aspect_cone_sites) {
        addresses.push_back(site.address);
        expected.push_back(site.expected);
        thresholds.push_back(site.cosine_threshold);
        object_regs.push_back(site.object_reg);
        x_regs.push_back(site.x_reg);
        z_regs.push_back(site.z_reg);
        y_regs.push_back(site.y_reg);
        guards.push_back(site.queue_guard ? 1 : 0);
    }
    const auto& cone = ws.aspect_cone;
    gpu_ws_set_aspect_cone(addresses.data(), expected.data(), thresholds.data(), object_regs.data(), x_regs.data(),
                           z_regs.data(), y_regs.data(), guards.data(), int(addresses.size()), cone.forward_addr,
                           cone.forward_offsets.data(), cone.object_type_offset, cone.hysteresis_pixels,
                           cone.queue_reserve, cone.queue_count_addrs.data(), cone.queue_capacities.data(),
                           cone.queue_type_masks.data());
}

}  // namespace

void apply_title_local_viewport(const PSXZorvV4::GameConfig& config) {
    GameRunValues& g = game_run_values();
    g.local_viewport_split = config.local_viewport == "vertical_split";
    g.local_viewport_aspect = local_viewport_aspect_code(config.local_viewport_aspect);
    gpu_ws_set_local_viewport_width_sites(config.local_viewport_width_sites.data(),
                                          count_of(config.local_viewport_width_sites));
    g.local_viewport_projection = config.local_viewport_renderer == "projection";
    gpu_ws_set_local_viewport_native_wide(g.local_viewport_split && !g.local_viewport_projection);
    gpu_ws_set_local_viewport_state_gate(config.local_viewport_state_addr, config.local_viewport_state_values.data(),
                                         count_of(config.local_viewport_state_values));
}

void apply_title_widescreen(const PSXZorvV4::GameConfig& config) {
    const PSXZorvV4::WidescreenConfig& ws = config.widescreen;
    GameRunValues& g = game_run_values();
    g.hud_sprt_squash = ws.hud_sprt_squash;
    g.sprite_anchor_addr = ws.sprite_anchor_addr;
    gpu_ws_set_auto_ui_squash(ws.auto_ui_squash);
    gpu_ws_set_auto_ui_in_place(ws.auto_ui_in_place);
    gpu_ws_set_auto_ui_proportional(ws.auto_ui_proportional);
    g.auto_ui_proportional = ws.auto_ui_proportional;
    gpu_ws_set_full_2d(ws.full_2d);
    gpu_ws_bg2d_configure(ws.layer_base, ws.ring_base, ws.map_size_addr, ws.layer_stride_addr, ws.ring_cols,
                          ws.layer_count, ws.layer_struct_stride, ws.packet_cap);
    gpu_ws_set_gte_game_mode(ws.gte_game_mode);
    gpu_ws_set_precise_nclip(ws.precise_nclip);
    gpu_ws_set_gameplay_state_gate(ws.gameplay_state_addr, ws.gameplay_state_values.data(),
                                   count_of(ws.gameplay_state_values));
    g.native_wide = ws.native_wide;
    gpu_ws_set_nw_hud_corners(ws.nw_hud_corners);
    gpu_ws_set_nw_left_hud_packet_range(ws.nw_left_hud_packet_lo, ws.nw_left_hud_packet_hi);
    gpu_ws_set_nw_backdrop(ws.nw_backdrop);
    gpu_ws_set_nw_flat_backdrop(ws.nw_flat_backdrop);
    gpu_ws_set_nw_phase_backdrop(ws.nw_phase_backdrop);
    gpu_ws_set_nw_textured_edges(ws.nw_textured_edges, ws.nw_textured_edge_scale);
    gl_renderer_set_wide_fast(!ws.nw_full_mirror);
    {
        std::vector<uint32_t> addresses, expected;
        for (const auto& site : ws.signed_x_bound_sites) {
            addresses.push_back(site.address);
            expected.push_back(site.expected);
        }
        gpu_ws_set_signed_x_bound_sites(addresses.data(), expected.data(), int(addresses.size()));
    }
    gpu_ws_set_clear_reveal(ws.clear_reveal);
    gpu_ws_set_cull_guard_pixels(ws.guard_pixels);
    gpu_ws_set_activation_guard_pixels(ws.activation_guard_pixels);
    gpu_ws_set_explicit_cull_sites(ws.bias_sites.data(), count_of(ws.bias_sites), ws.slti_sites.data(),
                                   count_of(ws.slti_sites), ws.range_sites.data(), count_of(ws.range_sites));
    gpu_ws_set_slti_lower_cull_sites(ws.slti_lower_sites.data(), count_of(ws.slti_lower_sites));
    gpu_ws_set_bias_lower_cull_sites(ws.bias_lower_sites.data(), count_of(ws.bias_lower_sites));
    gpu_ws_set_negsub_cull_sites(ws.negsub_sites.data(), count_of(ws.negsub_sites));
    gpu_ws_set_vxrange_cull_sites(ws.vxrange_sites.data(), count_of(ws.vxrange_sites));
    gpu_ws_set_depth_cull_sites(ws.depth_sites.data(), count_of(ws.depth_sites));
    gpu_ws_set_plane_nx_sites(ws.plane_nx_sites.data(), count_of(ws.plane_nx_sites));
    gpu_ws_set_xclip_load_sites(ws.xclip_load_sites.data(), count_of(ws.xclip_load_sites));
    gpu_ws_set_branch_cull_sites(ws.bltz_sites.data(), count_of(ws.bltz_sites), ws.bgez_sites.data(),
                                 count_of(ws.bgez_sites), ws.branch_keep_sites.data(),
                                 count_of(ws.branch_keep_sites));
    gpu_ws_set_clip_edge_x_load_sites(ws.clip_edge_x_load_sites.data(), count_of(ws.clip_edge_x_load_sites),
                                      clip_edge_width(ws));
    apply_site_records(ws);
    apply_code_sites(config);
    apply_aspect_cone(ws);
    gte_ws_configure_dome_sites(ws.dome_call_sites.data(), count_of(ws.dome_call_sites));
    gpu_ws_set_auto_hooks(ws.auto_screen_x, ws.auto_backdrop);
    gpu_ws_set_cull_screen_x_sites(ws.screen_x_sites.data(), count_of(ws.screen_x_sites));
    if (!ws.screen_w_imms.empty() || !ws.screen_h_imms.empty()) {
        gpu_ws_set_cull_imms(ws.screen_w_imms.data(), count_of(ws.screen_w_imms), ws.screen_h_imms.data(),
                             count_of(ws.screen_h_imms));
    }
    g.offers_vulkan = config.offer_vulkan;
    if (!ws.backdrop_x_sites.empty()) psx_ws_set_backdrop_sites(ws.backdrop_x_sites.data(), count_of(ws.backdrop_x_sites));
}

void widescreen_session_start(bool netplay_view) {
    gpu_ws_set_local_view_only(netplay_view ? 1 : 0);
    gpu_ws_set_auto_ui_proportional(game_run_values().auto_ui_proportional ? 1 : 0);
    gpu_ws_set_adaptive_backdrop_preload(0);
    psx_mod_set_native_wide_projection_correction(0);
    psx_mod_set_world_scene_predicate(nullptr);
    psx_mod_set_retained_scene_predicate(nullptr);
}
