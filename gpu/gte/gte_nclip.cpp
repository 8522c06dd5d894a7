// Precise NCLIP: geometry-correction sign, the last and previous NCLIP records, precise signs
// with their vertex checks, the render-view sign, the guest-facing sign hooks and the
// per-function and per-site tables.
#include "gpu/gte/gte_nclip.h"

#include <cstring>

#include "gpu/gpu_host_hooks.h"
#include "gpu/gte/gte_internal.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/gte/gte_render_pose.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_config.h"
#include "runtime/clock/host_frame.h"
#include "runtime/coherence/overlay_escape.h"
#include "runtime/memory/memory.h"

namespace PSXZorv::GTE {
bool g_nclip_zero_mark = false;
}

using namespace PSXZorv::GTE;

namespace {

struct Record {
    int32_t mac0;
    int32_t sign;
    bool valid, native_wide;
    uint32_t epoch;
};

constexpr int kSlots = 256;

struct Table {
    GteNclipStatsEntry entry[kSlots];
    uint32_t overflows;
};

bool s_exact = true;
Record s_last{}, s_previous{};
uint64_t s_attempts = 0, s_unavailable = 0, s_mismatches = 0;
Table s_functions{}, s_sites{};

enum : int { kKey = 0, kCount = 1, kA = 2, kB = 3, kFrame = 4 };

int32_t sign_of(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

int32_t low_half(uint32_t w) { return int16_t(w); }
int32_t high_half(uint32_t w) { return int16_t(w >> 16); }

bool quiet() { return gte_replaying() || precision_speculative_depth() != 0; }
// The overlay shadow comparison re-executes guest code: the precise paths stay out of it.
bool shadow_run() { return psx_overlay_shadow_diff_active() != 0; }

// The entry of key, placed at the top 8 bits of key x 0x9E3779B1 and probed forward; null when
// all 256 slots hold other keys (counted as an overflow). Key 0 is never recorded.
uint32_t* slot_of(Table& t, uint32_t key) {
    if (key == 0) return nullptr;
    uint32_t slot = (key * 0x9E3779B1u) >> 24;
    for (int tries = 0; tries < kSlots; ++tries, slot = (slot + 1) & (kSlots - 1)) {
        uint32_t* w = t.entry[slot].words;
        if (w[kKey] == key) return w;
        if (w[kKey] == 0) {
            w[kKey] = key;
            return w;
        }
    }
    ++t.overflows;
    return nullptr;
}

uint32_t frame_word() { return uint32_t(psx_host_frame_count()); }

void count_site(uint32_t site, bool a, bool b) {
    uint32_t* w = slot_of(s_sites, site);
    if (!w) return;
    ++w[kCount];
    w[kA] += a;
    w[kB] += b;
    w[kFrame] = frame_word();
}

int copy_table(const Table& t, GteNclipStatsEntry* out, int capacity) {
    if (!out || capacity < 1) return 0;
    int n = 0;
    for (int i = 0; i < kSlots && n < capacity; ++i)
        if (t.entry[i].words[kKey] != 0) out[n++] = t.entry[i];
    return n;
}

// Step 1: geometry correction replaces a contradicted integer sign by the precise one.
int32_t geometry_correction_sign(int32_t mac0, const uint32_t sxy[3]) {
    if (!gte_geometry_correction_enabled() || quiet() || shadow_run()) return mac0;
    int64_t area = 0;
    if (!pgxp_gte_nclip_precise(sxy[0], sxy[1], sxy[2], &area)) return mac0;
    const int32_t s = sign_of(area);
    if (s == 0 || s == sign_of(mac0)) return mac0;
    const int cull = pgxp_culling();
    if (cull) {
        const uint64_t magnitude = area < 0 ? 0 - uint64_t(area) : uint64_t(area);
        uint64_t h = 1;
        if (magnitude >= (uint64_t(1) << 31)) {
            h = (magnitude + (uint64_t(1) << 31)) >> 32;
            if (h > 0x7FFFFFFF) h = 0x7FFFFFFF;
        }
        mac0 = s * int32_t(h);
    }
    pgxp_note_nclip(1, cull);
    return mac0;
}

// Step 3: the sign of the precise triangle and what its vertices say about the integer one.
void precise_sign(int32_t mac0, const uint32_t sxy[3], const uint32_t sz[3], uint16_t h_register) {
    if (!gpu_ws_precise_nclip_enabled() || quiet()) return;
    int32_t px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        if (!pgxp_get_gte_sxy_checked(i, sxy[i], 1, &px[i], &py[i])) {
            ++s_unavailable;
            return;
        }
    }
    ++s_attempts;
    const int64_t area = (int64_t(px[1]) - px[0]) * (int64_t(py[2]) - py[0]) -
                         (int64_t(px[2]) - px[0]) * (int64_t(py[1]) - py[0]);
    s_last.sign = sign_of(area);
    s_last.valid = true;
    s_last.epoch = gte_precision_epoch();

    const int64_t h = projection_h(h_register);
    bool consistent = true, reliable = true, clipped = false, edge = false;
    for (int i = 0; i < 3; ++i) {
        const int32_t PX = int16_t(uint32_t(px[i]) >> 16), PY = int16_t(uint32_t(py[i]) >> 16);
        const int32_t SX = low_half(sxy[i]), SY = high_half(sxy[i]);
        const int64_t Z = sz[i] & 0xFFFF;
        edge = edge || SX == -0x400 || SX == 0x3FF || SY == -0x400 || SY == 0x3FF;
        consistent = consistent && Z >= h / 2 && Z != 0 && PY == SY && PX >= -4095 && PX <= 4095;
        if (SX < -0x3FF || SX > 0x3FE) {
            reliable = false;
            if ((SX == 0x3FF && PX > 0x3FF) || (SX == -0x400 && PX < -0x400)) clipped = true;
            else consistent = consistent && PX == SX;
        } else if (SY < -0x3FF || SY > 0x3FE) {
            reliable = false;
            consistent = consistent && PX == SX;
        } else {
            reliable = reliable && 2 * Z > h;
            consistent = consistent && PX == SX;
        }
    }
    s_last.native_wide = consistent && clipped;
    g_nclip_zero_mark = mac0 == 0 && !clipped && reliable && consistent;

    const bool mismatch = (mac0 <= 0 && area > 0) || (mac0 >= 0 && area < 0);
    s_mismatches += mismatch;
    const uint32_t key = g_debug_last_store_pc <= 1 ? 1 : g_debug_last_store_pc;
    if (uint32_t* w = slot_of(s_functions, key)) {
        ++w[kCount];
        w[kA] += mismatch;
        w[kB] += edge;
        w[kFrame] = frame_word();
    }
}

// Step 4: in a projective render pass the sign comes from the vertices' projection records, since
// the integer words were projected for the pass's own view.
int32_t render_view_sign(int32_t mac0, const uint32_t sxy[3]) {
    if (!render_projective()) return mac0;
    gpu_mod_counter_add("vr.nclip.render.total", 1);
    float r[3][4];
    bool found = true;
    for (int i = 0; i < 3 && found; ++i) found = pgxp_get_gte_projection(i, sxy[i], r[i]) != 0;
    if (found) {
        gpu_mod_counter_add("vr.nclip.render.precise", 1);
        const double d = double(r[0][0]) * (double(r[1][1]) * r[2][2] - double(r[1][2]) * r[2][1]) -
                         double(r[0][1]) * (double(r[1][0]) * r[2][2] - double(r[1][2]) * r[2][0]) +
                         double(r[0][2]) * (double(r[1][0]) * r[2][1] - double(r[1][1]) * r[2][0]);
        const int32_t s = d > 0 ? 1 : (d < 0 ? -1 : 0);
        if (s != 0 && s != sign_of(mac0)) {
            gpu_mod_counter_add("vr.nclip.render.corrected", 1);
            mac0 = s;
        }
    } else {
        gpu_mod_counter_add("vr.nclip.render.miss", 1);
    }
    gpu_mod_counter_add(mac0 > 0 ? "vr.nclip.render.positive" : mac0 < 0 ? "vr.nclip.render.negative"
                                                                          : "vr.nclip.render.zero",
                        1);
    return mac0;
}

bool current(const Record& r, int32_t mac0) {
    return r.valid && r.native_wide && r.mac0 == mac0 && r.epoch == gte_precision_epoch() && !quiet();
}

}  // namespace

int32_t PSXZorv::GTE::nclip_decide(int32_t mac0, const uint32_t sxy[3], const uint32_t sz[3], uint16_t h) {
    mac0 = geometry_correction_sign(mac0, sxy);
    s_previous = {s_last.mac0, s_last.sign, s_last.valid && !quiet(), s_last.native_wide, s_last.epoch};
    s_last.mac0 = mac0;
    s_last.valid = s_last.native_wide = false;
    g_nclip_zero_mark = false;
    precise_sign(mac0, sxy, sz, h);
    return render_view_sign(mac0, sxy);
}

void PSXZorv::GTE::nclip_records_invalidate() {
    s_last.valid = s_previous.valid = false;
    g_nclip_zero_mark = false;
}

extern "C" {

void gte_nclip_exact_set_enabled(int on) { s_exact = on != 0; }
int gte_nclip_exact_enabled(void) { return s_exact ? 1 : 0; }

int32_t gte_nclip_exact_sign(int32_t mac0, uint32_t site) {
    const int32_t s = sign_of(mac0);
    const bool matched = s_exact && s_last.valid && mac0 == s_last.mac0;
    const int32_t result = matched ? s_last.sign : s;
    if (!quiet()) count_site(site, matched && result != s, !matched);
    return result;
}

int gte_nclip_native_wide_sign(int32_t mac0, int32_t* sign) {
    if (!current(s_last, mac0)) return 0;
    if (sign) *sign = s_last.sign;
    return 1;
}

int gte_nclip_native_wide_previous_sign(int32_t mac0, int32_t* sign) {
    if (!current(s_previous, mac0)) return 0;
    if (sign) *sign = s_previous.sign;
    return 1;
}

int gte_nclip_zero_positive(int32_t mac0, uint32_t site) {
    const bool eligible = mac0 == 0 && s_last.mac0 == 0 && s_exact && gpu_ws_precise_nclip_enabled() &&
                          s_last.valid && g_nclip_zero_mark && s_last.epoch == gte_precision_epoch() && !quiet() &&
                          !shadow_run();
    const bool result = eligible && s_last.sign > 0;
    if (!quiet()) count_site(site, result, !eligible);
    return result ? 1 : 0;
}

void gte_nclip_precise_stats(uint64_t* attempts, uint64_t* unavailable, uint64_t* mismatches) {
    if (attempts) *attempts = s_attempts;
    if (unavailable) *unavailable = s_unavailable;
    if (mismatches) *mismatches = s_mismatches;
}

int gte_nclip_func_stats(GteNclipStatsEntry* out, int capacity) { return copy_table(s_functions, out, capacity); }
int gte_nclip_site_stats(GteNclipStatsEntry* out, int capacity) { return copy_table(s_sites, out, capacity); }

void gte_nclip_stats_reset(void) {
    std::memset(&s_functions, 0, sizeof s_functions);
    std::memset(&s_sites, 0, sizeof s_sites);
}

}  // extern "C"
