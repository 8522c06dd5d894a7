// The interpreter's widescreen hooks: the table of this layer's site tests and hooks, installed in
// the interpreter while a site table holds a site or automatic cull recognition is on.
#include <algorithm>
#include <cstring>

#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/culling/ws_cone.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "runtime/interpreter/interp_ws.h"

namespace {

int sxy_present(void) { return ws_sxy_sites_present() ? 1 : 0; }

int32_t backdrop_value_from_interp(int32_t value, int32_t upper, int32_t width_constant) {
    g_ws_bd_from_interp = 1;
    return psx_ws_backdrop_value(value, upper, width_constant);
}

// The lowest and highest physical site address marked since the last refresh.
uint32_t site_lo = 0xFFFFFFFFu, site_hi = 0;

InterpWsHooks hooks = {
    {},
    0xFFFFFFFFu,
    0,
    {},
    0,
    0,
    psx_ws_x_margin,
    psx_ws_activation_margin,
    psx_ws_is_cull_w_imm,
    psx_ws_func_has_screen_cull,
    psx_ws_cull_bltz_at,
    psx_ws_is_cull_bltz_site,
    psx_ws_is_cull_bgez_site,
    psx_ws_is_cull_branch_keep_site,
    psx_ws_is_cull_screen_x_site,
    psx_ws_is_cull_depth_site,
    psx_ws_is_cull_slti_lower_site,
    psx_ws_is_cull_slti_site,
    psx_ws_is_cull_vxrange_site,
    psx_ws_is_cull_range_site,
    psx_ws_is_cull_bias_site,
    psx_ws_is_cull_bias_lower_site,
    psx_ws_is_cull_negsub_site,
    psx_ws_is_cull_plane_nx_site,
    psx_ws_is_cull_xclip_load_site,
    psx_ws_is_cull_clip_edge_x_load_site,
    psx_ws_is_local_viewport_width_site,
    psx_ws_is_signed_x_bound_site,
    psx_ws_is_backdrop_site,
    psx_ws_clip_edge_width,
    psx_ws_cull_bltz,
    psx_ws_cull_bgez,
    psx_ws_cull_bltz_hi,
    psx_ws_cull_lui_hi,
    psx_ws_cull_slti,
    psx_ws_cull_slti_lower,
    psx_ws_cull_sltiu,
    psx_ws_cull_sltu_band,
    psx_ws_cull_vxrange,
    psx_ws_cull_sxy_and,
    psx_ws_clip_edge_x,
    psx_ws_depth_bound,
    psx_ws_plane_nx,
    psx_ws_xclip_bound,
    psx_ws_screen_x_bound,
    psx_ws_player_x_bound,
    psx_ws_local_viewport_width,
    psx_ws_backdrop_x,
    psx_ws_backdrop_preload,
    backdrop_value_from_interp,
    psx_ws_backdrop_ring_note,
    psx_ws_masked_reject_site,
    psx_ws_nclip_branch,
    psx_ws_cull_keep_site,
    psx_ws_cull_packed_x_site,
    psx_ws_cull_scale_site,
    psx_ws_aspect_cone_site,
    psx_ws_angle_site,
    sxy_present,
    psx_ws_sxy_cull_vertex_reg,
};

}  // namespace

void ws_filter_mark(uint64_t* bits, uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFFu;
    site_lo = std::min(site_lo, p);
    site_hi = std::max(site_hi, p);
    const uint32_t bit = (address >> 2) & 0xFFFF;
    bits[bit >> 6] |= uint64_t(1) << (bit & 63);
}

void ws_interp_refresh(void) {
    uint64_t* filter = hooks.site_filter;
    std::memset(filter, 0, sizeof hooks.site_filter);
    site_lo = 0xFFFFFFFFu;
    site_hi = 0;
    ws_cull_sites_mark(filter);
    ws_cone_sites_mark(filter);
    ws_viewport_sites_mark(filter);
    ws_backdrop_sites_mark(filter);
    hooks.auto_screen_x = psx_ws_auto_cull_on();
    hooks.auto_backdrop = ws_config().auto_backdrop ? 1 : 0;
    hooks.site_lo = site_lo;
    hooks.site_span = site_lo <= site_hi ? site_hi - site_lo : 0;
    hooks.auto_kinds[0] = hooks.auto_kinds[1] = 0;
    if (hooks.auto_screen_x) hooks.auto_kinds[0] |= 1u << 0x01 | 1u << 0x0A | 1u << 0x0B;
    if (hooks.auto_backdrop) {
        hooks.auto_kinds[0] |= 1u << 0x08 | 1u << 0x09;
        hooks.auto_kinds[1] |= uint64_t(1) << 0x21 | uint64_t(1) << 0x25;
    }
    bool any = hooks.auto_screen_x != 0 || hooks.auto_backdrop != 0;
    for (uint64_t word : hooks.site_filter) any = any || word != 0;
    interp_ws_install(any ? &hooks : nullptr);
}
