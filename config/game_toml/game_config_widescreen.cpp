// The [widescreen] table of game.toml: its own keys, then its sub-tables in reading order.
#include "config/game_toml/game_config_widescreen.h"

#include <exception>

#include "config/game_toml/game_config_widescreen_read.h"

namespace PSXZorvV4 {

namespace {

// One of two exact words; anything else is refused with `message` naming the text given.
bool choice(const WsTable& ws, const char* key, const char* when_false, const char* when_true,
            const char* message) {
    if (!ws_find(ws, key)) return false;
    const std::string text = ws_string(ws, key);
    if (text == when_false) return false;
    if (text == when_true) return true;
    ws_fail(ws, fmt::format(fmt::runtime(message), text));
}

void read_base(const WsTable& ws, WidescreenConfig& out) {
    ws_hex_list(ws, "sprite_tag_funcs", out.sprite_tag_funcs);
    if (ws_find(ws, "sprite_anchor_addr")) out.sprite_anchor_addr = ws_hex(ws, "sprite_anchor_addr");
    if (!out.sprite_tag_funcs.empty() && out.sprite_anchor_addr == 0) {
        ws_fail(ws, "[widescreen] sprite_tag_funcs requires sprite_anchor_addr");
    }
    out.hud_sprt_squash = ws_bool(ws, "hud_sprt_squash", false);
    out.auto_ui_squash = ws_bool(ws, "auto_ui_squash", false);
    out.auto_ui_in_place = choice(ws, "auto_ui_anchor", "edges", "in_place",
                                  "[widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"{}\"");
    out.auto_ui_proportional =
        choice(ws, "auto_ui_size", "original", "proportional",
               "[widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"{}\"");
    out.full_2d = ws_bool(ws, "full_2d", false);
    out.gte_game_mode = ws_bool(ws, "gte_game_mode", false);
    out.precise_nclip = ws_bool(ws, "precise_nclip", false);

    const bool has_state_addr = ws_find(ws, "gameplay_state_addr") != nullptr;
    const bool has_state_values = ws_find(ws, "gameplay_state_values") != nullptr;
    if (has_state_addr != has_state_values) {
        ws_fail(ws, "[widescreen] gameplay_state_addr and gameplay_state_values must be set together");
    }
    if (has_state_addr) {
        out.gameplay_state_addr = ws_hex(ws, "gameplay_state_addr");
        ws_hex_list(ws, "gameplay_state_values", out.gameplay_state_values);
        if (out.gameplay_state_values.empty()) {
            ws_fail(ws, "[widescreen] gameplay_state_values must not be empty");
        }
    }

    out.native_wide = ws_bool(ws, "native_wide", true);
    out.nw_hud_corners = ws_bool(ws, "nw_hud_corners", false);

    const bool has_lo = ws_find(ws, "nw_left_hud_packet_lo") != nullptr;
    const bool has_hi = ws_find(ws, "nw_left_hud_packet_hi") != nullptr;
    if (has_lo != has_hi) {
        ws_fail(ws, "[widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together");
    }
    if (has_lo) {
        out.nw_left_hud_packet_lo = ws_hex(ws, "nw_left_hud_packet_lo");
        out.nw_left_hud_packet_hi = ws_hex(ws, "nw_left_hud_packet_hi");
        if (out.nw_left_hud_packet_lo >= out.nw_left_hud_packet_hi) {
            ws_fail(ws, "[widescreen] nw_left_hud_packet range is empty or reversed");
        }
    }

    out.nw_backdrop = ws_bool(ws, "nw_backdrop", false);
    out.clear_reveal = ws_bool(ws, "clear_reveal", false);
    out.nw_flat_backdrop = ws_bool(ws, "nw_flat_backdrop", false);
    out.nw_phase_backdrop = ws_bool(ws, "nw_phase_backdrop", false);
    out.nw_textured_edges = ws_bool(ws, "nw_textured_edges", false);
    if (const auto scale = ws_int_if_present(ws, "nw_textured_edge_scale")) {
        // Checked on the whole integer, so 2^32 + 100 is not taken for 100.
        if (*scale != 0 && (*scale < 100 || *scale > 400)) {
            ws_fail(ws, "[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]");
        }
        out.nw_textured_edge_scale = static_cast<std::int32_t>(*scale);
    }
    out.nw_full_mirror = ws_bool(ws, "nw_full_mirror", false);

    ws_read_signed_x_bounds(ws, out.signed_x_bound_sites);

    out.widescreen_offer = ws_bool(ws, "offer", true);
    out.offer_ultrawide = ws_bool(ws, "offer_ultrawide", false);
    out.adaptive_view = ws_bool(ws, "adaptive_view", false);
}

}  // namespace

std::string parse_widescreen_config(const toml::value& root, const std::string& config_path,
                                    WidescreenConfig& out) {
    try {
        WidescreenConfig config;
        if (const auto ws = ws_sub_table(WsTable{root, "", config_path}, "widescreen")) {
            read_base(*ws, config);
            if (const auto cull = ws_sub_table(*ws, "cull")) ws_read_cull(*cull, config);
            ws_read_backgrounds(*ws, config);
        }
        out = std::move(config);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace PSXZorvV4
