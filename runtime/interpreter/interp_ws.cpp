// Widescreen hooks of the interpreter: per instruction, the site tests in their fixed order, and the
// automatic recognition of culling BLTZ, SLTI and SLTIU with its caches.
#include "runtime/interpreter/interp_ws.h"

#include "runtime/interpreter/interp_step.h"
#include "runtime/interpreter/interp_ws_backdrop.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

extern "C" {
const InterpWsHooks* g_interp_ws = nullptr;
uint32_t g_interp_ws_serial = 1;
}

extern "C" void interp_ws_install(const InterpWsHooks* hooks) {
    g_interp_ws = hooks;
    if (++g_interp_ws_serial == 0) g_interp_ws_serial = 1;
}

namespace {

struct Recognition {
    uint32_t pc, code_gen, word;
    uint8_t answer, valid;
};

constexpr uint32_t kCacheSize = 8192;
Recognition bltz_cache[kCacheSize];
Recognition slti_cache[kCacheSize];

using interp::ws_ram_word;

// The cached answer for pc, recognising again when the code or the word changed.
bool recognised(Recognition* cache, uint32_t pc, bool bltz) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    if (p >= g_psx_ram_size || !memory_get_ram_ptr()) return false;
    Recognition& e = cache[(pc >> 2) & (kCacheSize - 1)];
    if (e.valid && e.pc == pc && e.code_gen == g_dirty_ram_code_gen && e.word == ws_ram_word(p)) return e.answer;
    uint32_t words[258];
    int index = 0;
    uint32_t start = 0;
    const int count = interp::ws_copy_window(pc, 512, words, &index, &start);
    const InterpWsHooks& h = *g_interp_ws;
    bool answer = h.func_has_screen_cull(words, count) != 0;
    if (bltz) answer = answer && h.cull_bltz_at(words, count, index) != 0;
    e = Recognition{pc, g_dirty_ram_code_gen, ws_ram_word(p), uint8_t(answer), 1};
    return answer;
}

bool keep_then_reject_then_nclip(uint32_t pc, uint32_t w, uint32_t v, bool taken) {
    const InterpWsHooks& h = *g_interp_ws;
    taken = ws_branch_keep(pc, taken) != 0;
    taken = h.masked_reject_site(pc, w, v, taken) != 0;
    return h.nclip_branch(pc, w, int32_t(v), taken) != 0;
}

}  // namespace

extern "C" int ws_branch_keep(uint32_t pc, int taken) {
    const InterpWsHooks* h = g_interp_ws;
    if (taken && h && h->is_branch_keep_site(pc) && h->x_margin() > 0) return 0;
    return taken;
}

extern "C" int ws_cull_site(uint32_t pc) { return g_interp_ws && recognised(slti_cache, pc, false) ? 1 : 0; }

extern "C" uint32_t ws_clip_edge_load(uint32_t pc, uint32_t value) {
    const InterpWsHooks* h = g_interp_ws;
    if (!h || !h->is_clip_edge_load_site(pc)) return value;
    return uint32_t(h->clip_edge_x(int32_t(value), h->clip_edge_width()));
}

extern "C" uint32_t sxy_fold_word(uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p >= 0x00800000u || !memory_get_ram_ptr() || g_psx_ram_size == 0) return 0xFFFFFFFFu;
    return ws_ram_word(p % g_psx_ram_size);
}

extern "C" int dirty_ram_bltz_taken(uint32_t pc, uint32_t word, uint32_t rs_value) {
    const InterpWsHooks* h = g_interp_ws;
    const int32_t v = int32_t(rs_value);
    if (!h) return v < 0;
    bool taken;
    if (h->is_bltz_site(pc))
        taken = h->cull_bltz(v);
    else if (h->is_screen_x_site(pc))
        taken = h->cull_bltz_hi(v);
    else if (h->auto_screen_x && recognised(bltz_cache, pc, true))
        taken = h->cull_bltz(v);
    else
        taken = v < 0;
    return keep_then_reject_then_nclip(pc, word, rs_value, taken);
}

namespace interp {

uint32_t ws_ram_word(uint32_t physical) {
    const uint8_t* ram = memory_get_ram_ptr();
    const uint32_t at = physical & ~3u;
    return uint32_t(ram[at]) | uint32_t(ram[at + 1]) << 8 | uint32_t(ram[at + 2]) << 16 | uint32_t(ram[at + 3]) << 24;
}

int ws_copy_window(uint32_t pc, uint32_t after, uint32_t* words, int* index, uint32_t* start) {
    const uint32_t p = pc & 0x1FFFFFFCu;
    const uint32_t first = p >= 512 ? p - 512 : 0;
    const uint32_t last = p + after < g_psx_ram_size ? p + after : g_psx_ram_size - 4;
    int count = 0;
    for (uint32_t a = first; a <= last; a += 4) words[count++] = ws_ram_word(a);
    *index = int((p - first) / 4);
    *start = (pc & 0xE0000000u) | first;
    return count;
}

namespace {

// At a recognised backdrop site the result register receives the backdrop value of the input.
int exec_backdrop(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t kind) {
    const InterpWsHooks& h = *g_interp_ws;
    if (!h.auto_backdrop || !h.backdrop_preload()) return -1;
    const BdSite site = bd_site_at(pc);
    if (site.kind == 0) return -1;
    uint32_t* r = cpu->r;
    const uint32_t rs = rs_of(w), rt = rt_of(w);
    const bool itype = kind == 0x08 || kind == 0x09;
    const int32_t input = int32_t(itype ? r[rs] + simm_of(w) : r[rt != 0 ? rt : rs]);
    const int32_t value = h.backdrop_value(input, site.kind == 2, site.magnitude);
    const int32_t ext = int16_t(r[23] & 0xFFFF);
    const uint32_t r16 = r[16], r20 = r[20];
    const int32_t cnt = int32_t(cpu->read_byte(r16 + 3) & 0xFF);
    h.backdrop_note(pc, site.kind, site.magnitude, input, value, ext, 0, cnt, uint64_t(r16) | uint64_t(r20) << 32);
    if (ext >= 1 && ext <= 256) {
        g_ws_backdrop_lo = r20;
        g_ws_backdrop_hi = r20 + cpu->read_word(r20 + 4 * uint32_t(ext)) + 1024;
    }
    r[itype ? rt : rd_of(w)] = uint32_t(value);
    r[0] = 0;
    return 0;
}

}  // namespace

int exec_ws(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t kind, bool slot) {
    const InterpWsHooks& h = *g_interp_ws;
    uint32_t* r = cpu->r;
    const uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    const uint32_t a = r[rs], b = r[rt];
    const int32_t imm = int32_t(simm_of(w));
    const uint32_t target = pc + 4 + (simm_of(w) << 2);
    uint32_t result = 0;
    uint32_t dest = rt;
    switch (kind) {
    case 0x01: {
        if (slot || (rt != 0 && rt != 1 && rt != 16 && rt != 17)) return -1;
        bool taken;
        if (rt == 0) {
            taken = dirty_ram_bltz_taken(pc, w, a) != 0;
        } else {
            const bool negative = int32_t(a) < 0;
            if (rt & 16) r[31] = pc + 8;
            if (rt == 1 && h.is_bgez_site(pc))
                taken = h.cull_bgez(int32_t(a));
            else
                taken = (rt & 1) ? !negative : negative;
            taken = keep_then_reject_then_nclip(pc, w, a, taken);
        }
        return branch<true>(cpu, pc, target, taken);
    }
    case 0x04:
        if (slot) return -1;
        return branch<true>(cpu, pc, target, ws_branch_keep(pc, a == b) != 0);
    case 0x05:
        if (slot) return -1;
        return branch<true>(cpu, pc, target, h.masked_reject_site(pc, w, a, ws_branch_keep(pc, a != b)) != 0);
    case 0x06:
    case 0x07: {
        if (slot) return -1;
        const bool plain = kind == 0x06 ? int32_t(a) <= 0 : int32_t(a) > 0;
        return branch<true>(cpu, pc, target, h.nclip_branch(pc, w, int32_t(a), ws_branch_keep(pc, plain)) != 0);
    }
    case kSpecial + 0x2A: {
        const uint32_t computed = int32_t(a) < int32_t(b) ? 1 : 0;
        dest = rd;
        if (!h.cull_scale_site(pc, w, a, b, &result) && !h.aspect_cone_site(cpu, pc, w, computed, &result) &&
            !h.cull_keep_site(pc, w, computed, &result))
            return -1;
        break;
    }
    case kSpecial + 0x2B: {
        const uint32_t computed = a < b ? 1 : 0;
        dest = rd;
        if (h.cull_packed_x_site(pc, w, a, b, &result) || h.cull_scale_site(pc, w, a, b, &result) ||
            h.cull_keep_site(pc, w, computed, &result))
            break;
        if (!h.is_screen_x_site(pc)) return -1;
        result = h.cull_sltu_band(a, b);
        break;
    }
    case 0x0A: {
        const uint32_t computed = int32_t(a) < imm ? 1 : 0;
        if (h.aspect_cone_site(cpu, pc, w, computed, &result) || h.cull_keep_site(pc, w, computed, &result)) break;
        if (h.is_depth_site(pc))
            result = int32_t(a) < h.depth_bound(imm);
        else if (imm == 0 && h.is_screen_x_site(pc))
            result = h.cull_bltz_hi(int32_t(a));
        else if (h.is_slti_lower_site(pc))
            result = h.cull_slti_lower(int32_t(a), w);
        else if (h.is_slti_site(pc))
            result = h.cull_slti(int32_t(a), imm);
        else if (h.auto_screen_x && h.is_cull_w_imm(imm) && ws_cull_site(pc))
            result = h.cull_slti(int32_t(a), imm);
        else
            return -1;
        break;
    }
    case 0x0B: {
        const uint32_t computed = a < uint32_t(imm) ? 1 : 0;
        if (h.cull_keep_site(pc, w, computed, &result)) break;
        if (h.is_depth_site(pc))
            result = a < uint32_t(h.depth_bound(imm));
        else if (h.is_vxrange_site(pc))
            result = h.cull_vxrange(a, w);
        else if (h.is_range_site(pc))
            result = a < uint32_t(imm + 2 * h.activation_margin());
        else if (h.is_screen_x_site(pc) || (h.auto_screen_x && h.is_cull_w_imm(imm) && ws_cull_site(pc)))
            result = h.cull_sltiu(a, imm);
        else
            return -1;
        break;
    }
    case 0x08:
    case 0x09: {
        int32_t angle = 0;
        if (!ws_site_filtered(&h, pc))
            return exec_backdrop(cpu, pc, w, kind);
        else if (h.angle_site(pc, w, &angle))
            result = uint32_t(angle);
        else if (kind == 0x09 && rs == 0 && rt != 0 && h.is_signed_x_bound_site(pc, w))
            result = uint32_t(h.screen_x_bound(imm));
        else if (h.is_bias_lower_site(pc))
            result = a + uint32_t(imm) - uint32_t(h.activation_margin());
        else if (h.is_bias_site(pc))
            result = a + uint32_t(imm) + uint32_t(h.activation_margin());
        else
            return exec_backdrop(cpu, pc, w, kind);
        break;
    }
    case kSpecial + 0x21:
    case kSpecial + 0x25:
        return exec_backdrop(cpu, pc, w, kind);
    case 0x0D:
        if (rs != 0 || rt == 0 || !h.is_signed_x_bound_site(pc, w)) return -1;
        result = uint32_t(h.screen_x_bound(int32_t(uimm_of(w))));
        break;
    case 0x0F:
        if (h.is_signed_x_bound_site(pc, w))
            result = uint32_t(h.player_x_bound(int32_t(uimm_of(w) << 16)));
        else if (h.is_screen_x_site(pc))
            result = h.cull_lui_hi(w);
        else
            return -1;
        break;
    case kSpecial + 0x22:
    case kSpecial + 0x23:
        if (rs != 0 || !h.is_negsub_site(pc)) return -1;
        dest = rd;
        result = uint32_t(-h.x_margin()) - b;
        break;
    case kSpecial + 0x24: {
        if (!h.sxy_sites_present()) return -1;
        const uint32_t reg = h.sxy_cull_vertex_reg(pc, w, sxy_fold_word);
        if (reg == 0 || (reg != rs && reg != rt)) return -1;
        dest = rd;
        result = h.cull_sxy_and(reg == rs ? b : a, r[reg]);
        break;
    }
    case 0x21:
    case 0x25: {
        const uint32_t address = a + uint32_t(imm);
        if ((address & 1) || !h.is_clip_edge_load_site(pc)) return -1;
        const uint32_t value = psx_cyc_load_half(cpu, address, rt, 1u << rs);
        result = ws_clip_edge_load(pc, kind == 0x21 ? uint32_t(int32_t(int16_t(value))) : (value & 0xFFFF));
        break;
    }
    case 0x23: {
        const uint32_t address = a + uint32_t(imm);
        const bool width = h.is_local_viewport_width_site(pc), plane = h.is_plane_nx_site(pc),
                   xclip = h.is_xclip_load_site(pc), edge = h.is_clip_edge_load_site(pc);
        if ((address & 3) || !(width || plane || xclip || edge)) return -1;
        const uint32_t value = psx_cyc_load_word(cpu, address, rt, 1u << rs);
        if (width)
            result = uint32_t(h.local_viewport_width(int32_t(value)));
        else if (plane)
            result = uint32_t(h.plane_nx(int32_t(value)));
        else if (xclip)
            result = uint32_t(h.xclip_bound(int32_t(value)));
        else
            result = ws_clip_edge_load(pc, value);
        break;
    }
    case 0x29: {
        const uint32_t address = a + uint32_t(imm);
        if ((address & 1) || !h.is_backdrop_site(pc)) return -1;
        g_debug_last_store_pc = pc;
        cpu->write_half(address, uint32_t(h.backdrop_x(int16_t(b & 0xFFFF))) & 0xFFFF);
        r[0] = 0;
        return 0;
    }
    default:
        return -1;
    }
    r[dest] = result;
    r[0] = 0;
    return 0;
}

}  // namespace interp
