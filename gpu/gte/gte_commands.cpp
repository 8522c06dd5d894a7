// The 22 GTE commands on a GTEState, bit-exact to the console, with their enhancement hooks.
#include <algorithm>
#include <cmath>

#include "gpu/gte/gte_internal.h"
#include "gpu/gte/gte_far_geometry.h"
#include "gpu/gte/gte_nclip.h"
#include "gpu/gte/gte_postfx_projection.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/gte/gte_render_pose.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_gte.h"

namespace PSXZorv::GTE {

namespace {

constexpr int64_t kMacMax = (int64_t{1} << 43) - 1;
constexpr int64_t kMacMin = -(int64_t{1} << 43);

struct Fields {
    int shift;     // 12 when sf is set
    bool lm;       // IR saturates to 0..0x7FFF
    uint32_t mx, v, cv;
};

Fields fields(uint32_t command) {
    return {(command & (1u << 19)) ? 12 : 0, (command & (1u << 10)) != 0, (command >> 17) & 3, (command >> 15) & 3,
            (command >> 13) & 3};
}

// Rows are numbered 1..3 as in the FLAG layout.
int64_t mac_check(GTEState* s, int n, int64_t a) {
    if (a > kMacMax) s->FLAG |= 1u << (31 - n);
    else if (a < kMacMin) s->FLAG |= 1u << (28 - n);
    return a;
}

int64_t low16(uint32_t w) { return static_cast<int16_t>(w); }
int64_t high16(uint32_t w) { return static_cast<int16_t>(w >> 16); }

int64_t wrap44(int64_t a) { return static_cast<int64_t>(static_cast<uint64_t>(a) << 20) >> 20; }

void mac0_check(GTEState* s, int64_t a) {
    if (a > INT32_MAX) s->FLAG |= GTE_FLAG_MAC0_POS;
    else if (a < INT32_MIN) s->FLAG |= GTE_FLAG_MAC0_NEG;
}

int32_t clamp_flag(GTEState* s, int64_t v, int64_t lo, int64_t hi, uint32_t flag) {
    if (v < lo) {
        s->FLAG |= flag;
        return static_cast<int32_t>(lo);
    }
    if (v > hi) {
        s->FLAG |= flag;
        return static_cast<int32_t>(hi);
    }
    return static_cast<int32_t>(v);
}

void saturate_ir(GTEState* s, int n, bool lm) {
    s->IR[n] = static_cast<int16_t>(clamp_flag(s, s->MAC[n], lm ? 0 : -0x8000, 0x7FFF, 1u << (25 - n)));
}

void store_row(GTEState* s, int n, int64_t a, const Fields& f) {
    mac_check(s, n, a);
    s->MAC[n] = static_cast<int32_t>(wrap44(a) >> f.shift);
    saturate_ir(s, n, f.lm);
}

// Tn << 12 + row . vector, with the 44-bit accumulator checked and wrapped after each term.
int64_t accumulate(GTEState* s, int n, int64_t t, const int32_t (&row)[3], int32_t vx, int32_t vy, int32_t vz) {
    int64_t a = mac_check(s, n, (t << 12) + int64_t{row[0]} * vx);
    a = mac_check(s, n, wrap44(a) + int64_t{row[1]} * vy);
    return wrap44(a) + int64_t{row[2]} * vz;
}

void row_of(const int16_t (&m)[3][3], int r, int32_t (&out)[3]) {
    for (int j = 0; j < 3; ++j) out[j] = m[r][j];
}

void push_colour(GTEState* s) {
    uint32_t r = static_cast<uint32_t>(clamp_flag(s, s->MAC[1] >> 4, 0, 255, 1u << 21));
    uint32_t g = static_cast<uint32_t>(clamp_flag(s, s->MAC[2] >> 4, 0, 255, 1u << 20));
    uint32_t b = static_cast<uint32_t>(clamp_flag(s, s->MAC[3] >> 4, 0, 255, 1u << 19));
    s->RGB[0] = s->RGB[1];
    s->RGB[1] = s->RGB[2];
    s->RGB[2] = r | (g << 8) | (b << 16) | (s->RGBC & 0xFF000000u);
}

void begin(GTEState* s) { s->FLAG = 0; }
void finish(GTEState* s) {
    if (s->FLAG & GTE_FLAG_ERROR_MASK) s->FLAG |= GTE_FLAG_ERROR;
}

// ---- perspective transform ----

uint32_t divide(GTEState* s, uint32_t h, uint32_t sz3) {
    if (h >= 2 * sz3) {
        s->FLAG |= GTE_FLAG_DIVIDE;
        return 0x1FFFF;
    }
    return divide_quotient(h, sz3);
}

// Nearest integer, halves away from zero; kept within +-2^62 so that no double overflows the
// sums (a NaN gives 0).
int64_t nearest(double v) {
    constexpr double kLimit = 4611686018427387904.0;
    if (!(v == v)) return 0;
    return static_cast<int64_t>(std::round(std::clamp(v, -kLimit, kLimit)));
}

// Step 1's three sums: TR with the render view offset, or the sums moved by the render pose or
// by the floating-point transform, which take their own translation instead.
void view_sums(GTEState* s, const GTEVector& v, int64_t (&a)[4]) {
    const GteRenderPose& pose = render_pose();
    const bool float_pose = pose.transform_enable != 0 && render_projective();
    const bool posed = render_pose_active() && !float_pose;
    const bool offset = !float_pose && !render_pose_active();
    for (int n = 1; n <= 3; ++n) {
        int32_t row[3];
        row_of(s->RT, n - 1, row);
        const int64_t t = int64_t{s->TR[n - 1]} + (offset ? pose.view[n - 1] : 0);
        a[n] = accumulate(s, n, t, row, v.x, v.y, v.z);
    }
    if (float_pose) {
        const double b[3] = {double(a[1]), double(a[2]), double(a[3])};
        const double* m = pose.transform;
        for (int n = 1; n <= 3; ++n) {
            const double* r = m + 3 * (n - 1);
            a[n] = nearest(r[0] * b[0] + r[1] * b[1] + r[2] * b[2] + m[8 + n] * 4096.0);
        }
    } else if (posed) {
        // Wrapping 64-bit products: a rotation beyond 4.12's range must not be undefined.
        const uint64_t b[3] = {uint64_t(a[1]), uint64_t(a[2]), uint64_t(a[3])};
        for (int n = 1; n <= 3; ++n) {
            const int32_t* r = pose.rotation + 3 * (n - 1);
            const int64_t dot = int64_t(uint64_t(int64_t{r[0]}) * b[0] + uint64_t(int64_t{r[1]}) * b[1] +
                                        uint64_t(int64_t{r[2]}) * b[2]);
            a[n] = (int64_t{pose.view[n - 1]} << 12) + (dot >> 12);
        }
    }
}

// Screen sums (16.16) of the projection override: its own focal lengths and offsets.
void override_sums(const GTEState* s, uint32_t h, int64_t& x, int64_t& y) {
    const GteRenderPose& pose = render_pose();
    int64_t qx = int64_t{s->IR[1]} * pose.focal[0] / s->SZ[3];
    int64_t qy = int64_t{s->IR[2]} * pose.focal[1] / s->SZ[3];
    if (pose.reference_h != 0) {
        qx = qx * h / pose.reference_h;
        qy = qy * h / pose.reference_h;
    }
    x = int64_t{pose.offset[0]} + s->OFX + qx;
    y = int64_t{pose.offset[1]} + s->OFY + qy;
}

// The scaled H over the override's reference H; 1 without a reference.
double reference_scale(uint32_t h) {
    const uint32_t reference = render_pose().reference_h;
    return reference != 0 ? double(h) / double(reference) : 1.0;
}

struct Projected {
    const int64_t* a;  // the sums a1..a3 at 1..3
    int64_t x, y;      // the final screen sums
    uint32_t h;        // the scaled H
    Ratio factor;      // the horizontal factor that applied
    bool overridden;   // the projection override gave x and y
};

// Hands the vertex to precise geometry: its position, precise when preserve projection can
// recompute it, and its projection record.
void hand_off(GTEState* s, const Projected& p, const Fields& f) {
    const int32_t X = static_cast<int32_t>(std::clamp<int64_t>(p.x, -0x10000000, 0x0FFFFFFF));
    const int32_t Y = static_cast<int32_t>(std::clamp<int64_t>(p.y, -0x10000000, 0x0FFFFFFF));
    if (p.overridden) return pgxp_gte_push_sxy(X, Y, s->SZ[3], s->SXY[2]);
    int32_t px = 0, py = 0;
    const int result = pgxp_preserve_projection() && pgxp_active()
                           ? pgxp_project_precise(p.a[1], p.a[2], p.a[3], f.shift, s->IR[1], s->IR[2], s->SZ[3],
                                                  static_cast<uint16_t>(p.h), s->OFX, s->OFY,
                                                  static_cast<int32_t>(p.factor.num),
                                                  static_cast<int32_t>(p.factor.den), &px, &py)
                           : 0;
    if (result == 2) {
        pgxp_gte_push_sxy(px, py, s->SZ[3], s->SXY[2]);
        pgxp_gte_mark_unclamped(static_cast<uint32_t>(p.a[3] >> 12));
    } else if (result == 1 && pgxp_ppp_accept(px, py, s->SXY[2])) {
        pgxp_gte_push_sxy(px, py, s->SZ[3], s->SXY[2]);
    } else {
        pgxp_gte_push_sxy(X, Y, s->SZ[3], s->SXY[2]);
    }
    if (pgxp_projection_tracking() && !f.lm && f.shift == 12) {
        const double z = double(p.a[3] >> 12);
        const double hx = double(p.h) * s->MAC[1] * double(p.factor.num) / double(p.factor.den);
        pgxp_gte_set_projection(float(hx + s->OFX / 65536.0 * z), float(double(p.h) * s->MAC[2] + s->OFY / 65536.0 * z),
                                float(z), float(p.h / 2.0));
    }
}

// The projection record of a projective render pass, in the override's own projection.
void projective_record(const GTEState* s, const Projected& p) {
    const GteRenderPose& pose = render_pose();
    const double k = reference_scale(p.h);
    const double a1 = double(p.a[1]) / 4096.0, a2 = double(p.a[2]) / 4096.0, a3 = double(p.a[3]) / 4096.0;
    const double x = a1 * k * pose.focal[0] / 65536.0 + a3 * (double(s->OFX) + pose.offset[0]) / 65536.0;
    const double y = a2 * k * pose.focal[1] / 65536.0 + a3 * (double(s->OFY) + pose.offset[1]) / 65536.0;
    pgxp_gte_set_projection(float(x), float(y), float(a3), 1.0f);
}

// One vertex of RTPS/RTPT; returns the divider's quotient.
uint32_t project(GTEState* s, const GTEVector& v, const Fields& f) {
    int64_t a[4];
    view_sums(s, v, a);
    for (int n = 1; n <= 3; ++n) a[n] = mac_check(s, n, a[n]);
    for (int n = 1; n <= 3; ++n) s->MAC[n] = static_cast<int32_t>(a[n] >> f.shift);
    saturate_ir(s, 1, f.lm);
    saturate_ir(s, 2, f.lm);
    // IR3's flag looks at the depth (sum >> 12) whatever sf and lm say.
    const int32_t depth = static_cast<int32_t>(a[3] >> 12);
    s->IR[3] = static_cast<int16_t>(std::clamp<int32_t>(s->MAC[3], f.lm ? 0 : -0x8000, 0x7FFF));
    if (depth < -0x8000 || depth > 0x7FFF) s->FLAG |= 1u << 22;

    s->SZ[0] = s->SZ[1];
    s->SZ[1] = s->SZ[2];
    s->SZ[2] = s->SZ[3];
    s->SZ[3] = static_cast<uint16_t>(clamp_flag(s, depth, 0, 0xFFFF, GTE_FLAG_SZ3_OTZ));

    const bool replaying = gte_replaying();
    Projected p{a, 0, 0, projection_h(s->H), projection_x_factor(s->SZ[3], !replaying), false};
    if (!replaying) {
        dome_probe_note(s->SZ[3]);
        postfx_projection_publish(s->H, s->OFX, s->OFY);
    }
    const uint32_t q = divide(s, p.h, s->SZ[3]);
    const GteRenderPose& pose = render_pose();
    p.overridden = pose.projection != 0 && s->SZ[3] != 0;
    if (p.overridden) {
        p.factor = Ratio{};
        override_sums(s, p.h, p.x, p.y);
    } else {
        p.x = p.factor.apply(int64_t{q} * s->IR[1]) + s->OFX;
        p.y = int64_t{q} * s->IR[2] + s->OFY;
    }
    const bool projective = render_projective();
    const bool plain_sf = !f.lm && f.shift == 12;
    if (projective && a[3] > 0xFFF && plain_sf) {
        // Re-projected from the unsaturated sums.
        const double k = reference_scale(p.h);
        p.x = int64_t{s->OFX} + pose.offset[0] + nearest(k * (double(a[1]) * pose.focal[0] / double(a[3])));
        p.y = int64_t{s->OFY} + pose.offset[1] + nearest(k * (double(a[2]) * pose.focal[1] / double(a[3])));
    }
    mac0_check(s, p.x);
    mac0_check(s, p.y);
    const int32_t sx = clamp_flag(s, p.x >> 16, -0x400, 0x3FF, GTE_FLAG_SX2);
    const int32_t sy = clamp_flag(s, p.y >> 16, -0x400, 0x3FF, GTE_FLAG_SY2);
    s->SXY[0] = s->SXY[1];
    s->SXY[1] = s->SXY[2];
    s->SXY[2] = s->SXYP = pack_halves(static_cast<int16_t>(sx), static_cast<int16_t>(sy));

    gpu_ws_note_gte_sxy(static_cast<int16_t>(sx), static_cast<int16_t>(sy));
    if (!replaying) {
        hand_off(s, p, f);
        gte_geometry_correction_record(sx, sy, static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));
        if (projective && pgxp_projection_tracking() && plain_sf) projective_record(s, p);
    }
    return q;
}

void depth_cue_from_divide(GTEState* s, uint32_t q) {
    const int64_t m = int64_t{s->DQA} * q + s->DQB;
    mac0_check(s, m);
    s->MAC[0] = static_cast<int32_t>(m);
    s->IR[0] = static_cast<int16_t>(clamp_flag(s, static_cast<int32_t>(m >> 12), 0, 0x1000, GTE_FLAG_IR0));
}

// ---- lighting steps shared by the colour commands ----

void light_transform(GTEState* s, const GTEVector& v, const Fields& f) {
    for (int n = 1; n <= 3; ++n) {
        const int16_t* l = s->LLM[n - 1];
        store_row(s, n, int64_t{l[0]} * v.x + int64_t{l[1]} * v.y + int64_t{l[2]} * v.z, f);
    }
}

void light_colour(GTEState* s, const Fields& f) {
    const int32_t ir1 = s->IR[1], ir2 = s->IR[2], ir3 = s->IR[3];
    for (int n = 1; n <= 3; ++n) {
        int32_t row[3];
        row_of(s->LCM, n - 1, row);
        store_row(s, n, accumulate(s, n, s->BK[n - 1], row, ir1, ir2, ir3), f);
    }
}

// (R x IR1, G x IR2, B x IR3) << 4, colours from RGBC.
void colour_products(const GTEState* s, int64_t (&p)[4]) {
    for (int n = 1; n <= 3; ++n) p[n] = (int64_t{(s->RGBC >> (8 * (n - 1))) & 0xFF} * s->IR[n]) << 4;
}

void colour_times_ir(GTEState* s, const Fields& f) {
    int64_t p[4];
    colour_products(s, p);
    for (int n = 1; n <= 3; ++n) {
        s->MAC[n] = static_cast<int32_t>(p[n] >> f.shift);
        saturate_ir(s, n, f.lm);
    }
    push_colour(s);
}

// Interpolates p toward the far colour by IR0, then pushes the colour.
void depth_cue(GTEState* s, const int64_t (&p)[4], const Fields& f) {
    for (int n = 1; n <= 3; ++n) {
        const int64_t a = mac_check(s, n, (int64_t{s->FC[n - 1]} << 12) - p[n]);
        s->MAC[n] = static_cast<int32_t>(wrap44(a) >> f.shift);
        saturate_ir(s, n, false);  // this first saturation ignores lm
    }
    for (int n = 1; n <= 3; ++n) store_row(s, n, p[n] + int64_t{s->IR[0]} * s->IR[n], f);
    push_colour(s);
}

void depth_cue_of_colour(GTEState* s, uint32_t colour, const Fields& f) {
    int64_t p[4];
    for (int n = 1; n <= 3; ++n) p[n] = int64_t{(colour >> (8 * (n - 1))) & 0xFF} << 16;
    depth_cue(s, p, f);
}

void depth_cue_of_products(GTEState* s, const Fields& f) {
    int64_t p[4];
    colour_products(s, p);
    depth_cue(s, p, f);
}

void average_depth(GTEState* s, int64_t scale, int64_t sum) {
    const int64_t m = scale * sum;
    mac0_check(s, m);
    s->MAC[0] = static_cast<int32_t>(m);
    s->OTZ = static_cast<uint16_t>(clamp_flag(s, m >> 12, 0, 0xFFFF, GTE_FLAG_SZ3_OTZ));
}

enum class Lighting { Plain, Colour, DepthCue };

void normal_colour(GTEState* s, uint32_t command, int vertices, Lighting kind) {
    begin(s);
    const Fields f = fields(command);
    for (int i = 0; i < vertices; ++i) {
        light_transform(s, s->V[i], f);
        light_colour(s, f);
        switch (kind) {
        case Lighting::Plain: push_colour(s); break;
        case Lighting::Colour: colour_times_ir(s, f); break;
        case Lighting::DepthCue: depth_cue_of_products(s, f); break;
        }
    }
    finish(s);
}

}  // namespace

void gte_rtps(GTEState* s, uint32_t command) {
    begin(s);
    const uint32_t q = project(s, s->V[0], fields(command));
    depth_cue_from_divide(s, q);
    finish(s);
}

void gte_rtpt(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);
    uint32_t q = 0;
    for (int i = 0; i < 3; ++i) q = project(s, s->V[i], f);
    depth_cue_from_divide(s, q);
    finish(s);
}

void gte_nclip(GTEState* s, uint32_t) {
    begin(s);
    const int64_t x0 = low16(s->SXY[0]), y0 = high16(s->SXY[0]);
    const int64_t x1 = low16(s->SXY[1]), y1 = high16(s->SXY[1]);
    const int64_t x2 = low16(s->SXY[2]), y2 = high16(s->SXY[2]);
    const int64_t m = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
    mac0_check(s, m);
    const uint32_t sz[3] = {s->SZ[1], s->SZ[2], s->SZ[3]};
    s->MAC[0] = nclip_decide(static_cast<int32_t>(m), s->SXY, sz, s->H);
    finish(s);
}

void gte_avsz3(GTEState* s, uint32_t) {
    begin(s);
    average_depth(s, s->ZSF3, int64_t{s->SZ[1]} + s->SZ[2] + s->SZ[3]);
    finish(s);
}

void gte_avsz4(GTEState* s, uint32_t) {
    begin(s);
    average_depth(s, s->ZSF4, int64_t{s->SZ[0]} + s->SZ[1] + s->SZ[2] + s->SZ[3]);
    finish(s);
}

void gte_op(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);
    const int64_t d1 = s->RT[0][0], d2 = s->RT[1][1], d3 = s->RT[2][2];
    const int64_t ir1 = s->IR[1], ir2 = s->IR[2], ir3 = s->IR[3];
    s->MAC[1] = static_cast<int32_t>((ir3 * d2 - ir2 * d3) >> f.shift);
    s->MAC[2] = static_cast<int32_t>((ir1 * d3 - ir3 * d1) >> f.shift);
    s->MAC[3] = static_cast<int32_t>((ir2 * d1 - ir1 * d2) >> f.shift);
    for (int n = 1; n <= 3; ++n) saturate_ir(s, n, f.lm);
    finish(s);
}

void gte_sqr(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);
    for (int n = 1; n <= 3; ++n) {
        s->MAC[n] = static_cast<int32_t>((int64_t{s->IR[n]} * s->IR[n]) >> f.shift);
        saturate_ir(s, n, f.lm);
    }
    finish(s);
}

void gte_gpf(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);
    for (int n = 1; n <= 3; ++n) {
        s->MAC[n] = static_cast<int32_t>((int64_t{s->IR[0]} * s->IR[n]) >> f.shift);
        saturate_ir(s, n, f.lm);
    }
    push_colour(s);
    finish(s);
}

void gte_gpl(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);
    for (int n = 1; n <= 3; ++n) {
        const int64_t acc = static_cast<int64_t>(static_cast<uint64_t>(int64_t{s->MAC[n]}) << f.shift);
        s->MAC[n] = static_cast<int32_t>((acc + int64_t{s->IR[0]} * s->IR[n]) >> f.shift);
        saturate_ir(s, n, f.lm);
    }
    push_colour(s);
    finish(s);
}

void gte_mvmva(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);

    int32_t m[3][3];
    if (f.mx == 3) {
        // The console's irregular fourth matrix.
        const int32_t r = static_cast<int32_t>(s->RGBC & 0xFF) << 4;
        const int32_t irregular[3][3] = {{-r, r, s->IR[0]}, {s->RT[0][2], s->RT[0][2], s->RT[0][2]},
                                         {s->RT[1][1], s->RT[1][1], s->RT[1][1]}};
        std::copy(&irregular[0][0], &irregular[0][0] + 9, &m[0][0]);
    } else {
        const int16_t(&src)[3][3] = f.mx == 0 ? s->RT : f.mx == 1 ? s->LLM : s->LCM;
        for (int i = 0; i < 3; ++i) row_of(src, i, m[i]);
    }

    int16_t vx, vy, vz;
    if (f.v == 3) {
        vx = s->IR[1];
        vy = s->IR[2];
        vz = s->IR[3];
    } else {
        vx = s->V[f.v].x;
        vy = s->V[f.v].y;
        vz = s->V[f.v].z;
    }

    static const int32_t kZero[3] = {0, 0, 0};
    const int32_t* t = f.cv == 0 ? s->TR : f.cv == 1 ? s->BK : f.cv == 2 ? s->FC : kZero;

    for (int n = 1; n <= 3; ++n) {
        const int32_t(&row)[3] = m[n - 1];
        if (f.cv == 2) {
            // Far colour: the first column's sum only reaches FLAG; the result drops it.
            const int64_t a = mac_check(s, n, (int64_t{t[n - 1]} << 12) + int64_t{row[0]} * vx);
            const int32_t partial = static_cast<int32_t>(wrap44(a) >> f.shift);
            if (partial < -0x8000 || partial > 0x7FFF) s->FLAG |= 1u << (25 - n);
            s->MAC[n] = static_cast<int32_t>((int64_t{row[1]} * vy + int64_t{row[2]} * vz) >> f.shift);
            saturate_ir(s, n, f.lm);
        } else {
            store_row(s, n, accumulate(s, n, t[n - 1], row, vx, vy, vz), f);
        }
    }

    if (!gte_replaying()) {
        PGXPMvmvaRecord r{};
        r.mx = static_cast<int32_t>(f.mx);
        r.v = static_cast<int32_t>(f.v);
        r.cv = static_cast<int32_t>(f.cv);
        r.sf = f.shift;
        for (int k = 0; k < 9; ++k) r.matrix[k] = static_cast<int16_t>(m[k / 3][k % 3]);
        r.vx = vx;
        r.vy = vy;
        r.vz = vz;
        for (int i = 0; i < 3; ++i) {
            r.translation[i] = int64_t{t[i]} << 12;
            r.mac[i] = s->MAC[i + 1];
            r.ir[i] = s->IR[i + 1];
        }
        r.flag = s->FLAG;
        pgxp_gte_mvmva(&r);
    }
    finish(s);
}

void gte_ncs(GTEState* s, uint32_t command) { normal_colour(s, command, 1, Lighting::Plain); }
void gte_nct(GTEState* s, uint32_t command) { normal_colour(s, command, 3, Lighting::Plain); }
void gte_nccs(GTEState* s, uint32_t command) { normal_colour(s, command, 1, Lighting::Colour); }
void gte_ncct(GTEState* s, uint32_t command) { normal_colour(s, command, 3, Lighting::Colour); }
void gte_ncds(GTEState* s, uint32_t command) { normal_colour(s, command, 1, Lighting::DepthCue); }
void gte_ncdt(GTEState* s, uint32_t command) { normal_colour(s, command, 3, Lighting::DepthCue); }

void gte_cc(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);
    light_colour(s, f);
    colour_times_ir(s, f);
    finish(s);
}

void gte_cdp(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);
    light_colour(s, f);
    depth_cue_of_products(s, f);
    finish(s);
}

void gte_dpcs(GTEState* s, uint32_t command) {
    begin(s);
    depth_cue_of_colour(s, s->RGBC, fields(command));
    finish(s);
}

void gte_dpct(GTEState* s, uint32_t command) {
    begin(s);
    const Fields f = fields(command);
    // Each pass's push moves the next FIFO entry into RGB0.
    for (int i = 0; i < 3; ++i) depth_cue_of_colour(s, s->RGB[0], f);
    finish(s);
}

void gte_dpcl(GTEState* s, uint32_t command) {
    begin(s);
    depth_cue_of_products(s, fields(command));
    finish(s);
}

void gte_intpl(GTEState* s, uint32_t command) {
    begin(s);
    int64_t p[4];
    for (int n = 1; n <= 3; ++n) p[n] = int64_t{s->IR[n]} << 12;
    depth_cue(s, p, fields(command));
    finish(s);
}

}  // namespace PSXZorv::GTE
