// Widescreen hooks of the interpreter: the site tests an instruction consults at the title's
// configured widescreen sites, registered by the widescreen layer while any site applies.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp_decode.h"

extern "C" {

struct InterpWsHooks {
    // Bit (pc >> 2) & 0xFFFF is set when some site table names an address with those bits.
    uint64_t site_filter[1024];
    // Physical addresses of the sites lie in site_lo .. site_lo + site_span (an empty table: lo all ones).
    uint32_t site_lo, site_span;
    // Bit k set: automatic recognition looks at instructions of kind k.
    uint64_t auto_kinds[2];
    int auto_screen_x;
    int auto_backdrop;
    int32_t (*x_margin)(void);
    int32_t (*activation_margin)(void);
    int (*is_cull_w_imm)(int32_t imm);
    int (*func_has_screen_cull)(const uint32_t* words, int count);
    int (*cull_bltz_at)(const uint32_t* words, int count, int index);
    int (*is_bltz_site)(uint32_t pc);
    int (*is_bgez_site)(uint32_t pc);
    int (*is_branch_keep_site)(uint32_t pc);
    int (*is_screen_x_site)(uint32_t pc);
    int (*is_depth_site)(uint32_t pc);
    int (*is_slti_lower_site)(uint32_t pc);
    int (*is_slti_site)(uint32_t pc);
    int (*is_vxrange_site)(uint32_t pc);
    int (*is_range_site)(uint32_t pc);
    int (*is_bias_site)(uint32_t pc);
    int (*is_bias_lower_site)(uint32_t pc);
    int (*is_negsub_site)(uint32_t pc);
    int (*is_plane_nx_site)(uint32_t pc);
    int (*is_xclip_load_site)(uint32_t pc);
    int (*is_clip_edge_load_site)(uint32_t pc);
    int (*is_local_viewport_width_site)(uint32_t pc);
    int (*is_signed_x_bound_site)(uint32_t pc, uint32_t word);
    int (*is_backdrop_site)(uint32_t pc);
    int32_t (*clip_edge_width)(void);
    int (*cull_bltz)(int32_t v);
    int (*cull_bgez)(int32_t v);
    int (*cull_bltz_hi)(int32_t v);
    uint32_t (*cull_lui_hi)(uint32_t word);
    int (*cull_slti)(int32_t v, int32_t imm);
    int (*cull_slti_lower)(int32_t v, uint32_t word);
    int (*cull_sltiu)(uint32_t v, int32_t imm);
    int (*cull_sltu_band)(uint32_t v, uint32_t bound);
    int (*cull_vxrange)(uint32_t v, uint32_t word);
    uint32_t (*cull_sxy_and)(uint32_t a, uint32_t b);
    int32_t (*clip_edge_x)(int32_t v, int32_t width);
    int32_t (*depth_bound)(int32_t bound);
    int32_t (*plane_nx)(int32_t nx);
    int32_t (*xclip_bound)(int32_t bound);
    int32_t (*screen_x_bound)(int32_t edge);
    int32_t (*player_x_bound)(int32_t v);
    int32_t (*local_viewport_width)(int32_t v);
    int32_t (*backdrop_x)(int32_t x);
    int (*backdrop_preload)(void);
    // The adjusted backdrop range bound, computed for the interpreter (no ring note).
    int32_t (*backdrop_value)(int32_t value, int32_t upper, int32_t width_constant);
    void (*backdrop_note)(uint32_t pc, int32_t kind, int32_t width_constant, int32_t value, int32_t result,
                          int32_t ext, int32_t cam, int32_t cnt, uint64_t base_dl);
    int32_t (*masked_reject_site)(uint32_t pc, uint32_t word, uint32_t outcode, int32_t default_outcome);
    int32_t (*nclip_branch)(uint32_t pc, uint32_t word, int32_t value, int32_t default_outcome);
    int (*cull_keep_site)(uint32_t pc, uint32_t word, uint32_t computed, uint32_t* result);
    int (*cull_packed_x_site)(uint32_t pc, uint32_t word, uint32_t rs_value, uint32_t rt_value, uint32_t* result);
    int (*cull_scale_site)(uint32_t pc, uint32_t word, uint32_t rs_value, uint32_t rt_value, uint32_t* result);
    int (*aspect_cone_site)(const CPUState* cpu, uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out);
    int (*angle_site)(uint32_t pc, uint32_t word, int32_t* out);
    int (*sxy_sites_present)(void);
    uint32_t (*sxy_cull_vertex_reg)(uint32_t pc, uint32_t word, uint32_t (*fetch)(uint32_t address));
};

// Null: every instruction takes its plain path.
extern const InterpWsHooks* g_interp_ws;
// Installs the hooks (null removes them).
void interp_ws_install(const InterpWsHooks* hooks);
// Moves at every install, whose record's tables may have changed; never 0.
extern uint32_t g_interp_ws_serial;

// Whether a BLTZ is taken, with every hook applied.
int dirty_ram_bltz_taken(uint32_t pc, uint32_t word, uint32_t rs_value);
// The branch outcome after the keep-site rule.
int ws_branch_keep(uint32_t pc, int taken);
// Whether the automatic cull recognition accepts the function around an SLTI/SLTIU at pc.
int ws_cull_site(uint32_t pc);
// The loaded value after the clip-edge load rule.
uint32_t ws_clip_edge_load(uint32_t pc, uint32_t value);
// The RAM word at a physical address below 8 MiB, all ones above.
uint32_t sxy_fold_word(uint32_t address);

}  // extern "C"

namespace interp {

// The RAM word at a physical address below the RAM size.
uint32_t ws_ram_word(uint32_t physical);
// Copies the words from 512 bytes before pc to `after` bytes after it, clipped to RAM; *index is pc's
// word and *start the guest address of the first word.
int ws_copy_window(uint32_t pc, uint32_t after, uint32_t* words, int* index, uint32_t* start);

// The widescreen form of the instruction at pc: -1 when it takes its plain path, else what the
// step returns (1 when control moved).
int exec_ws(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t kind, bool slot);

// Whether a site table names an address with pc's bits 2..17.
inline bool ws_site_filtered(const InterpWsHooks* h, uint32_t pc) {
    return (h->site_filter[(pc >> 8) & 1023] >> ((pc >> 2) & 63)) & 1;
}

// Whether an instruction of a hooked kind (kWsHook) at pc may meet a widescreen hook: a site table
// names its address, or automatic recognition looks at its kind. The range test goes first.
inline bool ws_wanted(const InterpWsHooks* h, uint32_t pc, uint32_t kind) {
    if ((pc & 0x1FFFFFFFu) - h->site_lo <= h->site_span && ws_site_filtered(h, pc)) return true;
    return (h->auto_kinds[kind >> 6] >> (kind & 63)) & 1;
}

}  // namespace interp
