// Precise geometry at the GTE: the SXY FIFO's shadows, projected vertices, precise NCLIP, MVMVA
// scalars and the stores of SXY registers by translated code.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp_internal.h"

using namespace pgxp;

namespace {

int32_t sext16(uint32_t v) { return int32_t(int16_t(uint16_t(v))); }

PGXPValue* sxy(int index) { return &g.gte_data[12 + index]; }

void push(const PGXPValue& v) {
    g.gte_data[12] = g.gte_data[13];
    g.gte_data[13] = g.gte_data[14];
    g.gte_data[14] = v;
    g.gte_data[15] = g.gte_data[14];
}

bool full_xy(const PGXPValue& s) { return live(s) && (s.flags & 3) == 3; }

bool has_projection(const PGXPValue* s, uint32_t word) {
    constexpr uint16_t kNeed = PGXP_X_VALID | PGXP_Y_VALID | PGXP_PROJECTION;
    return s && live(*s) && s->value == word && (s->flags & kNeed) == kNeed;
}

// The precise value of a matrix or vector element: the half of a register's shadow. The integer
// part is the floor, as the guest's shifts give it, so -3.25 belongs to -4.
double element(const PGXPValue& s, bool high, int16_t e, bool* any) {
    const uint16_t valid = high ? PGXP_Y_VALID : PGXP_X_VALID;
    const uint16_t rounded = high ? PGXP_Y_ROUNDED : PGXP_X_ROUNDED;
    if (!live(s) || !(s.flags & valid) || int16_t(high ? s.value >> 16 : s.value) != e) return e;
    const double p = (high ? s.y : s.x) / 65536.0;
    const bool ok = (s.flags & rounded) ? p - e > -1.0 && p - e < 2.0 : std::floor(p) == e;
    if (!ok) return e;
    *any = true;
    return p;
}

// IR1..IR3 (data registers 9..11) as MVMVA's fourth vector.
double ir_input(int reg, int16_t e, bool* any) {
    const uint32_t v = uint32_t(int32_t(e));
    if (live(g.gte_data_s[reg], v)) {
        *any = true;
        return g.gte_data_s[reg].precise;
    }
    const PGXPValue& s = g.gte_data[reg];
    if (live(s) && s.value == v && (s.flags & 3) == 3 && uint32_t(s.y) == (v & 0xFFFF0000u)) {
        *any = true;
        return s.x / 65536.0;
    }
    return e;
}

// A translation component (control register reg) times 4096.
double translation_input(int reg, int64_t t, bool* any) {
    const uint32_t v = uint32_t(t >> 12);
    if (live(g.gte_ctrl_s[reg], v)) {
        *any = true;
        return g.gte_ctrl_s[reg].precise * 4096.0;
    }
    const PGXPValue& s = g.gte_ctrl[reg];
    if (live(s) && s.value == v && (s.flags & 3) == 3 && (v < 0x10000 || v == uint32_t(sext16(v))) &&
        uint32_t(s.y) == (v & 0xFFFF0000u)) {
        *any = true;
        return (s.x / 65536.0 + (v >= 0x8000 && v <= 0xFFFF ? 65536.0 : 0.0)) * 4096.0;
    }
    return double(t);
}

int vertex(uint32_t address, uint32_t word, int32_t xi, int32_t yi, int32_t* x, int32_t* y, uint32_t* depth,
           bool counting) {
    const auto tally = [counting](Stat s) {
        if (counting) count(s);
    };
    tally(kLookups);
    int32_t cx = 0, cy = 0;
    uint32_t z = 0;
    uint16_t flags = 0;
    int verdict = 0;
    if (address != 0xFFFFFFFFu && (address & 3) == 0 && g.enabled) {
        const PGXPValue* s = slot_of(address, nullptr);
        if (s && live(*s) && (s->flags & 3)) {
            if ((s->flags & 3) == 3 && s->value == word) {
                cx = s->x;
                cy = s->y;
                z = (s->flags & PGXP_Z_VALID) ? s->z : 0;
                flags = s->flags;
                verdict = 2;
            } else {
                tally(kValueMismatch);
            }
        }
    }
    if (verdict == 0) {
        const int found = g.position_fallback
                              ? (counting ? gte_geometry_correction_lookup(int32_t(word), &cx, &cy)
                                          : gte_geometry_correction_lookup_probe(int32_t(word), &cx, &cy))
                              : 0;
        if (!found) {
            tally(kNative);
            if (x) *x = int32_t(uint32_t(xi) << 16);
            if (y) *y = int32_t(uint32_t(yi) << 16);
            if (depth) *depth = 0;
            return 0;
        }
        verdict = 1;
    }
    // The GPU reads 11-bit coordinates: a word whose upper bits were garbage still names xi.
    const int32_t lx = int32_t(word << 21) >> 21, hx = int32_t((word >> 16) << 21) >> 21;
    const uint32_t top_x = (word >> 11) & 31, top_y = (word >> 27) & 31;
    if (xi == lx && xi != sext16(word) && top_x != 0 && top_x != 31) cx = int32_t(uint32_t(cx) + ((uint32_t(xi) - word) << 16));
    if (yi == hx && yi != sext16(word >> 16) && top_y != 0 && top_y != 31)
        cy = int32_t(uint32_t(cy) + ((uint32_t(yi) - (word >> 16)) << 16));
    const int verdict_test = accept(xi, yi, cx, cy, word, flags);
    if (verdict_test == 0) {
        tally(verdict == 2 ? kDataflowHit : kFallbackHit);
        if (z != 0) tally(kWValid);
        if (x) *x = cx;
        if (y) *y = cy;
        if (depth) *depth = z;
        return verdict;
    }
    if (verdict_test == 1) {
        tally(kTruncReject);
        z = 0;
    } else {
        tally(kToleranceReject);
        if (z != 0) tally(kDepthOnly);
    }
    tally(kNative);
    if (x) *x = int32_t(uint32_t(xi) << 16);
    if (y) *y = int32_t(uint32_t(yi) << 16);
    if (depth) *depth = z;
    return 0;
}

bool window(int64_t d, int32_t p, int32_t i, uint32_t bits, bool rounded) {
    if (rounded) return d >= -0xFFFF && d <= 0x1FFFF;
    if (g.preserve_projection && i >= -1023 && i <= 1022 && bits == (i < 0 ? 3u : 0u)) return d >= -0x3FFFF && d <= 0x4FFFF;
    return (p >> 16) == i;
}

double distance(int64_t d, bool rounded) {
    const double px = double(d) / 65536.0;
    if (!rounded) return std::fabs(px);
    return px < 0 ? -px : px > 1 ? px - 1 : 0;
}

}  // namespace

namespace pgxp {

int accept(int32_t xi, int32_t yi, int32_t px, int32_t py, uint32_t word, uint16_t flags) {
    const int64_t dx = int64_t(px) - int64_t(xi) * 65536;
    const int64_t dy = int64_t(py) - int64_t(yi) * 65536;
    const bool rx = (flags & PGXP_X_ROUNDED) != 0, ry = (flags & PGXP_Y_ROUNDED) != 0;
    if (!((flags & PGXP_UNCLAMPED) && g.preserve_projection)) {
        if (!window(dx, px, xi, (word >> 11) & 3, rx) || !window(dy, py, yi, (word >> 27) & 3, ry)) return 1;
    }
    const float t = g.tolerance;
    if (!(t >= 0.0f)) return 0;
    if (distance(dx, rx) > t || distance(dy, ry) > t) return 2;
    return 0;
}

}  // namespace pgxp

extern "C" void pgxp_gte_reg_written(uint32_t reg, uint32_t value) {
    if (g.suppress != 0 || reg > 31) return;
    if (reg == 15) {
        PGXPValue v = g.gte_data[14];
        plain(v, value);
        return push(v);
    }
    plain(g.gte_data[reg], value);
    if (reg == 14) g.gte_data[15] = g.gte_data[14];
}

extern "C" void pgxp_gte_op_end(uint32_t command) {
    kill(g.gte_data_s[24]);
    if (command == 0x06 || command == 0x12 || command == 0x2D || command == 0x2E) return;
    PGXPScalar* s = g.gte_data_s;
    kill(s[8]), kill(s[9]), kill(s[10]), kill(s[11]), kill(s[25]), kill(s[26]), kill(s[27]);
}

extern "C" void pgxp_gte_push_sxy(int32_t x, int32_t y, uint32_t depth, uint32_t sxy2) {
    if (!g.active) return;
    count(kProduced);
    // The push in place: SXY2 keeps its projection record.
    g.gte_data[12] = g.gte_data[13];
    g.gte_data[13] = g.gte_data[14];
    PGXPValue& v = g.gte_data[14];
    v.x = x;
    v.y = y;
    v.z = uint16_t(depth);
    v.flags = depth != 0 ? 7 : 3;
    v.value = sxy2;
    v.generation = g.generation;
    g.gte_data[15] = v;
}

extern "C" void pgxp_gte_mark_unclamped(uint32_t depth) {
    if (!g.active) return;
    g.gte_data[14].flags |= PGXP_UNCLAMPED;
    g.gte_data[14].projection[2] = float(depth);
    g.gte_data[15] = g.gte_data[14];
}

extern "C" void pgxp_gte_set_projection(float a, float b, float c, float d) {
    if (!g.active || !g.projection_tracking) return;
    PGXPValue& s = g.gte_data[14];
    s.projection[0] = a;
    s.projection[1] = b;
    s.projection[2] = c;
    s.projection[3] = d;
    s.flags |= PGXP_PROJECTION;
    g.gte_data[15] = s;
}

extern "C" void pgxp_gte_mvmva(const PGXPMvmvaRecord* r) {
    if (!g.active || !r) return;
    // The IR vector is read before the results replace IR1..3's scalars and shadows.
    const int16_t vin[3] = {r->vx, r->vy, r->vz};
    bool ir_any = false;
    double ir_in[3];
    for (int i = 0; i < 3; ++i) ir_in[i] = ir_input(9 + i, vin[i], &ir_any);
    for (int i = 0; i < 3; ++i) {
        kill(g.gte_data_s[9 + i]);
        kill(g.gte_data_s[25 + i]);
        plain(g.gte_data[9 + i], uint32_t(r->ir[i]));
        plain(g.gte_data[25 + i], uint32_t(r->mac[i]));
    }
    if (!g.cpu_mode || r->mx < 0 || r->mx > 2 || r->cv == 2) return;
    bool any = false;
    double m[9], v[3], t[3];
    const int base = r->mx * 8;
    for (int k = 0; k < 9; ++k) {
        m[k] = element(g.gte_ctrl[base + k / 2], k & 1, r->matrix[k], &any);
    }
    if (r->v >= 0 && r->v <= 2) {
        for (int i = 0; i < 3; ++i) {
            v[i] = element(g.gte_data[2 * r->v + (i / 2)], i == 1, vin[i], &any);
        }
    } else {
        std::copy(ir_in, ir_in + 3, v);
        any = any || ir_any;
    }
    for (int i = 0; i < 3; ++i) {
        if (r->cv == 0 || r->cv == 1) t[i] = translation_input((r->cv == 0 ? 5 : 13) + i, r->translation[i], &any);
        else t[i] = double(r->translation[i]);
    }
    if (!any) return;
    static constexpr uint32_t kMacBits[3] = {(1u << 30) | (1u << 27), (1u << 29) | (1u << 26), (1u << 28) | (1u << 25)};
    static constexpr uint32_t kIrBit[3] = {1u << 24, 1u << 23, 1u << 22};
    const int shift = r->sf ? 12 : 0;
    for (int i = 0; i < 3; ++i) {
        if (r->flag & kMacBits[i]) continue;
        const int64_t exact = (r->translation[i] + int64_t(r->matrix[3 * i]) * vin[0] +
                               int64_t(r->matrix[3 * i + 1]) * vin[1] + int64_t(r->matrix[3 * i + 2]) * vin[2]) >>
                              shift;
        if (exact != int64_t(r->mac[i])) continue;
        const double p = (t[i] + m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2]) / (r->sf ? 4096.0 : 1.0);
        set_scalar(g.gte_data_s[25 + i], p, uint32_t(r->mac[i]));
        if (!(r->flag & kIrBit[i]) && r->ir[i] == r->mac[i]) set_scalar(g.gte_data_s[9 + i], p, uint32_t(r->ir[i]));
    }
}

extern "C" int pgxp_gte_nclip_precise(uint32_t sxy0, uint32_t sxy1, uint32_t sxy2, int64_t* area) {
    if (!g.active) return 0;
    const uint32_t words[3] = {sxy0, sxy1, sxy2};
    int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        const PGXPValue& s = *sxy(i);
        if (!full_xy(s) || s.value != words[i] ||
            accept(sext16(words[i]), sext16(words[i] >> 16), s.x, s.y, words[i], s.flags) != 0)
            return 0;
        x[i] = s.x;
        y[i] = s.y;
    }
    if (area) *area = (x[1] - x[0]) * (y[2] - y[0]) + (x[0] - x[2]) * (y[1] - y[0]);
    count(kNclipPrecise);
    return 1;
}

extern "C" int pgxp_get_gte_sxy(int index, int32_t* x, int32_t* y) {
    if (index < 0 || index > 3 || !full_xy(*sxy(index))) return 0;
    if (x) *x = sxy(index)->x;
    if (y) *y = sxy(index)->y;
    return 1;
}

extern "C" int pgxp_get_gte_sxy_checked(int index, uint32_t word, int check, int32_t* x, int32_t* y) {
    if (index < 0 || index > 3 || (check && sxy(index)->value != word)) return 0;
    return pgxp_get_gte_sxy(index, x, y);
}

extern "C" int pgxp_get_gte_projection(int index, uint32_t word, float* out4) {
    if (index < 0 || index > 3 || !g.enabled || !g.projection_tracking || !has_projection(sxy(index), word)) return 0;
    if (out4) std::memcpy(out4, sxy(index)->projection, 16);
    return 1;
}

extern "C" int pgxp_load_projection(uint32_t address, uint32_t word, float* out4) {
    if (!g.enabled || !g.projection_tracking) return 0;
    const PGXPValue* s = slot_of(address, nullptr);
    if (!has_projection(s, word)) return 0;
    if (out4) std::memcpy(out4, s->projection, 16);
    return 1;
}

extern "C" int pgxp_store_gte_reg(uint32_t address, uint32_t reg) {
    if (!g.active || reg > 31) return 0;
    PGXPValue* m = journaled(address);
    if (!m) return 0;
    if (live(g.gte_data[reg])) {
        count(kSwc2Stores);
        *m = g.gte_data[reg];
    }
    return 1;
}

extern "C" int pgxp_store_flagged_gte_sxy(uint32_t address, uint32_t reg, uint32_t gw, uint32_t sw) {
    if (!g.active || (address & 3) || reg < 12 || reg > 15 || ((gw ^ sw) & 0x07FF07FFu) != 0) return 0;
    const PGXPValue& s = g.gte_data[reg];
    constexpr uint16_t kNeed = PGXP_X_VALID | PGXP_Y_VALID | PGXP_Z_VALID;
    if (!live(s) || s.value != gw || s.z == 0 || (s.flags & kNeed) != kNeed) return 0;
    const int64_t nx = int64_t(s.x) + int64_t(sext16(sw) - sext16(gw)) * 65536;
    const int64_t ny = int64_t(s.y) + int64_t(sext16(sw >> 16) - sext16(gw >> 16)) * 65536;
    if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX) return 0;
    if (!slot_of(address, nullptr)) return 0;
    PGXPValue* m = journaled(address);
    *m = s;
    m->value = sw;
    m->x = int32_t(nx);
    m->y = int32_t(ny);
    return 1;
}

extern "C" int pgxp_project_precise(int64_t mac1, int64_t mac2, int64_t mac3, int shift, int32_t ir1, int32_t ir2,
                                    uint32_t sz3, uint16_t h, int32_t ofx, int32_t ofy, int32_t numerator,
                                    int32_t denominator, int32_t* x, int32_t* y) {
    if (shift != 12 || denominator <= 0 || (mac3 >> 12) < 1) return 0;
    const int64_t z = mac3 >> 12;
    const bool normal = (mac1 >> 12) == ir1 && (mac2 >> 12) == ir2 && z <= 0xFFFF;
    if (normal) {
        if (int64_t(sz3) != z) return 0;
    } else {
        constexpr int64_t kLimit = int64_t(1) << 43;
        const auto in = [](int64_t v) { return v >= -kLimit && v < kLimit; };
        if (!in(mac1) || !in(mac2) || !in(mac3) || !g.preserve_projection) return 0;
        if (ir1 != std::clamp<int64_t>(mac1 >> 12, -0x8000, 0x7FFF) ||
            ir2 != std::clamp<int64_t>(mac2 >> 12, -0x8000, 0x7FFF) || int64_t(sz3) != std::min<int64_t>(z, 0xFFFF))
            return 0;
    }
    if (int64_t(h) >= 2 * z) return 0;
    const double r = double(h) * 65536.0 / double(uint64_t(mac3));
    const double limit_lo = -268435456.0, limit_hi = 268435455.0;
    const double px = r * double(mac1) * numerator / denominator + ofx;
    const double py = r * double(mac2) + ofy;
    if (x) *x = int32_t(std::floor(std::clamp(px, limit_lo, limit_hi)));
    if (y) *y = int32_t(std::floor(std::clamp(py, limit_lo, limit_hi)));
    return normal ? 1 : 2;
}

extern "C" int pgxp_ppp_accept(int32_t x, int32_t y, uint32_t sxy2) {
    const int64_t dx = int64_t(x) - int64_t(sext16(sxy2)) * 65536;
    const int64_t dy = int64_t(y) - int64_t(sext16(sxy2 >> 16)) * 65536;
    if (window(dx, x, sext16(sxy2), (sxy2 >> 11) & 3, false) && window(dy, y, sext16(sxy2 >> 16), (sxy2 >> 27) & 3, false)) {
        count(kPppProduced);
        return 1;
    }
    count(kPppWindowFallback);
    return 0;
}

extern "C" int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t xi, int32_t yi, int32_t* x, int32_t* y,
                                       uint32_t* depth) {
    return vertex(address, word, xi, yi, x, y, depth, true);
}

extern "C" int pgxp_probe_precise_vertex(uint32_t address, uint32_t word, int32_t xi, int32_t yi) {
    return vertex(address, word, xi, yi, nullptr, nullptr, nullptr, false);
}

extern "C" float pgxp_get_unclamped_depth(uint32_t address, uint32_t word) {
    if (!g.active || !g.preserve_projection) return 0.0f;
    const PGXPValue* s = slot_of(address, nullptr);
    constexpr uint16_t kNeed = PGXP_UNCLAMPED | PGXP_Z_VALID;
    if (!s || !live(*s) || s->value != word || (s->flags & kNeed) != kNeed) return 0.0f;
    return s->projection[2];
}

extern "C" int pgxp_load_precise_word(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint32_t* depth) {
    if (!g.enabled) return 0;
    count(kWordLookups);
    const PGXPValue* s = slot_of(address, nullptr);
    if (!s) {
        count(kWordUntracked);
        note_miss(address, word, 0, 0, 0, kMissUntracked);
        return 0;
    }
    if (!live(*s)) {
        count(kWordUntracked);
        note_miss(address, word, s->value, s->flags, 0, kMissUntracked);
        return 0;
    }
    if (s->value != word) {
        count(kWordMismatch);
        note_miss(address, word, s->value, s->flags, 1, kMissMismatch);
        return 0;
    }
    if ((s->flags & 3) != 3) {
        count(kWordPartial);
        note_miss(address, word, word, s->flags, 1, kMissPartial);
        return 0;
    }
    if (x) *x = s->x;
    if (y) *y = s->y;
    if (depth && (s->flags & PGXP_Z_VALID)) *depth = s->z;
    if ((s->flags & PGXP_Z_VALID) && s->z != 0) {
        count(kWordHit);
        return 1;
    }
    count(kWordNoZ);
    note_miss(address, word, s->value, s->flags, 1, kMissNoZ);
    return 0;
}
