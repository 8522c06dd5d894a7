// [widescreen.bg2d], [widescreen.backdrop] and [widescreen.dome]: the background tables.
#include <stdexcept>

#include "config/game_toml/game_config_widescreen_read.h"

namespace PSXZorvV4 {

namespace {

// A hex key of [widescreen.bg2d]; absent leaves `field` as it is.
void bg2d_hex(const WsTable& bg2d, const char* key, std::uint32_t& field) {
    if (ws_find(bg2d, key)) field = ws_hex(bg2d, key);
}

// A count of [widescreen.bg2d]: 1..4294967295; absent leaves `field` at its default.
void bg2d_count(const WsTable& bg2d, const char* key, std::uint32_t& field) {
    const auto value = ws_int_if_present(bg2d, key);
    if (!value) return;
    if (*value < 1 || *value > 0xFFFFFFFFLL) {
        throw std::runtime_error(fmt::format("widescreen.bg2d.{} must be a positive 32-bit integer", key));
    }
    field = static_cast<std::uint32_t>(*value);
}

void read_bg2d(const WsTable& bg2d, WidescreenConfig& out) {
    // Site keys read 0 when absent, which is also their default.
    bg2d_hex(bg2d, "count_site", out.count_site);
    bg2d_hex(bg2d, "startcol_site", out.startcol_site);
    bg2d_hex(bg2d, "startx_site", out.startx_site);
    bg2d_hex(bg2d, "stream_left_site", out.stream_left_site);
    bg2d_hex(bg2d, "stream_right_site", out.stream_right_site);
    bg2d_hex(bg2d, "bufbase_site", out.bufbase_site);
    bg2d_hex(bg2d, "cap_site", out.cap_site);
    bg2d_hex(bg2d, "layer_base", out.layer_base);
    bg2d_hex(bg2d, "ring_base", out.ring_base);
    bg2d_hex(bg2d, "map_size_addr", out.map_size_addr);
    bg2d_hex(bg2d, "layer_stride_addr", out.layer_stride_addr);
    bg2d_count(bg2d, "ring_cols", out.ring_cols);
    bg2d_count(bg2d, "layer_count", out.layer_count);
    bg2d_count(bg2d, "layer_struct_stride", out.layer_struct_stride);
    bg2d_count(bg2d, "packet_cap", out.packet_cap);
    if ((out.ring_cols & (out.ring_cols - 1)) != 0) {
        throw std::runtime_error("widescreen.bg2d.ring_cols must be a power of two");
    }
    bg2d_hex(bg2d, "init_func", out.init_func);
}

}  // namespace

void ws_read_backgrounds(const WsTable& ws, WidescreenConfig& out) {
    if (const auto bg2d = ws_sub_table(ws, "bg2d")) read_bg2d(*bg2d, out);
    if (const auto backdrop = ws_sub_table(ws, "backdrop")) {
        ws_hex_list(*backdrop, "x_sites", out.backdrop_x_sites);
        ws_hex_list(*backdrop, "unsquash_funcs", out.backdrop_unsquash_funcs);
    }
    if (const auto dome = ws_sub_table(ws, "dome")) ws_hex_list(*dome, "call_sites", out.dome_call_sites);
}

}  // namespace PSXZorvV4
