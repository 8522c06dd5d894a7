// Cull-site hooks: the widened results of the guest's screen, depth, clip and outcode tests.
#include <algorithm>
#include <limits>

#include "gpu/gte/gte_nclip.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/culling/ws_cull_tables.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/views/ws_viewport.h"

namespace {

int32_t sext16(uint32_t v) { return int16_t(v & 0xFFFF); }

bool is_slti_or_sltiu(uint32_t word) { return (word >> 26) == 0x0A || (word >> 26) == 0x0B; }

bool has_imm(const int32_t* imms, int32_t count, uint32_t word) {
    for (int i = 0; i < count; ++i)
        if ((uint32_t(imms[i]) & 0xFFFF) == (word & 0xFFFF)) return true;
    return false;
}

bool width_compare(uint32_t word) {
    const WsConfig& c = ws_config();
    return is_slti_or_sltiu(word) && has_imm(c.screen_w_imms, c.screen_w_imm_count, word);
}

}  // namespace

extern "C" {

int32_t psx_ws_player_x_bound(int32_t v) {
    const int32_t m = psx_ws_x_margin_320();
    if (m <= 0) return v;
    return int32_t((2 * int64_t(m) + 320) * v / 320);
}

int32_t psx_ws_depth_bound(int32_t bound) {
    const WsConfig& c = ws_config();
    if (psx_ws_x_margin() <= 0 || c.aspect_h <= 0) return bound;
    return int32_t(ws_div_round(int64_t(bound) * 3 * c.aspect_w, 4 * int64_t(c.aspect_h)));
}

int32_t psx_ws_plane_nx(int32_t nx) {
    const WsConfig& c = ws_config();
    if (psx_ws_x_margin() <= 0) return nx;
    int64_t num, den;
    int32_t viewport = 0, present = 0;
    if (ws_local_viewport_layout(nullptr, &viewport, &present, nullptr)) {
        num = viewport;
        den = present;
    } else {
        num = 4 * int64_t(c.aspect_h);
        den = 3 * int64_t(c.aspect_w);
    }
    if (den <= 0) return nx;
    return int32_t(ws_div_round(int64_t(nx) * num, den));
}

int32_t psx_ws_xclip_bound(int32_t bound) { return psx_ws_x_margin() > 0 ? 0x7FFFFFFF : bound; }

int32_t psx_ws_cull_keep_result(int32_t computed, int32_t forced) {
    return psx_ws_x_margin() > 0 ? forced : computed;
}

int32_t psx_ws_screen_x_bound(int32_t edge) {
    const int32_t m = psx_ws_x_margin();
    if (edge < 0) return edge - m;
    return edge > 0 ? edge + m : 0;
}

int32_t psx_ws_masked_reject(uint32_t outcode, uint32_t mask) {
    return psx_ws_x_margin() > 0 ? (outcode & mask) != 0 : outcode != 0;
}

int32_t psx_ws_nclip_branch(uint32_t pc, uint32_t word, int32_t value, int32_t default_outcome) {
    if (psx_ws_x_margin() <= 0 || !gpu_ws_precise_nclip_option()) return default_outcome;
    for (const WsPackedSite& s : ws_nclip_zero_sites()) {
        if (s.address != (pc & 0x1FFFFFFCu) || s.expected != word) continue;
        if (value != 0 || !gte_nclip_zero_positive(0, pc)) return default_outcome;
        ws_nclip_rescue_note();
        return 0;
    }
    for (const WsNclipSite& s : ws_nclip_sites()) {
        if (s.address != (pc & 0x1FFFFFFFu) || s.expected != word) continue;
        int32_t e = 0;
        const int have = s.use_previous ? gte_nclip_native_wide_previous_sign(value, &e)
                                        : gte_nclip_native_wide_sign(value, &e);
        if (!have) return default_outcome;
        const uint32_t op = word >> 26, rt = (word >> 16) & 31;
        const int32_t outcome = op == 7 ? e > 0 : op == 6 ? e <= 0 : rt == 0 ? e < 0 : e >= 0;
        if (outcome == default_outcome) return default_outcome;
        ws_nclip_rescue_note();
        return outcome;
    }
    return default_outcome;
}

int32_t psx_ws_cull_scale(int32_t value, int32_t half_extent) {
    const int32_t m = psx_ws_x_margin_320();
    if (half_extent <= 0 || m <= 0) return value;
    const int64_t scaled = int64_t(value) * (half_extent + m) / half_extent;
    return int32_t(std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int psx_ws_cull_bltz(int32_t v) { return v < -psx_ws_x_margin() ? 1 : 0; }
int psx_ws_cull_bgez(int32_t v) { return v >= -std::max(psx_ws_x_margin(), 0) ? 1 : 0; }
int psx_ws_cull_bltz_hi(int32_t v) { return int64_t(v) < -int64_t(std::max(psx_ws_x_margin(), 0)) * 65536 ? 1 : 0; }

uint32_t psx_ws_cull_lui_hi(uint32_t word) {
    const int32_t s = sext16(word), m = psx_ws_x_margin();
    if (m <= 0) return uint32_t(s) << 16;
    if (s > 0) return uint32_t(s + m) << 16;
    return s < 0 ? uint32_t(s - m) << 16 : 0;
}

int psx_ws_cull_slti(int32_t v, int32_t imm) { return int64_t(v) < int64_t(imm) + psx_ws_x_margin() ? 1 : 0; }
int psx_ws_cull_slti_lower(int32_t v, uint32_t word) {
    return int64_t(v) < int64_t(sext16(word)) - psx_ws_x_margin() ? 1 : 0;
}
int psx_ws_cull_sltiu(uint32_t v, int32_t imm) {
    const int32_t m = psx_ws_x_margin();
    return uint32_t(m + sext16(v)) < uint32_t(imm + 2 * m) ? 1 : 0;
}
int psx_ws_cull_sltu_band(uint32_t v, uint32_t bound) {
    const int32_t m = psx_ws_x_margin(), s = sext16(v);
    if (m > 0) return s < int32_t(bound) && s >= -4 * m ? 1 : 0;
    return v < bound ? 1 : 0;
}
int psx_ws_cull_vxrange(uint32_t v, uint32_t word) {
    const int32_t m = psx_ws_x_margin();
    return ((v + uint32_t(m)) & 0xFFFF) < uint32_t(2 * m + sext16(word)) ? 1 : 0;
}

uint32_t psx_ws_cull_sxy_and(uint32_t a, uint32_t b) {
    const uint32_t r = a & b;
    const int32_t m = psx_ws_x_margin();
    if ((r & 0x8000) && m > 0 && sext16(b) >= -m) return r & ~0x8000u;
    return r;
}

int32_t psx_ws_clip_edge_x(int32_t v, int32_t width) {
    const int32_t m = psx_ws_x_margin();
    if (m <= 0) return v;
    if (v == 0) return -m;
    return v == width ? width + m : v;
}

int32_t psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t outcode, int32_t default_outcome) {
    if (psx_ws_x_margin() <= 0) return default_outcome;
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (const WsMaskedSite& s : ws_masked_sites())
        if (s.address == p && s.expected == word) return psx_ws_masked_reject(outcode, s.mask);
    return default_outcome;
}

int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, uint32_t computed, uint32_t* result) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (const WsKeepSite& s : ws_keep_sites()) {
        if (s.address != p || s.expected != word) continue;
        if (result) *result = psx_ws_x_margin() > 0 ? s.result : computed;
        return 1;
    }
    return 0;
}

int psx_ws_cull_packed_x_site(uint32_t pc, uint32_t word, uint32_t rs_value, uint32_t rt_value, uint32_t* result) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (const WsPackedSite& s : ws_packed_sites()) {
        if (s.address != p || s.expected != word) continue;
        const int32_t m = psx_ws_x_margin();
        uint32_t r;
        if (m > 0 && rt_value >= 1 && rt_value <= 0x0400FFFFu && (rs_value & 0xFFFF) == 0 && (rt_value & 0xFFFF) == 0) {
            const int64_t x = int64_t(int32_t(rs_value) >> 16) + m;
            r = x >= 0 && x < 2 * int64_t(m) + (rt_value >> 16) ? 1 : 0;
        } else {
            r = rs_value < rt_value ? 1 : 0;
        }
        if (result) *result = r;
        return 1;
    }
    return 0;
}

int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t rs_value, uint32_t rt_value, uint32_t* result) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (const WsScaleSite& s : ws_scale_sites()) {
        if (s.address != p || s.expected != word) continue;
        uint32_t a = rs_value, b = rt_value;
        if (s.operand == 0)
            a = uint32_t(psx_ws_cull_scale(int32_t(a), s.half_extent));
        else
            b = uint32_t(psx_ws_cull_scale(int32_t(b), s.half_extent));
        const uint32_t r = (word & 0x3F) == 0x2A ? (int32_t(a) < int32_t(b) ? 1 : 0) : (a < b ? 1 : 0);
        if (result) *result = r;
        return 1;
    }
    return 0;
}

uint32_t psx_ws_sxy_cull_vertex_reg(uint32_t pc, uint32_t word, PsxWsFetchFn fetch) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (const WsSxySite& s : ws_sxy_sites()) {
        int found = -1;
        for (uint32_t f = 0; f < s.kind; ++f)
            if (s.fold_addresses[f] == p && s.fold_expected[f] == word) found = int(f);
        if (found < 0) continue;
        bool applies = fetch(s.consumer_address) == s.consumer_expected;
        for (uint32_t f = 0; applies && f < s.kind; ++f)
            if (int(f) != found && fetch(s.fold_addresses[f]) != s.fold_expected[f]) applies = false;
        if (applies) return s.vertex_regs[found];
    }
    return 0;
}

int psx_ws_is_cull_w_imm(int32_t imm) {
    const WsConfig& c = ws_config();
    return std::find(c.screen_w_imms, c.screen_w_imms + c.screen_w_imm_count, imm) !=
                   c.screen_w_imms + c.screen_w_imm_count
               ? 1
               : 0;
}

int psx_ws_func_has_screen_cull(const uint32_t* words, int count) {
    const WsConfig& c = ws_config();
    if (!words || count <= 0 || c.screen_w_imm_count <= 0 || c.screen_h_imm_count <= 0) return 0;
    bool width = false, height = false;
    for (int i = 0; i < count && !(width && height); ++i) {
        if (!is_slti_or_sltiu(words[i])) continue;
        width = width || has_imm(c.screen_w_imms, c.screen_w_imm_count, words[i]);
        height = height || has_imm(c.screen_h_imms, c.screen_h_imm_count, words[i]);
    }
    return width && height ? 1 : 0;
}

int psx_ws_cull_bltz_at(const uint32_t* words, int count, int index) {
    if (!words || index < 0 || index >= count || ws_config().screen_w_imm_count <= 0) return 0;
    const uint32_t bltz = words[index];
    if ((bltz & 0xFC1F0000u) != 0x04000000u) return 0;
    if (index + 1 < count && width_compare(words[index + 1])) return 1;
    if (index == 0) return 0;
    const uint32_t addu = words[index - 1];
    const uint32_t rs = (bltz >> 21) & 31;
    if ((addu >> 26) != 0 || (addu & 0x3F) != 0x21 || ((addu >> 11) & 31) != rs) return 0;
    for (int k = 1; k <= 4; ++k) {
        const int at = index + k;
        if (at >= count) return 0;
        const uint32_t w = words[at];
        const bool subu = (w >> 26) == 0 && (w & 0x3F) == 0x23 && (w >> 16) == (addu >> 16);
        if (!subu) {
            if (k == 4) return 0;
            continue;
        }
        for (int j = at + 1; j <= at + 2 && j < count; ++j)
            if (width_compare(words[j])) return 1;
    }
    return 0;
}

}  // extern "C"
