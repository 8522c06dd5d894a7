// Keeps the title's widescreen tables as handed over.
#include "gpu/widescreen/ws_title_config.h"

namespace {

WsTitleConfig s_config;

template <typename T>
std::vector<T> copy_of(const T* values, int count) {
    if (values == nullptr || count <= 0) return {};
    return std::vector<T>(values, values + count);
}

}  // namespace

const WsTitleConfig& gpu_ws_title_config() { return s_config; }
void gpu_ws_title_config_reset() { s_config = WsTitleConfig{}; }

extern "C" {

void gpu_ws_set_local_viewport_width_sites(const uint32_t* sites, int count) {
    s_config.local_viewport_width_sites = copy_of(sites, count);
}
void gpu_ws_set_local_viewport_native_wide(int on) { s_config.local_viewport_native_wide = on != 0; }
void gpu_ws_set_local_viewport_state_gate(uint32_t address, const uint32_t* values, int count) {
    s_config.local_viewport_state_addr = address;
    s_config.local_viewport_state_values = copy_of(values, count);
}
void gpu_ws_set_auto_ui_squash(int on) { s_config.auto_ui_squash = on != 0; }
void gpu_ws_set_auto_ui_in_place(int on) { s_config.auto_ui_in_place = on != 0; }
void gpu_ws_set_auto_ui_proportional(int on) { s_config.auto_ui_proportional = on != 0; }
void gpu_ws_set_full_2d(int on) { s_config.full_2d = on != 0; }
void gpu_ws_bg2d_configure(uint32_t layer_base, uint32_t ring_base, uint32_t map_size_addr, uint32_t layer_stride_addr,
                           uint32_t ring_cols, uint32_t layer_count, uint32_t layer_struct_stride,
                           uint32_t packet_cap) {
    s_config.bg2d = {layer_base, ring_base,   map_size_addr,       layer_stride_addr,
                     ring_cols,  layer_count, layer_struct_stride, packet_cap};
}
void gpu_ws_set_gte_game_mode(int on) { s_config.gte_game_mode = on != 0; }
void gpu_ws_set_precise_nclip(int on) { s_config.precise_nclip = on != 0; }
void gpu_ws_set_gameplay_state_gate(uint32_t address, const uint32_t* values, int count) {
    s_config.gameplay_state_addr = address;
    s_config.gameplay_state_values = copy_of(values, count);
}
void gpu_ws_set_nw_hud_corners(int on) { s_config.nw_hud_corners = on != 0; }
void gpu_ws_set_nw_left_hud_packet_range(uint32_t low, uint32_t high) {
    s_config.nw_left_hud_packet_lo = low;
    s_config.nw_left_hud_packet_hi = high;
}
void gpu_ws_set_nw_backdrop(int on) { s_config.nw_backdrop = on != 0; }
void gpu_ws_set_nw_flat_backdrop(int on) { s_config.nw_flat_backdrop = on != 0; }
void gpu_ws_set_nw_phase_backdrop(int on) { s_config.nw_phase_backdrop = on != 0; }
void gpu_ws_set_nw_textured_edges(int on, int32_t scale_percent) {
    s_config.nw_textured_edges = on != 0;
    s_config.nw_textured_edge_scale = scale_percent;
}
void gpu_ws_set_signed_x_bound_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    s_config.signed_x_bound_sites = {copy_of(addresses, count), copy_of(expected, count), {}, {}};
}
void gpu_ws_set_clear_reveal(int on) { s_config.clear_reveal = on != 0; }
void gpu_ws_set_cull_guard_pixels(int32_t pixels) { s_config.cull_guard_pixels = pixels; }
void gpu_ws_set_activation_guard_pixels(int32_t pixels) { s_config.activation_guard_pixels = pixels; }
void gpu_ws_set_explicit_cull_sites(const uint32_t* bias, int bias_count, const uint32_t* slti, int slti_count,
                                    const uint32_t* range, int range_count) {
    s_config.bias_sites = copy_of(bias, bias_count);
    s_config.slti_sites = copy_of(slti, slti_count);
    s_config.range_sites = copy_of(range, range_count);
}
void gpu_ws_set_slti_lower_cull_sites(const uint32_t* sites, int count) {
    s_config.slti_lower_sites = copy_of(sites, count);
}
void gpu_ws_set_bias_lower_cull_sites(const uint32_t* sites, int count) {
    s_config.bias_lower_sites = copy_of(sites, count);
}
void gpu_ws_set_negsub_cull_sites(const uint32_t* sites, int count) { s_config.negsub_sites = copy_of(sites, count); }
void gpu_ws_set_vxrange_cull_sites(const uint32_t* sites, int count) {
    s_config.vxrange_sites = copy_of(sites, count);
}
void gpu_ws_set_depth_cull_sites(const uint32_t* sites, int count) { s_config.depth_sites = copy_of(sites, count); }
void gpu_ws_set_plane_nx_sites(const uint32_t* sites, int count) { s_config.plane_nx_sites = copy_of(sites, count); }
void gpu_ws_set_xclip_load_sites(const uint32_t* sites, int count) {
    s_config.xclip_load_sites = copy_of(sites, count);
}
void gpu_ws_set_branch_cull_sites(const uint32_t* bltz, int bltz_count, const uint32_t* bgez, int bgez_count,
                                  const uint32_t* keep, int keep_count) {
    s_config.bltz_sites = copy_of(bltz, bltz_count);
    s_config.bgez_sites = copy_of(bgez, bgez_count);
    s_config.branch_keep_sites = copy_of(keep, keep_count);
}
void gpu_ws_set_clip_edge_x_load_sites(const uint32_t* sites, int count, uint32_t clip_edge_width) {
    s_config.clip_edge_x_load_sites = copy_of(sites, count);
    s_config.clip_edge_width = clip_edge_width;
}
void gpu_ws_set_cull_keep_sites(const uint32_t* addresses, const uint32_t* expected, const int32_t* results,
                                int count) {
    const std::vector<int32_t> forced = copy_of(results, count);
    s_config.cull_keep_sites = {copy_of(addresses, count), copy_of(expected, count),
                                std::vector<uint32_t>(forced.begin(), forced.end()), {}};
}
void gpu_ws_set_sxy_cull_sites(const uint32_t* kinds, const uint32_t* fold_addresses, const uint32_t* fold_expected,
                               const uint32_t* vertex_regs, const uint32_t* consumer_addresses,
                               const uint32_t* consumer_expected, int count) {
    s_config.sxy_cull_sites = {copy_of(kinds, count),
                               copy_of(fold_addresses, count * 4),
                               copy_of(fold_expected, count * 4),
                               copy_of(vertex_regs, count * 4),
                               copy_of(consumer_addresses, count),
                               copy_of(consumer_expected, count)};
}
void gpu_ws_set_packed_x_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    s_config.packed_x_sites = {copy_of(addresses, count), copy_of(expected, count), {}, {}};
}
void gpu_ws_set_masked_reject_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* masks,
                                    int count) {
    s_config.masked_reject_sites = {copy_of(addresses, count), copy_of(expected, count), copy_of(masks, count), {}};
}
void gpu_ws_set_cull_scale_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* operands,
                                 const int32_t* half_extents, int count) {
    s_config.cull_scale_sites = {copy_of(addresses, count), copy_of(expected, count), copy_of(operands, count),
                                 copy_of(half_extents, count)};
}
void gpu_ws_set_angle_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    s_config.angle_sites = {copy_of(addresses, count), copy_of(expected, count), {}, {}};
}
void gpu_ws_set_aspect_cone(const uint32_t* addresses, const uint32_t* expected, const int32_t* cosine_thresholds,
                            const int32_t* object_regs, const int32_t* x_regs, const int32_t* z_regs,
                            const int32_t* y_regs, const uint8_t* queue_guards, int count, uint32_t forward_addr,
                            const uint32_t* forward_offsets, int32_t object_type_offset, int32_t hysteresis_pixels,
                            int32_t queue_reserve, const uint32_t* queue_count_addrs,
                            const uint32_t* queue_capacities, const uint32_t* queue_type_masks) {
    WsAspectConeRecords& cone = s_config.aspect_cone;
    cone.addresses = copy_of(addresses, count);
    cone.expected = copy_of(expected, count);
    cone.cosine_thresholds = copy_of(cosine_thresholds, count);
    cone.object_regs = copy_of(object_regs, count);
    cone.x_regs = copy_of(x_regs, count);
    cone.z_regs = copy_of(z_regs, count);
    cone.y_regs = copy_of(y_regs, count);
    cone.queue_guards = copy_of(queue_guards, count);
    cone.forward_addr = forward_addr;
    cone.forward_offsets = copy_of(forward_offsets, 3);
    cone.object_type_offset = object_type_offset;
    cone.hysteresis_pixels = hysteresis_pixels;
    cone.queue_reserve = queue_reserve;
    cone.queue_count_addrs = copy_of(queue_count_addrs, 3);
    cone.queue_capacities = copy_of(queue_capacities, 3);
    cone.queue_type_masks = copy_of(queue_type_masks, 3);
}
void gpu_ws_set_auto_hooks(int auto_screen_x, int auto_backdrop) {
    s_config.auto_screen_x = auto_screen_x != 0;
    s_config.auto_backdrop = auto_backdrop != 0;
}
void gpu_ws_set_cull_screen_x_sites(const uint32_t* sites, int count) {
    s_config.cull_screen_x_sites = copy_of(sites, count);
}
void gpu_ws_set_cull_imms(const uint32_t* width_imms, int width_count, const uint32_t* height_imms,
                          int height_count) {
    s_config.cull_imms_set = true;
    s_config.screen_w_imms = copy_of(width_imms, width_count);
    s_config.screen_h_imms = copy_of(height_imms, height_count);
}
void psx_ws_set_backdrop_sites(const uint32_t* sites, int count) {
    s_config.backdrop_sites_set = true;
    s_config.backdrop_sites = copy_of(sites, count);
}

}  // extern "C"
