// What each real guest frame costs the render thread: processor time from the frame's first record
// to its marker, less the ring's idle time and the swaps, for dynamic resolution.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/presenting/gl_window_swap.h"

namespace {

// RenderThreadCosts in order: frames measured, total ns, processor ns, GPU ns, GPU-timed frames,
// dropped measurements.
std::atomic<uint64_t> s_costs[6];
std::atomic<int> s_measure{0};
// Smoothed processor seconds per measured frame: 0.9 x old + 0.1 x sample, the first taken as is.
std::atomic<double> s_cpu_avg{0.0};

// Render thread only.
struct Measurement {
    int open = 0, abandoned = 0;
    uint64_t start = 0, idle = 0, swap = 0;
};
Measurement s_m;

}  // namespace

int rth_measure_wanted(void) { return s_measure.load() || gl_renderer_frame_generation(); }

void rth_measure_open(void) {
    if (s_m.open) return;
    s_m.open = 1;
    s_m.abandoned = 0;
    s_m.start = rt_now_ns();
    s_m.idle = rt_render_idle_ns();
    s_m.swap = gl_swap_render_ns();
}

void rth_measure_close(void) {
    if (!s_m.open) return;
    s_m.open = 0;
    if (s_m.abandoned) {
        s_costs[5].fetch_add(1);
        return;
    }
    const int64_t elapsed = int64_t(rt_now_ns() - s_m.start);
    const int64_t idle = int64_t(rt_render_idle_ns() - s_m.idle);
    const int64_t swap = int64_t(gl_swap_render_ns() - s_m.swap);
    const auto cpu = uint64_t(std::max<int64_t>(elapsed - idle - swap, 0));
    s_costs[1].fetch_add(cpu);
    s_costs[2].fetch_add(cpu);
    s_costs[0].fetch_add(1);
    const double sample = double(cpu) * 1e-9;
    const double avg = s_cpu_avg.load(std::memory_order_relaxed);
    s_cpu_avg.store(avg <= 0.0 ? sample : 0.9 * avg + 0.1 * sample, std::memory_order_relaxed);
}

double rth_cpu_average_s(void) { return s_cpu_avg.load(std::memory_order_relaxed); }

void rth_measure_abandon(void) {
    if (s_m.open) s_m.abandoned = 1;
}

void rth_measure_reset(void) {
    s_m = Measurement{};
    s_cpu_avg.store(0.0, std::memory_order_relaxed);
}

extern "C" {

void gl_renderer_render_thread_measure(int on) { s_measure.store(on ? 1 : 0); }

uint64_t* gl_renderer_render_thread_costs(uint64_t* out) {
    if (out == nullptr) return out;
    for (int i = 0; i < 6; ++i) out[i] = s_costs[i].load();
    return out;
}

}  // extern "C"
