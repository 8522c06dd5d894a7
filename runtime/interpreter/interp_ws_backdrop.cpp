// Backdrop recognition: a MULT of the camera half-word by 0x66666667, its MFHI and SRA by 5, and two
// constant adjustments of that value mark the lower and upper backdrop range sites.
#include "runtime/interpreter/interp_ws_backdrop.h"

#include <algorithm>

#include "runtime/interpreter/interp_decode.h"
#include "runtime/interpreter/interp_ws.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

extern "C" {
uint32_t g_ws_backdrop_lo = 0;
uint32_t g_ws_backdrop_hi = 0;
}

namespace interp {
namespace {

// The title's camera half-word in the scratchpad is title data the configuration does not name: 0
// leaves the recognition inert.
constexpr uint32_t kTitleCameraHalf = 0;
constexpr uint32_t kDivideBy80 = 0x66666667u;
constexpr int kMaxWords = 258, kMaxSites = 32;

struct Window {
    uint32_t words[kMaxWords];
    int count;
    uint32_t camera;
};

Window window;

struct Entry {
    uint32_t pc, code_gen, word;
    BdSite answer;
    bool valid;
};

constexpr uint32_t kCacheSize = 8192;
Entry cache[kCacheSize];

bool unconditional_jump(uint32_t w) {
    const uint32_t op = op_of(w);
    return op == 2 || (op == 0 && fn_of(w) == 8) || (op == 4 && rs_of(w) == 0 && rt_of(w) == 0);
}

bool conditional_branch(uint32_t w) {
    const uint32_t op = op_of(w);
    if (op == 4) return rs_of(w) != 0 || rt_of(w) != 0;
    return op == 1 || (op >= 5 && op <= 7);
}

bool is_call(uint32_t w) { return op_of(w) == 3 || (op_of(w) == 0 && fn_of(w) == 9); }

// The register w writes with its result, 0 when none.
uint32_t written(uint32_t w) {
    const uint32_t op = op_of(w);
    if (op == 0) {
        const uint32_t fn = fn_of(w);
        if (fn == 8 || (fn >= 12 && fn <= 13) || fn == 17 || fn == 19 || (fn >= 24 && fn <= 27)) return 0;
        return rd_of(w);
    }
    if (op == 3) return 31;
    if (op == 1) return (rt_of(w) & 16) ? 31 : 0;
    if ((op >= 8 && op <= 15) || (op >= 32 && op <= 38)) return rt_of(w);
    if (op == 16 || op == 18) return (rs_of(w) == 0 || rs_of(w) == 2) ? rt_of(w) : 0;
    return 0;
}

// Walks backwards from word `index` to the first earlier word writing reg; -1 when the walk fails.
// Above an unconditional jump the walk continues from the single branch that targets the position.
int writer_of(int index, uint32_t start, uint32_t reg) {
    int c = index;
    for (int guard = 0; guard < 2 * kMaxWords && c > 0; ++guard) {
        if (c >= 2 && unconditional_jump(window.words[c - 2])) {
            const uint32_t target = start + 4 * uint32_t(c);
            int from = -1;
            for (int b = 0; b < window.count; ++b) {
                const uint32_t w = window.words[b];
                if (!conditional_branch(w) || start + 4 * uint32_t(b) + 4 + (simm_of(w) << 2) != target) continue;
                if (from >= 0) return -1;
                from = b;
            }
            if (from < 0 || from + 2 > c) return -1;  // a branch from below closes a loop
            c = from + 2;
        }
        const uint32_t w = window.words[--c];
        if (is_call(w) && (reg < 16 || reg > 23)) return -1;
        if (written(w) == reg && !is_call(w)) return c;
    }
    return -1;
}

}  // namespace

int bd_scan(const uint32_t* words, int count, uint32_t start, uint32_t camera, BdSite* sites) {
    window.count = std::min(count, kMaxWords);
    std::copy(words, words + window.count, window.words);
    window.camera = camera;
    int found = 0;
    auto add = [&](uint32_t pc, uint8_t kind, uint32_t magnitude) {
        if (found == kMaxSites) return;
        for (int i = 0; i < found; ++i)
            if (sites[i].pc == pc) return;
        sites[found++] = BdSite{pc, kind, uint16_t(magnitude)};
    };
    for (int m = 0; m < window.count; ++m) {
        const uint32_t w = window.words[m];
        if (op_of(w) != 0 || fn_of(w) != 24 || rs_of(w) == rt_of(w)) continue;
        bool camera_mult = false;
        for (int order = 0; order < 2 && !camera_mult; ++order) {
            const uint32_t k = order == 0 ? rs_of(w) : rt_of(w), other = order == 0 ? rt_of(w) : rs_of(w);
            uint32_t value = 0;
            camera_mult = psx_ws_bd_constant(m, start, k, 0, &value) && value == kDivideBy80 &&
                          psx_ws_bd_camera(m, start, other, 0);
        }
        if (!camera_mult) continue;
        // MFHI of the product, then SRA by 5 of the MFHI's destination.
        int at = -1;
        uint32_t value_reg = 0;
        for (int i = m + 1; i < std::min(window.count, m + 18) && at < 0; ++i) {
            const uint32_t hi = window.words[i];
            if (op_of(hi) != 0 || fn_of(hi) != 16 || rd_of(hi) == 0) continue;
            for (int j = i + 1; j < std::min(window.count, m + 18); ++j) {
                const uint32_t sra = window.words[j];
                if (op_of(sra) == 0 && fn_of(sra) == 3 && sa_of(sra) == 5 && rt_of(sra) == rd_of(hi) && rd_of(sra)) {
                    at = j;
                    value_reg = rd_of(sra);
                    break;
                }
            }
        }
        if (at < 0) continue;
        // The constant adjustments of the value: ADDI/ADDIU of it, or ADDU/OR of it with r0 (adding 0).
        uint32_t tracked = 1u << value_reg;
        int adjustments = 0;
        uint32_t site[2] = {};
        int32_t constant[2] = {};
        for (int i = at + 1; i < std::min(window.count, at + 11) && adjustments < 2; ++i) {
            const uint32_t a = window.words[i], op = op_of(a);
            const uint32_t pc = start + 4 * uint32_t(i);
            uint32_t dest = written(a);
            bool adjust = false;
            int32_t k = 0;
            if ((op == 8 || op == 9) && (tracked >> rs_of(a) & 1)) {
                adjust = true;
                k = int32_t(simm_of(a));
            } else if (op == 0 && (fn_of(a) == 33 || fn_of(a) == 37)) {
                const uint32_t s = rs_of(a), t = rt_of(a);
                adjust = ((tracked >> s & 1) && t == 0) || ((tracked >> t & 1) && s == 0);
            }
            if (adjust && !(adjustments == 1 && constant[0] == k)) {
                site[adjustments] = pc;
                constant[adjustments++] = k;
            }
            if (dest != 0) tracked = adjust && k == 0 ? tracked | 1u << dest : tracked & ~(1u << dest);
        }
        if (adjustments < 2) continue;
        const int64_t d = int64_t(constant[1]) - constant[0];
        const uint32_t magnitude = uint32_t(d < 0 ? -d : d);
        add(site[0], d > 0 ? 1 : 2, magnitude);
        add(site[1], d > 0 ? 2 : 1, magnitude);
    }
    return found;
}

BdSite bd_site_at(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    if (p >= g_psx_ram_size) return BdSite{pc, 0, 0};
    Entry& e = cache[(pc >> 2) & (kCacheSize - 1)];
    const uint32_t word = ws_ram_word(p);
    if (e.valid && e.pc == pc && e.code_gen == g_dirty_ram_code_gen && e.word == word) return e.answer;
    uint32_t words[kMaxWords];
    int index = 0;
    uint32_t start = 0;
    const int count = ws_copy_window(pc, 516, words, &index, &start);
    BdSite sites[kMaxSites];
    const int found = bd_scan(words, count, start, kTitleCameraHalf, sites);
    BdSite answer{pc, 0, 0};
    for (int i = 0; i < found; ++i)
        if (sites[i].pc == start + 4 * uint32_t(index)) answer = BdSite{pc, sites[i].kind, sites[i].magnitude};
    e = Entry{pc, g_dirty_ram_code_gen, word, answer, true};
    return answer;
}

}  // namespace interp

using namespace interp;

extern "C" int psx_ws_bd_constant(int index, uint32_t start, uint32_t reg, int depth, uint32_t* out) {
    if (depth > 4 || index < 0 || index > window.count) return 0;
    if (reg == 0) {
        *out = 0;
        return 1;
    }
    const int at = writer_of(index, start, reg);
    if (at < 0) return 0;
    const uint32_t w = window.words[at], op = op_of(w);
    uint32_t base = 0;
    switch (op) {
    case 15:
        *out = uimm_of(w) << 16;
        return 1;
    case 13:
    case 9:
        if (!psx_ws_bd_constant(at, start, rs_of(w), depth + 1, &base)) return 0;
        *out = op == 13 ? base | uimm_of(w) : base + simm_of(w);
        return 1;
    case 0:
        if (fn_of(w) != 33 && fn_of(w) != 37) return 0;
        if (rs_of(w) != 0 && rt_of(w) != 0) return 0;
        return psx_ws_bd_constant(at, start, rs_of(w) == 0 ? rt_of(w) : rs_of(w), depth, out);
    default:
        return 0;
    }
}

extern "C" int psx_ws_bd_camera(int index, uint32_t start, uint32_t reg, int depth) {
    if (window.camera == 0 || depth > 8 || reg == 0 || index < 0 || index > window.count) return 0;
    const int at = writer_of(index, start, reg);
    if (at < 0) return 0;
    const uint32_t w = window.words[at], op = op_of(w);
    if (op == 33 || op == 37) {
        uint32_t base = 0;
        return psx_ws_bd_constant(at, start, rs_of(w), 0, &base) &&
               ((base + simm_of(w)) & 0x1FFFFFFFu) == (window.camera & 0x1FFFFFFFu);
    }
    if (op == 8 || op == 9) return psx_ws_bd_camera(at, start, rs_of(w), depth + 1);
    if (op == 0 && (fn_of(w) == 33 || fn_of(w) == 37))
        return psx_ws_bd_camera(at, start, rs_of(w), depth + 1) || psx_ws_bd_camera(at, start, rt_of(w), depth + 1);
    return 0;
}
