// Frame generation ("Smooth motion"): the on/off switch, the method, the per-triangle projection
// source and the rates and share that pacing reads.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "gpu/gte/gte_fg_source.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_planner.h"
#include "gpu/opengl/framegen/fg_source_record.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"

namespace {

constexpr double kDefaultGuestHz = 59.94;

std::atomic<int> s_enabled{0};
std::atomic<int> s_forced{0};
std::atomic<int> s_method{0};
std::atomic<double> s_refresh_hz{0.0};
std::atomic<double> s_guest_hz{0.0};
std::atomic<int> s_method_fallback{0};

int read_forced() {
    const char* v = std::getenv("PSX_FRAME_GEN_FORCE");
    return v != nullptr && v[0] == '1' ? 1 : 0;
}

}  // namespace

int fg_forced(void) { return s_forced.load(); }

void fg_method_fallback_request(void) { s_method_fallback.store(1); }

void fg_method_fallback_apply(void) {
    if (s_method_fallback.exchange(0) != 0) gl_renderer_set_frame_generation_method(0);
}
double fg_guest_hz(void) { return s_guest_hz.load(); }
double fg_refresh_hz(void) { return s_refresh_hz.load(); }

double fg_real_share_of(int flips, double guest_hz, double refresh_hz, double generated_s, double swap_s) {
    if (flips <= 1) return 1.0;
    const double period = double(flips) / (guest_hz > 1.0 ? guest_hz : kDefaultGuestHz);
    if (period <= 0.0 || refresh_hz <= 0.0) return 1.0;
    const int n = fg_slots(period, refresh_hz);
    if (generated_s <= 0.0 || n <= 1) return 1.0;
    const double k = generated_s + swap_s;
    const double share = std::max((0.85 * period - k * double(n - 1)) / period, 0.35);
    return k <= 0.0 || share > 1.0 ? 1.0 : share;
}

extern "C" {

void gl_renderer_set_frame_generation(int on) {
    gl_acquire("frame_generation");
    s_enabled.store(on != 0 ? 1 : 0);
    s_forced.store(read_forced());
    if (!s_enabled.load()) {
        gte_fg_source_set(0);  // the emulation thread owns the table
        if (g_gl_ctx.context != nullptr) {
            fg_surfaces_free();
            rp_free();
        }
        fg_capture_free();
    } else {
        fg_capture_reset();
    }
}

int gl_renderer_frame_generation(void) { return s_enabled.load(); }

void gl_renderer_set_frame_generation_method(int method) {
    const int m = method == 1 ? 1 : 0;
    if (m == s_method.load()) return;
    gl_acquire("frame_generation_method");
    s_method.store(m);
    if (m == 0 && g_gl_ctx.context != nullptr) rp_free();
    fg_capture_reset();
}

int gl_renderer_frame_generation_method(void) { return s_method.load(); }

void gl_renderer_fg_source(const uint32_t key[3], const float x[3], const float y[3], const int32_t view[9],
                           const int32_t distance[3]) {
    if (!s_enabled.load() || !rth_record_mode()) return;
    FgSourcePayload p{};
    for (int i = 0; i < 3; ++i) {
        p.key[i] = key[i];
        p.xy[2 * i] = x[i];
        p.xy[2 * i + 1] = y[i];
        p.distance[i] = distance[i];
    }
    std::memcpy(p.view, view, sizeof p.view);
    void* payload = rt_cmd_begin(kOpFrameGenSource, 0, sizeof p);
    if (payload == nullptr) return;  // the ring refused it: this triangle goes without a source
    std::memcpy(payload, &p, sizeof p);
    rt_cmd_commit();
}

double gl_renderer_frame_gen_configure(double refresh_hz, double guest_hz) {
    s_refresh_hz.store(refresh_hz);
    if (guest_hz > 1.0) s_guest_hz.store(guest_hz);
    return 1.0;
}

double gl_renderer_frame_gen_real_share(void) {
    if (!s_enabled.load() || !rth_record_mode()) return 1.0;
    return fg_real_share_of(fg_flip_vblanks(), s_guest_hz.load(), s_refresh_hz.load(), fg_generated_cost_s(),
                            fg_swap_cost_s());
}

}  // extern "C"
