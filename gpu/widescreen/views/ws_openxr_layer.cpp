// The XR layer without an XR runtime: stage "not_compiled", no session, frame operations that do
// nothing, and the validated pose, input and hands overrides handed out as a runtime would.
#include <cmath>
#include <initializer_list>

#include "gpu/widescreen/views/ws_openxr.h"

namespace {

constexpr const char* kNotCompiled = "not_compiled";

struct PoseOverride {
    double x = 0, y = 0, z = 0, pitch = 0;
    int on = 0;
};

struct Layer {
    PsxOpenXRStats stats{};
    PoseOverride pose;
    PsxOpenXRInput input_override{};
    int input_on = 0;
    PsxOpenXRHands hands_override{};
    int hands_on = 0;
    PsxOpenXRInput live_input{};
    PsxOpenXRHands live_hands{};
    uint64_t hands_sequence = 0, input_sequence = 0;
};
Layer s_x;

void initial_stats() {
    s_x.stats = PsxOpenXRStats{};
    s_x.stats.stage = kNotCompiled;
    s_x.stats.runtime = kNotCompiled;
}

bool finite_within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
bool flag(uint32_t v) { return v <= 1; }

void reset_live_hands() {
    s_x.live_hands = PsxOpenXRHands{};
    s_x.live_hands.size = sizeof(PsxOpenXRHands);
    s_x.live_hands.sequence = ++s_x.hands_sequence;
    s_x.live_hands.age_ms = -1;
}

// Eye surfaces are kept only for a running session, so none is ever held here.
void reset_state() {
    s_x.live_input = PsxOpenXRInput{};
    s_x.input_on = 0;
    s_x.hands_on = 0;
    reset_live_hands();
}

bool input_valid(const PsxOpenXRInput& r) {
    if (r.size != sizeof(PsxOpenXRInput) || !flag(r.focused)) return false;
    for (int h = 0; h < 2; ++h) {
        if (!flag(r.active[h]) || !flag(r.trigger_active[h]) || !flag(r.squeeze_active[h])) return false;
        if (!finite_within(r.stick[h][0], 1) || !finite_within(r.stick[h][1], 1)) return false;
        if (!(r.trigger[h] >= 0 && r.trigger[h] <= 1) || !(r.squeeze[h] >= 0 && r.squeeze[h] <= 1)) return false;
        if (r.buttons[h] > 15 || r.buttons_active[h] > 15) return false;
    }
    return true;
}

template <typename T>
bool unit_quaternion(const T* q, double low, double high) {
    double n = 0;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(double(q[i]))) return false;
        n += double(q[i]) * double(q[i]);
    }
    return n >= low && n <= high;
}

template <typename T>
bool finite_all(const T* v, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(double(v[i]))) return false;
    return true;
}

bool hands_valid(const PsxOpenXRHands& r) {
    if (r.size != sizeof(PsxOpenXRHands) || !flag(r.focused) || !flag(r.origin_valid)) return false;
    if (!finite_all(r.origin_orientation, 4)) return false;
    for (double p : r.origin_position)
        if (!finite_within(p, 100)) return false;
    if (r.origin_valid && !unit_quaternion(r.origin_orientation, 0.5, 1.5)) return false;
    for (const PsxOpenXRHandPose& p : r.poses) {
        if (!flag(p.active) || p.flags > 15 || !finite_all(p.orientation, 4)) return false;
        for (float c : p.position)
            if (!finite_within(c, 100)) return false;
        if ((p.flags & 3u) != 0 && !unit_quaternion(p.orientation, 0.5, 1.5)) return false;
    }
    return true;
}

// q := r * q for (x, y, z, w) quaternions.
void premultiply(const double* r, double* q) {
    const double x = r[3] * q[0] + r[0] * q[3] + r[1] * q[2] - r[2] * q[1];
    const double y = r[3] * q[1] - r[0] * q[2] + r[1] * q[3] + r[2] * q[0];
    const double z = r[3] * q[2] + r[0] * q[1] - r[1] * q[0] + r[2] * q[3];
    const double w = r[3] * q[3] - r[0] * q[0] - r[1] * q[1] - r[2] * q[2];
    q[0] = x;
    q[1] = y;
    q[2] = z;
    q[3] = w;
}

struct Init {
    Init() {
        initial_stats();
        reset_live_hands();
    }
} s_init;

}  // namespace

extern "C" int psx_openxr_enable(int enable) {
    if (enable) return 0;  // no XR runtime in this program
    reset_state();
    initial_stats();
    return 1;
}

extern "C" void psx_openxr_shutdown(void) { reset_state(); }

extern "C" int psx_openxr_session_active(void) {
    const PsxOpenXRStats& s = s_x.stats;
    return (s.compiled | s.enabled | s.initialized | s.running) != 0 ? 1 : 0;
}

extern "C" void psx_openxr_stats(PsxOpenXRStats* out) {
    if (out != nullptr) *out = s_x.stats;
}

extern "C" int psx_openxr_view(uint32_t, void*) { return 0; }
extern "C" int psx_openxr_begin(double, uint32_t, uint32_t) { return 0; }
extern "C" int psx_openxr_quad(double, double, double) { return 0; }
extern "C" int psx_openxr_end(int, int (*)(int, uint32_t, int, int)) { return 0; }
extern "C" void psx_openxr_pair_metadata(uint64_t, uint64_t) {}
extern "C" void psx_openxr_native_metadata(uint64_t) {}
extern "C" int psx_openxr_interp_gate(int a, int b, int c, int d) { return a && b && c && d ? 1 : 0; }
extern "C" void psx_openxr_recenter(void) { reset_live_hands(); }

extern "C" int psx_openxr_pose_override(double x, double y, double z) {
    if (!finite_within(x, 10) || !finite_within(y, 10) || !finite_within(z, 10)) return 0;
    s_x.pose.x = x;
    s_x.pose.y = y;
    s_x.pose.z = z;
    s_x.pose.on = 1;
    return 1;
}

extern "C" int psx_openxr_pose_pitch_override(double degrees) {
    if (!finite_within(degrees, 90)) return 0;
    s_x.pose.pitch = degrees;
    s_x.pose.on = 1;
    return 1;
}

extern "C" void psx_openxr_pose_clear(void) { s_x.pose = PoseOverride{}; }

extern "C" double psx_openxr_pose_bob(double* orientation_a, double* orientation_b, double* position_a,
                                      double* position_b, double x) {
    if (!s_x.pose.on) return x;
    const double offset[3] = {s_x.pose.x, s_x.pose.y, s_x.pose.z};
    for (double* p : {position_a, position_b})
        if (p != nullptr)
            for (int i = 0; i < 3; ++i) p[i] += offset[i];
    if (s_x.pose.pitch != 0) {
        const double half = s_x.pose.pitch * M_PI / 360.0;
        const double r[4] = {std::sin(half), 0, 0, std::cos(half)};
        for (double* q : {orientation_a, orientation_b})
            if (q != nullptr) premultiply(r, q);
    }
    return x;
}

extern "C" int psx_openxr_input_override(const PsxOpenXRInput* record) {
    if (record == nullptr) {
        s_x.input_on = 0;
        return 1;
    }
    if (!input_valid(*record)) return 0;
    s_x.input_override = *record;
    s_x.input_on = 1;
    return 1;
}

extern "C" int psx_openxr_input(PsxOpenXRInput* record) {
    if (record == nullptr || record->size != sizeof(PsxOpenXRInput)) return 0;
    PsxOpenXRInput& live = s_x.live_input;
    live = PsxOpenXRInput{};
    live.size = sizeof(PsxOpenXRInput);
    const uint64_t sequence = ++s_x.input_sequence;
    if (s_x.input_on) {
        live = s_x.input_override;
        live.synthetic = 1;
        for (int h = 0; h < 2; ++h) {
            if (live.focused) {
                if (!live.active[h]) live.stick[h][0] = live.stick[h][1] = 0;
                if (!live.trigger_active[h]) live.trigger[h] = 0;
                if (!live.squeeze_active[h]) live.squeeze[h] = 0;
                live.buttons[h] &= live.buttons_active[h];
            } else {
                live.stick[h][0] = live.stick[h][1] = 0;
                live.trigger[h] = live.squeeze[h] = 0;
                live.buttons[h] = 0;
            }
        }
        if (!live.focused) reset_live_hands();
    } else {
        reset_live_hands();
    }
    live.sequence = sequence;
    *record = live;
    return 1;
}

extern "C" void psx_openxr_input_snapshot(PsxOpenXRInput* out) {
    if (out != nullptr) *out = s_x.live_input;
}

extern "C" int psx_openxr_hands_override(const PsxOpenXRHands* record) {
    if (record == nullptr) {
        s_x.hands_on = 0;
        reset_live_hands();
        return 1;
    }
    if (!hands_valid(*record)) return 0;
    PsxOpenXRHands stored = *record;
    stored.synthetic = 1;
    stored.sequence = ++s_x.hands_sequence;
    for (PsxOpenXRHandPose& p : stored.poses)
        if (!(stored.focused && stored.origin_valid && p.active)) p = PsxOpenXRHandPose{};
    s_x.hands_override = stored;
    s_x.hands_on = 1;
    return 1;
}

extern "C" int psx_openxr_hands(PsxOpenXRHands* record) {
    if (record == nullptr || record->size != sizeof(PsxOpenXRHands)) return 0;
    *record = s_x.hands_on ? s_x.hands_override : s_x.live_hands;
    return 1;
}

extern "C" int psx_openxr_surface_valid(const PsxOpenXRSurface* d) {
    if (d == nullptr || d->size != sizeof(PsxOpenXRSurface) || d->eye > 1 || d->width < 1 || d->width > 1024 ||
        d->height < 1 || d->height > 1024 || d->format > 1 || d->pixels == nullptr)
        return 0;
    for (float p : d->position)
        if (!finite_within(p, 100)) return 0;
    if (!unit_quaternion(d->orientation, 0.99, 1.01)) return 0;
    const bool metres = d->width_m >= 0.001f && d->width_m <= 2.0f && d->height_m >= 0.001f && d->height_m <= 2.0f;
    return metres ? 1 : 0;
}

// Surfaces are stored only while a session runs, which never happens without an XR runtime.
extern "C" int psx_openxr_surface(const PsxOpenXRSurface*) { return 0; }
extern "C" int psx_openxr_surface_get(uint32_t, PsxOpenXRSurface*) { return 0; }
