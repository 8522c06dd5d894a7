// Cull-site tables: the sorted address lists and the record lists of the title, with their tests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/culling/ws_cull_tables.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_title_config.h"

namespace {

constexpr int kCap = 256;

struct AddressTable {
    int32_t count;
    uint32_t sites[kCap];
};

AddressTable bias, slti, range, slti_lower, bias_lower, negsub, vxrange, depth, plane_nx, xclip_load, bltz, bgez,
    branch_keep, clip_edge_x_load, screen_x;
int32_t clip_edge_width = 0;

WsKeepSite keep_sites[kCap];
int32_t keep_count = 0;
WsPackedSite packed_sites[kCap];
int32_t packed_count = 0;
WsMaskedSite masked_sites[kCap];
int32_t masked_count = 0;
WsScaleSite scale_sites[kCap];
int32_t scale_count = 0;
WsSxySite sxy_sites[64];
int32_t sxy_count = 0;
WsPackedSite signed_x_sites[64];
int32_t signed_x_count = 0;
WsPackedSite nclip_zero_sites[kCap];
int32_t nclip_zero_count = 0;
WsNclipSite nclip_sites[kCap];
int32_t nclip_count = 0;
uint64_t nclip_rescues = 0;

// Sorted distinct masked addresses of the list; over-long lists keep their first 256 entries.
void build(AddressTable& table, const char* name, const uint32_t* list, int count, bool report = true,
           bool keep_duplicates = false) {
    table.count = 0;
    if (!list || count < 0) return;
    if (count > kCap) {
        if (report)
            std::fprintf(stderr,
                         "[widescreen] %s: %d sites exceed the interpreter cap of %d; sites past the cap stay vanilla "
                         "in interpreted code\n",
                         name, count, kCap);
        count = kCap;
    }
    for (int i = 0; i < count; ++i) table.sites[i] = list[i] & 0x1FFFFFFFu;
    std::sort(table.sites, table.sites + count);
    table.count = keep_duplicates ? count : int32_t(std::unique(table.sites, table.sites + count) - table.sites);
}

int member(const AddressTable& table, uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    const uint32_t* at = std::lower_bound(table.sites, table.sites + table.count, p);
    return at != table.sites + table.count && *at == p ? 1 : 0;
}

int clamp_count(int count, int cap) { return std::clamp(count, 0, cap); }

[[noreturn]] void plugin_fault(const char* what) {
    std::fprintf(stderr, "psxzorv: invalid native-wide NCLIP registration: %s\n", what);
    std::abort();
}

}  // namespace

void ws_sites_reset(void) {
    for (AddressTable* t : {&bias, &slti, &range, &slti_lower, &bias_lower, &negsub, &vxrange, &depth, &plane_nx,
                            &xclip_load, &bltz, &bgez, &branch_keep, &clip_edge_x_load, &screen_x})
        t->count = 0;
    clip_edge_width = 0;
    keep_count = packed_count = masked_count = scale_count = sxy_count = signed_x_count = 0;
    nclip_zero_count = nclip_count = 0;
    nclip_rescues = 0;
}

bool ws_sxy_sites_present(void) { return sxy_count > 0; }

void ws_cull_sites_mark(uint64_t* filter) {
    for (const AddressTable* t : {&bias, &slti, &range, &slti_lower, &bias_lower, &negsub, &vxrange, &depth,
                                  &plane_nx, &xclip_load, &bltz, &bgez, &branch_keep, &clip_edge_x_load, &screen_x})
        for (int i = 0; i < t->count; ++i) ws_filter_mark(filter, t->sites[i]);
    for (int i = 0; i < keep_count; ++i) ws_filter_mark(filter, keep_sites[i].address);
    for (int i = 0; i < packed_count; ++i) ws_filter_mark(filter, packed_sites[i].address);
    for (int i = 0; i < masked_count; ++i) ws_filter_mark(filter, masked_sites[i].address);
    for (int i = 0; i < scale_count; ++i) ws_filter_mark(filter, scale_sites[i].address);
    for (int i = 0; i < signed_x_count; ++i) ws_filter_mark(filter, signed_x_sites[i].address);
    for (int i = 0; i < nclip_zero_count; ++i) ws_filter_mark(filter, nclip_zero_sites[i].address);
    for (int i = 0; i < nclip_count; ++i) ws_filter_mark(filter, nclip_sites[i].address);
    for (int i = 0; i < sxy_count; ++i)
        for (uint32_t f = 0; f < sxy_sites[i].kind; ++f) ws_filter_mark(filter, sxy_sites[i].fold_addresses[f]);
}

WsSiteView<WsKeepSite> ws_keep_sites(void) { return {keep_sites, keep_count}; }
WsSiteView<WsPackedSite> ws_packed_sites(void) { return {packed_sites, packed_count}; }
WsSiteView<WsMaskedSite> ws_masked_sites(void) { return {masked_sites, masked_count}; }
WsSiteView<WsScaleSite> ws_scale_sites(void) { return {scale_sites, scale_count}; }
WsSiteView<WsSxySite> ws_sxy_sites(void) { return {sxy_sites, sxy_count}; }
WsSiteView<WsPackedSite> ws_nclip_zero_sites(void) { return {nclip_zero_sites, nclip_zero_count}; }
WsSiteView<WsNclipSite> ws_nclip_sites(void) { return {nclip_sites, nclip_count}; }
void ws_nclip_rescue_note(void) { ++nclip_rescues; }

extern "C" {

void gpu_ws_set_explicit_cull_sites(const uint32_t* bias_list, int bias_count, const uint32_t* slti_list,
                                    int slti_count, const uint32_t* range_list, int range_count) {
    build(bias, "bias_sites", bias_list, bias_count);
    build(slti, "slti_sites", slti_list, slti_count);
    build(range, "range_sites", range_list, range_count);
    ws_interp_refresh();
}
void gpu_ws_set_slti_lower_cull_sites(const uint32_t* sites, int count) {
    build(slti_lower, "slti_lower_sites", sites, count);
    ws_interp_refresh();
}
void gpu_ws_set_bias_lower_cull_sites(const uint32_t* sites, int count) {
    build(bias_lower, "bias_lower_sites", sites, count, false, true);
    ws_interp_refresh();
}
void gpu_ws_set_negsub_cull_sites(const uint32_t* sites, int count) {
    build(negsub, "negsub_sites", sites, count);
    ws_interp_refresh();
}
void gpu_ws_set_vxrange_cull_sites(const uint32_t* sites, int count) {
    build(vxrange, "vxrange_sites", sites, count);
    ws_interp_refresh();
}
void gpu_ws_set_depth_cull_sites(const uint32_t* sites, int count) {
    build(depth, "depth_sites", sites, count);
    ws_interp_refresh();
}
void gpu_ws_set_plane_nx_sites(const uint32_t* sites, int count) {
    build(plane_nx, "plane_nx_sites", sites, count);
    ws_interp_refresh();
}
void gpu_ws_set_xclip_load_sites(const uint32_t* sites, int count) {
    build(xclip_load, "xclip_load_sites", sites, count);
    ws_interp_refresh();
}
void gpu_ws_set_branch_cull_sites(const uint32_t* bltz_list, int bltz_count, const uint32_t* bgez_list,
                                  int bgez_count, const uint32_t* keep_list, int keep_list_count) {
    build(bltz, "bltz_sites", bltz_list, bltz_count);
    build(bgez, "bgez_sites", bgez_list, bgez_count);
    build(branch_keep, "branch_keep_sites", keep_list, keep_list_count);
    ws_interp_refresh();
}
void gpu_ws_set_clip_edge_x_load_sites(const uint32_t* sites, int count, uint32_t width) {
    build(clip_edge_x_load, "clip_edge_x_load_sites", sites, count);
    clip_edge_width = width == 0 ? 320 : int32_t(width);
    ws_interp_refresh();
}
void gpu_ws_set_cull_screen_x_sites(const uint32_t* sites, int count) {
    build(screen_x, "screen_x_sites", sites, count);
    ws_interp_refresh();
}

int psx_ws_is_cull_bias_site(uint32_t pc) { return member(bias, pc); }
int psx_ws_is_cull_slti_site(uint32_t pc) { return member(slti, pc); }
int psx_ws_is_cull_range_site(uint32_t pc) { return member(range, pc); }
int psx_ws_is_cull_slti_lower_site(uint32_t pc) { return member(slti_lower, pc); }
int psx_ws_is_cull_bias_lower_site(uint32_t pc) { return member(bias_lower, pc); }
int psx_ws_is_cull_negsub_site(uint32_t pc) { return member(negsub, pc); }
int psx_ws_is_cull_vxrange_site(uint32_t pc) { return member(vxrange, pc); }
int psx_ws_is_cull_depth_site(uint32_t pc) { return member(depth, pc); }
int psx_ws_is_cull_plane_nx_site(uint32_t pc) { return member(plane_nx, pc); }
int psx_ws_is_cull_xclip_load_site(uint32_t pc) { return member(xclip_load, pc); }
int psx_ws_is_cull_bltz_site(uint32_t pc) { return member(bltz, pc); }
int psx_ws_is_cull_bgez_site(uint32_t pc) { return member(bgez, pc); }
int psx_ws_is_cull_branch_keep_site(uint32_t pc) { return member(branch_keep, pc); }
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc) { return member(clip_edge_x_load, pc); }
int psx_ws_is_cull_screen_x_site(uint32_t pc) { return member(screen_x, pc); }
int32_t psx_ws_clip_edge_width(void) { return clip_edge_width; }

int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t word) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (int i = 0; i < signed_x_count; ++i)
        if (signed_x_sites[i].address == p && signed_x_sites[i].expected == word) return 1;
    return 0;
}

void gpu_ws_set_masked_reject_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* masks,
                                    int count) {
    if (count > kCap) {
        std::fprintf(stderr, "psxzorv: invalid masked reject site count %d\n", count);
        std::abort();
    }
    masked_count = addresses && expected && masks ? std::max(count, 0) : 0;
    for (int i = 0; i < masked_count; ++i) masked_sites[i] = {addresses[i] & 0x1FFFFFFFu, expected[i], masks[i]};
    ws_interp_refresh();
}

void gpu_ws_set_packed_x_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    packed_count = addresses && expected ? clamp_count(count, kCap) : 0;
    for (int i = 0; i < packed_count; ++i) packed_sites[i] = {addresses[i] & 0x1FFFFFFFu, expected[i]};
    ws_interp_refresh();
}

void gpu_ws_set_cull_keep_sites(const uint32_t* addresses, const uint32_t* expected, const int32_t* results,
                                int count) {
    keep_count = addresses && expected && results ? clamp_count(count, kCap) : 0;
    for (int i = 0; i < keep_count; ++i)
        keep_sites[i] = {addresses[i] & 0x1FFFFFFFu, expected[i], results[i] != 0 ? 1u : 0u};
    ws_interp_refresh();
}

void gpu_ws_set_cull_scale_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* operands,
                                 const int32_t* half_extents, int count) {
    scale_count = addresses && expected && operands && half_extents ? clamp_count(count, kCap) : 0;
    for (int i = 0; i < scale_count; ++i)
        scale_sites[i] = {addresses[i] & 0x1FFFFFFFu, expected[i], operands[i] != 0 ? 1u : 0u, half_extents[i]};
    ws_interp_refresh();
}

void gpu_ws_set_sxy_cull_sites(const uint32_t* kinds, const uint32_t* fold_addresses, const uint32_t* fold_expected,
                               const uint32_t* vertex_regs, const uint32_t* consumer_addresses,
                               const uint32_t* consumer_expected, int count) {
    sxy_count = 0;
    if (count > 0 && kinds && fold_addresses && fold_expected && vertex_regs && consumer_addresses &&
        consumer_expected) {
        for (int i = 0; i < std::min(count, 64); ++i) {
            if (kinds[i] != 3 && kinds[i] != 4) continue;
            WsSxySite& s = sxy_sites[sxy_count++];
            s = WsSxySite{};
            s.kind = kinds[i];
            for (uint32_t f = 0; f < kinds[i]; ++f) {
                s.fold_addresses[f] = fold_addresses[4 * i + f] & 0x1FFFFFFFu;
                s.fold_expected[f] = fold_expected[4 * i + f];
                s.vertex_regs[f] = vertex_regs[4 * i + f] & 31;
            }
            s.consumer_address = consumer_addresses[i] & 0x1FFFFFFFu;
            s.consumer_expected = consumer_expected[i];
        }
    }
    ws_interp_refresh();
}

void gpu_ws_set_signed_x_bound_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    signed_x_count = addresses && expected ? clamp_count(count, 64) : 0;
    for (int i = 0; i < signed_x_count; ++i) signed_x_sites[i] = {addresses[i] & 0x1FFFFFFFu, expected[i]};
    ws_interp_refresh();
}

void psx_mod_set_native_wide_nclip_zero_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    if (count < 0 || count > kCap) plugin_fault("zero-site count");
    if (count > 0 && (!addresses || !expected)) plugin_fault("zero-site arrays");
    for (int i = 0; i < count; ++i) {
        if (addresses[i] & 3) plugin_fault("zero-site address not word aligned");
        if ((expected[i] & 0xFC1F0000u) != 0x18000000u || (expected[i] & 0x03E00000u) == 0)
            plugin_fault("zero-site word is no BLEZ of a register");
    }
    nclip_zero_count = count;
    for (int i = 0; i < count; ++i) nclip_zero_sites[i] = {addresses[i] & 0x1FFFFFFCu, expected[i]};
    ws_interp_refresh();
}

void psx_mod_set_native_wide_nclip_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    if (count < 0 || count > kCap) plugin_fault("site count");
    if (count > 0 && (!addresses || !expected)) plugin_fault("site arrays");
    for (int i = 0; i < count; ++i) {
        const uint32_t op = expected[i] >> 26, rt = (expected[i] >> 16) & 31;
        const bool regimm = op == 1 && (rt == 0 || rt == 1);
        const bool blez_bgtz = (op == 6 || op == 7) && rt == 0;
        if (!regimm && !blez_bgtz) plugin_fault("site word is no BLTZ, BGEZ, BLEZ or BGTZ");
    }
    nclip_count = count;
    for (int i = 0; i < count; ++i) nclip_sites[i] = {addresses[i] & 0x1FFFFFFFu, expected[i], 0};
    nclip_rescues = 0;
    ws_interp_refresh();
}

void psx_mod_set_native_wide_nclip_previous_site(uint32_t address, uint32_t expected) {
    const uint32_t p = address & 0x1FFFFFFFu;
    for (int i = 0; i < nclip_count; ++i) {
        if (nclip_sites[i].address == p && nclip_sites[i].expected == expected) {
            nclip_sites[i].use_previous = 1;
            return;
        }
    }
    plugin_fault("previous site matches no NCLIP site");
}

uint64_t gpu_ws_native_wide_nclip_rescues(void) { return nclip_rescues; }

}  // extern "C"
