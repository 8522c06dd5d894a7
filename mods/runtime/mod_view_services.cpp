// View services for plugins: each forwards unchanged to the widescreen layer or the GPU.
#include "mods/runtime/mod_view_services.h"

#include "gpu/display.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/views/ws_view.h"

namespace {

GpuDisplayInfo display_info() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info;
}

}  // namespace

extern "C" {

int32_t psx_mod_widescreen_x_margin(void) { return psx_ws_x_margin(); }
int32_t psx_mod_widescreen_view_x_margin(void) { return gpu_ws_configured_x_reveal(); }
void psx_mod_set_widescreen_view_anchor(int on, int32_t x) { gpu_ws_set_manual_view_anchor(on, x); }

uint32_t psx_mod_tag_hud_primitive(uint32_t address, int side) { return gpu_ws_tag_hud_primitive(address, side); }
int psx_mod_anchor_hud_primitive(uint32_t address, int side) { return gpu_ws_tag_hud_prim(address, side); }
int psx_mod_anchor_hud_primitive_projected(uint32_t address, int side) {
    return gpu_ws_tag_hud_prim_projected(address, side);
}
int psx_mod_tag_screen_mask_quad(uint32_t address) { return gpu_ws_tag_screen_mask_quad(address); }
int psx_mod_tag_reveal_edge_quad(uint32_t address, int edges) { return gpu_ws_tag_reveal_edge_quad(address, edges); }
int psx_mod_tag_radial_screen_mask_quad(uint32_t address, float scale) {
    return gpu_ws_tag_radial_screen_mask_quad(address, scale);
}
uint32_t psx_mod_tag_world_primitive(uint32_t address, int flag) { return gpu_ws_tag_world_primitive(address, flag); }
int psx_mod_tag_feedback_rect(uint32_t address) { return gpu_ws_tag_feedback_rect(address); }

void psx_mod_set_gte_sxy_tracking(int on) { gpu_ws_set_gte_sxy_tracking(on); }
int psx_mod_gte_sxy_recent(int32_t x, int32_t y) { return gpu_ws_gte_sxy_recent(x, y); }
void psx_mod_set_adaptive_backdrop_preload(int on) { gpu_ws_set_adaptive_backdrop_preload(on); }

uint32_t psx_mod_display_width(void) { return display_info().width; }
uint32_t psx_mod_display_height(void) { return display_info().height; }

}  // extern "C"
