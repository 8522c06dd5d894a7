// Frame-generation status and holds: the hold that dynamic resolution asks for, the shown-frame
// counts, the generated-frame cost totals and the status report of the debug server.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_gen_timing.h"
#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/render_ring.h"

namespace {

constexpr char kOverBudget[] = "dynres over budget";
constexpr char kSteppedDown[] = "dynres stepped down";

std::atomic<uint64_t> s_hold_until{0};
std::atomic<const char*> s_hold_pending{nullptr};
std::atomic<const char*> s_hold_last{nullptr};

using ull = unsigned long long;

void append(std::string* out, const char* format, ...) {
    char piece[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n > 0) out->append(piece, size_t(std::min<int>(n, int(sizeof piece) - 1)));
}

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

ull load(const std::atomic<uint64_t>& a) { return a.load(std::memory_order_relaxed); }

}  // namespace

void fg_hold_take(void) {
    if (const char* reason = s_hold_pending.exchange(nullptr)) s_hold_last.store(reason);
}

uint64_t fg_hold_until(void) { return s_hold_until.load(); }

void fg_hold_reset(void) {
    s_hold_until.store(0);
    s_hold_pending.store(nullptr);
    s_hold_last.store(nullptr);
}

extern "C" {

void gl_renderer_frame_gen_hold(int reason, double seconds) {
    if (!gl_renderer_frame_generation()) return;
    const bool reprojection = gl_renderer_frame_generation_method() == 1;
    if (reason == 1 && reprojection) return;
    // The default applies before the cap, so a reprojection hold never exceeds 0.05 s.
    if (!(seconds > 0.0)) seconds = 0.1;
    if (reprojection) seconds = std::min(seconds, 0.05);
    seconds = std::min(seconds, 3600.0);  // keeps the nanosecond deadline defined for any input
    s_hold_pending.store(reason == 1 ? kOverBudget : kSteppedDown);
    const uint64_t until = rt_now_ns() + uint64_t(seconds * 1e9);
    uint64_t current = s_hold_until.load();
    while (current < until && !s_hold_until.compare_exchange_weak(current, until)) {
    }
}

void gl_renderer_frame_gen_counts(uint64_t* generated, uint64_t* real) {
    if (generated != nullptr) *generated = load(fg_counters().generated);
    if (real != nullptr) *real = load(fg_counters().real);
}

void gl_renderer_frame_gen_costs(uint64_t* generated, uint64_t* measured, uint64_t* total_ns) {
    uint64_t count = 0, total = 0;
    fg_gen_costs_read(&count, &total);
    if (generated != nullptr) *generated = load(fg_counters().generated);
    if (measured != nullptr) *measured = count;
    if (total_ns != nullptr) *total_ns = total;
}

int gl_renderer_frame_gen_json(char* buffer, int size) {
    const uint64_t now = rt_now_ns();
    const double now_s = double(now) * 1e-9;
    const FgCounters& c = fg_counters();
    FgPlannerView planner = fg_planner_last();
    if (planner.ceiling == 0) planner.ceiling = 15;  // never used: the ceiling as first use sets it
    const FgCamFit fit = fg_fit_last();
    const FgPlanTexts texts = fg_plan_texts_last();
    const int enabled = gl_renderer_frame_generation();
    const bool breaker_open = planner.reopen <= now_s;
    const int active = enabled && gl_renderer_render_thread_active() && breaker_open ? 1 : 0;
    const double real_ms = rth_cpu_average_s() * 1e3;
    const uint64_t hold = s_hold_until.load();
    uint32_t pairs = 0, inliers = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(fit.view_count, 4); ++i) {
        pairs += fit.views[i].pairs;
        inliers += fit.views[i].inliers;
    }
    const FgCamView& v0 = fit.views[0];
    // Without a fitted view there is no motion to report (a zero rotation record would read 180).
    const bool fitted = fit.view_count > 0;
    const double angle = fitted ? 2.0 * std::acos(std::min(std::fabs(v0.q[0]), 1.0)) * 57.29578 : 0.0;
    const double shift = fitted ? std::sqrt(v0.t[0] * v0.t[0] + v0.t[1] * v0.t[1] + v0.t[2] * v0.t[2]) : 0.0;
    const double gen_cpu_ms = fg_gen_cpu_last_s() * 1e3, gen_gpu_ms = fg_gen_gpu_last_s() * 1e3;
    const double real_gpu_ms = rth_gpu_average_s() * 1e3;

    std::string t;
    append(&t, "\"enabled\":%d,\"active\":%d,\"forced\":%d", enabled, active, fg_forced());
    append(&t, ",\"generated\":%llu,\"real\":%llu,\"flips\":%llu,\"dups\":%llu,\"flushed\":%llu,\"not_planned\":%llu",
           load(c.generated), load(c.real), load(c.flips), load(c.dups), load(c.flushed), load(c.not_planned));
    append(&t, ",\"last_n\":%d,\"slots\":%d,\"flip_vblanks\":%d,\"refresh_hz\":%.1f", planner.last_n, planner.slots,
           fg_flip_vblanks(), fg_refresh_hz());
    append(&t, ",\"real_ms\":%.3f,\"gen_ms\":%.3f,\"gen_cpu_ms\":%.3f,\"gen_gpu_ms\":%.3f,\"swap_ms\":%.3f,\"match_ms\":%.3f",
           real_ms, planner.estimate * 1e3, gen_cpu_ms, gen_gpu_ms, gl_swap_time_average() * 1e3,
           planner.match_s * 1e3);
    append(&t, ",\"prims\":%u,\"views\":%u,\"pairs\":%u,\"inliers\":%u,\"src_triangles\":%u", fit.prims,
           fit.view_count, pairs, inliers, unsigned(fg_capture_source_triangles()));
    // The seconds left, rounded up to the next hundredth: a closed breaker never reads 0.00.
    const double breaker_s = breaker_open ? 0.0 : std::ceil((planner.reopen - now_s) * 100.0) / 100.0;
    append(&t, ",\"breaker_s\":%.2f,\"trips\":%u,\"last_trip\":\"%s\"", breaker_s, planner.trips,
           text_or_empty(planner.last_trip));
    // A hold, the same way: one that has not ended never reads 0.00.
    const double held_s = hold > now ? std::ceil(double(hold - now) * 1e-7) / 100.0 : 0.0;
    append(&t, ",\"held_s\":%.2f,\"last_hold\":\"%s\"", held_s, text_or_empty(s_hold_last.load()));
    append(&t, ",\"swaps\":%llu,\"gen_samples\":%u,\"gen_cold\":%u,\"gen_probes\":%u,\"ignored_late\":%llu,\"ignored_bp\":%llu",
           ull(gl_swap_count()), planner.samples, planner.cold, planner.probes, load(c.ignored_late),
           load(c.ignored_bp));
    append(&t, ",\"real_cpu_ms\":%.3f,\"real_gpu_ms\":%.3f", real_ms, real_gpu_ms);
    append(&t, ",\"ceiling\":%d,\"trips_late\":%u,\"trips_backed_up\":%u,\"trips_behind\":%u", planner.ceiling,
           c.trips_late.load(std::memory_order_relaxed), c.trips_backed_up.load(std::memory_order_relaxed),
           c.trips_behind.load(std::memory_order_relaxed));
    append(&t, ",\"place_camera\":%u,\"place_object\":%u,\"place_neighbour\":%u,\"place_unchanged\":%u,\"skip_unplaced\":%llu",
           fit.place_camera, fit.place_object, fit.place_neighbour, fit.place_unchanged, load(c.skip_unplaced));
    const RpReport& rp = rp_report();
    append(&t, ",\"rp_older\":%llu,\"pz_scale\":%.4f", load(rp.older), rp.pz_scale.load(std::memory_order_relaxed));
    append(&t, ",\"cam_angle_deg\":%.3f,\"cam_shift\":%.1f", angle, shift);
    append(&t, ",\"clamped\":%u,\"guessed\":%u,\"verdict_ok\":%d,\"rejected\":%llu", fit.clamped, fit.guessed, fit.ok,
           load(c.rejected));
    t += ",\"reject_why\":\"";
    t += text_or_empty(texts.reject_why);
    t += "\",\"noplan_why\":\"";
    t += texts.noplan_why;
    t += "\"";
    append(&t, ",\"rp_ms\":[%.3f,%.3f,%.3f],\"rp_zn\":%u,\"reprojected\":%llu,\"reproject_fallback\":%llu,\"reproject\":%d",
           0.0, rp.depth_ms.load(std::memory_order_relaxed), rp.warp_ms.load(std::memory_order_relaxed),
           rp.zn.load(std::memory_order_relaxed), load(rp.reprojected), load(rp.fallbacks),
           gl_renderer_frame_generation_method() == 1 ? 1 : 0);
    append(&t, ",\"np\":[%llu,%llu,%llu,%llu],\"end_ahead\":%llu,\"end_bp\":%llu,\"end_phase\":%llu", load(c.np[0]),
           load(c.np[1]), load(c.np[2]), load(c.np[3]), load(c.end_ahead), load(c.end_bp), load(c.end_phase));
    if (buffer == nullptr || size <= 0) return int(t.size());
    return std::snprintf(buffer, size_t(size), "%s", t.c_str());
}

}  // extern "C"
