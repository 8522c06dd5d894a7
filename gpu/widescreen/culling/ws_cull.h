// Cull-site tables of the title and the hooks that widen guest culling at those sites.
#pragma once

#include <cstdint>

extern "C" {

typedef uint32_t (*PsxWsFetchFn)(uint32_t address);

// Membership tests: the masked PC is in the table.
int psx_ws_is_cull_bias_site(uint32_t pc);
int psx_ws_is_cull_slti_site(uint32_t pc);
int psx_ws_is_cull_range_site(uint32_t pc);
int psx_ws_is_cull_slti_lower_site(uint32_t pc);
int psx_ws_is_cull_bias_lower_site(uint32_t pc);
int psx_ws_is_cull_negsub_site(uint32_t pc);
int psx_ws_is_cull_vxrange_site(uint32_t pc);
int psx_ws_is_cull_depth_site(uint32_t pc);
int psx_ws_is_cull_plane_nx_site(uint32_t pc);
int psx_ws_is_cull_xclip_load_site(uint32_t pc);
int psx_ws_is_cull_bltz_site(uint32_t pc);
int psx_ws_is_cull_bgez_site(uint32_t pc);
int psx_ws_is_cull_branch_keep_site(uint32_t pc);
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc);
int psx_ws_is_cull_screen_x_site(uint32_t pc);
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t word);
int32_t psx_ws_clip_edge_width(void);

// Value hooks (slots of the overlay loader's callbacks where they have one).
int32_t psx_ws_player_x_bound(int32_t v);
int32_t psx_ws_depth_bound(int32_t bound);
int32_t psx_ws_plane_nx(int32_t nx);
int32_t psx_ws_xclip_bound(int32_t bound);
int32_t psx_ws_cull_keep_result(int32_t computed, int32_t forced);
int32_t psx_ws_screen_x_bound(int32_t edge);
int32_t psx_ws_masked_reject(uint32_t outcode, uint32_t mask);
int32_t psx_ws_nclip_branch(uint32_t pc, uint32_t word, int32_t value, int32_t default_outcome);
int32_t psx_ws_cull_scale(int32_t value, int32_t half_extent);

// Hooks of the interpreter's instruction tests.
int psx_ws_cull_bltz(int32_t v);
int psx_ws_cull_bgez(int32_t v);
int psx_ws_cull_bltz_hi(int32_t v);
uint32_t psx_ws_cull_lui_hi(uint32_t word);
int psx_ws_cull_slti(int32_t v, int32_t imm);
int psx_ws_cull_slti_lower(int32_t v, uint32_t word);
int psx_ws_cull_sltiu(uint32_t v, int32_t imm);
int psx_ws_cull_sltu_band(uint32_t v, uint32_t bound);
int psx_ws_cull_vxrange(uint32_t v, uint32_t word);
uint32_t psx_ws_cull_sxy_and(uint32_t a, uint32_t b);
int32_t psx_ws_clip_edge_x(int32_t v, int32_t width);
int32_t psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t outcode, int32_t default_outcome);
int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, uint32_t computed, uint32_t* result);
int psx_ws_cull_packed_x_site(uint32_t pc, uint32_t word, uint32_t rs_value, uint32_t rt_value, uint32_t* result);
int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t rs_value, uint32_t rt_value, uint32_t* result);
uint32_t psx_ws_sxy_cull_vertex_reg(uint32_t pc, uint32_t word, PsxWsFetchFn fetch);
int psx_ws_is_cull_w_imm(int32_t imm);
int psx_ws_func_has_screen_cull(const uint32_t* words, int count);
int psx_ws_cull_bltz_at(const uint32_t* words, int count, int index);

// Native-wide NCLIP rescue sites registered by mod plugins.
void psx_mod_set_native_wide_nclip_zero_sites(const uint32_t* addresses, const uint32_t* expected, int count);
void psx_mod_set_native_wide_nclip_sites(const uint32_t* addresses, const uint32_t* expected, int count);
void psx_mod_set_native_wide_nclip_previous_site(uint32_t address, uint32_t expected);
uint64_t gpu_ws_native_wide_nclip_rescues(void);

}  // extern "C"

// Whether the SXY table holds any site (the interpreter asks before every AND at a site).
bool ws_sxy_sites_present(void);
