// [widescreen.cull]: the cull-site address lists and settings, and its record arrays in reading order.
#include "config/game_toml/game_config_widescreen_read.h"

namespace PSXZorvV4 {

namespace {

// 0..256, checked on the whole integer; absent gives 0.
std::int32_t guard(const WsTable& cull, const char* key) {
    const auto value = ws_int_if_present(cull, key);
    if (!value) return 0;
    if (*value < 0 || *value > 256) ws_fail(cull, fmt::format("[widescreen.cull] {} must be in [0, 256]", key));
    return static_cast<std::int32_t>(*value);
}

// A present list replaces the default values; an empty array leaves none.
void immediates(const WsTable& cull, const char* key, std::vector<std::uint32_t>& list) {
    if (!ws_find(cull, key)) return;
    list.clear();
    ws_hex_list(cull, key, list);
}

}  // namespace

void ws_read_cull(const WsTable& cull, WidescreenConfig& out) {
    const std::pair<const char*, std::vector<std::uint32_t>*> lists[] = {
        {"bias_sites", &out.bias_sites},
        {"bias_lower_sites", &out.bias_lower_sites},
        {"range_sites", &out.range_sites},
        {"a1_sites", &out.a1_sites},
        {"screen_x_sites", &out.screen_x_sites},
        {"slti_sites", &out.slti_sites},
        {"slti_lower_sites", &out.slti_lower_sites},
        {"bltz_sites", &out.bltz_sites},
        {"negsub_sites", &out.negsub_sites},
        {"vxrange_sites", &out.vxrange_sites},
        {"depth_sites", &out.depth_sites},
        {"plane_nx_sites", &out.plane_nx_sites},
        {"xclip_load_sites", &out.xclip_load_sites},
        {"nclip_keep_sites", &out.nclip_keep_sites},
        {"nclip_exact_sites", &out.nclip_exact_sites},
        {"branch_keep_sites", &out.branch_keep_sites},
        {"bgez_sites", &out.bgez_sites},
        {"clip_edge_x_load_sites", &out.clip_edge_x_load_sites},
    };
    for (const auto& [key, list] : lists) ws_hex_list(cull, key, *list);

    if (const auto width = ws_int_if_present(cull, "clip_edge_width")) {
        if (*width < 1 || *width > 1024) ws_fail(cull, "[widescreen.cull] clip_edge_width must be 1..1024");
        out.clip_edge_width = static_cast<std::uint32_t>(*width);
    }

    ws_read_masked_reject(cull, out.masked_reject_sites);
    ws_read_packed_x(cull, out.packed_x_sites);
    ws_read_keep(cull, out.cull_keep_sites);
    ws_read_sxy(cull, out.sxy_cull_sites);
    ws_read_scale(cull, out.cull_scale_sites);
    ws_read_angle(cull, out.angle_sites);
    ws_read_aspect_cone(cull, out);

    out.guard_pixels = guard(cull, "guard_pixels");
    out.activation_guard_pixels = guard(cull, "activation_guard_pixels");
    immediates(cull, "screen_w_imms", out.screen_w_imms);
    immediates(cull, "screen_h_imms", out.screen_h_imms);
    out.auto_screen_x = ws_bool(cull, "auto_screen_x", false);
    out.auto_backdrop = ws_bool(cull, "auto_backdrop", false);
}

}  // namespace PSXZorvV4
