// What each real guest frame costs the render thread: processor time from the frame's first record
// to its marker, less the ring's idle time and the swaps, and GPU time from timer queries, for
// dynamic resolution.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "gpu/opengl/gl_functions.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "runtime/env_switch.h"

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

std::atomic<double> s_gpu_avg{0.0};

// Render thread only.
struct Measurement {
    int open = 0, abandoned = 0, gpu_timed = 0;
    uint64_t start = 0, idle = 0, swap = 0;
    // Generated frames made while the frame was measured are left out of its cost.
    int interrupted = 0;
    uint64_t excluded = 0, interrupt_start = 0, interrupt_swap = 0;
};
Measurement s_m;

// GPU timing of real frames: eight frame slots of four elapsed-time queries. Render thread only,
// apart from creation and deletion with the context on the caller.
constexpr int kTimedSlots = 8, kSegments = 4;
struct GpuTiming {
    int decided = 0, available = 0;
    GLuint queries[kTimedSlots * kSegments] = {};
    uint64_t issued = 0, collected = 0;
    int used[kTimedSlots] = {};
    uint64_t cpu_ns[kTimedSlots] = {};
    int running = 0;
};
GpuTiming s_gpu;

// Decided at the first measurement of a render-thread run: the entry points exist, the variable does
// not switch timing off, and frame tracing does not hold the elapsed-time target for its own queries.
bool gpu_timing(void) {
    if (!s_gpu.decided) {
        s_gpu.decided = 1;
        const char* v = env_switch_text("PSX_DYNRES_GPU_TIMER");
        s_gpu.available = glf.GenQueries && glf.BeginQuery && glf.EndQuery && glf.GetQueryObjectui64v &&
                          glf.GetQueryObjectiv && !(v != nullptr && v[0] == '0') && !g_gl_timers.on;
        if (s_gpu.available) glf.GenQueries(kTimedSlots * kSegments, s_gpu.queries);
    }
    return s_gpu.available != 0;
}

void end_running(void) {
    if (!s_gpu.running) return;
    glf.EndQuery(GL_TIME_ELAPSED);
    s_gpu.running = 0;
}

void smooth(std::atomic<double>& avg, double sample) {
    const double old = avg.load(std::memory_order_relaxed);
    avg.store(old <= 0.0 ? sample : 0.9 * old + 0.1 * sample, std::memory_order_relaxed);
}

// Timed frames whose last query has its result, oldest first; never waits for the GPU.
void collect(void) {
    while (s_gpu.collected < s_gpu.issued) {
        const int slot = int(s_gpu.collected % kTimedSlots);
        const GLuint* q = s_gpu.queries + slot * kSegments;
        GLint ready = 0;
        glf.GetQueryObjectiv(q[s_gpu.used[slot] - 1], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) break;
        uint64_t gpu = 0;
        for (int i = 0; i < s_gpu.used[slot]; ++i) {
            GLuint64 ns = 0;
            glf.GetQueryObjectui64v(q[i], GL_QUERY_RESULT, &ns);
            gpu += ns;
        }
        const uint64_t cpu = s_gpu.cpu_ns[slot];
        s_costs[2].fetch_add(cpu);
        s_costs[3].fetch_add(gpu);
        s_costs[1].fetch_add(std::max(cpu, gpu));
        s_costs[0].fetch_add(1);
        s_costs[4].fetch_add(1);
        smooth(s_cpu_avg, double(cpu) * 1e-9);
        smooth(s_gpu_avg, double(gpu) * 1e-9);
        ++s_gpu.collected;
    }
}

}  // namespace

int rth_measure_wanted(void) { return s_measure.load() || gl_renderer_frame_generation(); }

void rth_measure_open(void) {
    if (s_m.open) return;
    s_m.open = 1;
    s_m.abandoned = 0;
    s_m.start = rt_now_ns();
    s_m.idle = rt_render_idle_ns();
    s_m.swap = gl_swap_render_ns();
    s_m.gpu_timed = 0;
    s_m.interrupted = 0;
    s_m.excluded = 0;
    if (gpu_timing() && s_gpu.issued - s_gpu.collected < kTimedSlots) {
        end_running();
        const int slot = int(s_gpu.issued % kTimedSlots);
        s_gpu.used[slot] = 1;
        glf.BeginQuery(GL_TIME_ELAPSED, s_gpu.queries[slot * kSegments]);
        s_gpu.running = 1;
        s_m.gpu_timed = 1;
    }
}

void rth_measure_interrupt_begin(void) {
    if (!s_m.open || s_m.interrupted) return;
    s_m.interrupted = 1;
    s_m.interrupt_start = rt_now_ns();
    s_m.interrupt_swap = gl_swap_render_ns();
    if (s_m.gpu_timed) end_running();
}

void rth_measure_interrupt_end(void) {
    if (!s_m.interrupted) return;
    s_m.interrupted = 0;
    s_m.excluded += rt_now_ns() - s_m.interrupt_start;
    // The swaps of the interruption lie inside the excluded time: they are not subtracted twice.
    s_m.swap += gl_swap_render_ns() - s_m.interrupt_swap;
    if (!s_m.open || !s_m.gpu_timed || s_m.abandoned) return;
    const int slot = int(s_gpu.issued % kTimedSlots);
    if (s_gpu.used[slot] >= kSegments) {
        // A fifth segment: the frame's GPU time cannot be summed; the rest of it runs in the fourth
        // query again, which the close ends.
        s_m.abandoned = 1;
        glf.BeginQuery(GL_TIME_ELAPSED, s_gpu.queries[slot * kSegments + kSegments - 1]);
        s_gpu.running = 1;
        return;
    }
    glf.BeginQuery(GL_TIME_ELAPSED, s_gpu.queries[slot * kSegments + s_gpu.used[slot]]);
    ++s_gpu.used[slot];
    s_gpu.running = 1;
}

void rth_measure_close(void) {
    if (!s_m.open) return;
    rth_measure_interrupt_end();
    s_m.open = 0;
    if (s_m.abandoned) {
        // The context was handed over meanwhile: the GPU results waiting include foreign work.
        end_running();
        s_gpu.collected = s_gpu.issued;
        s_costs[5].fetch_add(1);
        return;
    }
    const int64_t elapsed = int64_t(rt_now_ns() - s_m.start);
    const int64_t idle = int64_t(rt_render_idle_ns() - s_m.idle);
    const int64_t swap = int64_t(gl_swap_render_ns() - s_m.swap);
    const auto cpu = uint64_t(std::max<int64_t>(elapsed - idle - swap - int64_t(s_m.excluded), 0));
    if (s_m.gpu_timed) {
        end_running();
        s_gpu.cpu_ns[s_gpu.issued % kTimedSlots] = cpu;
        ++s_gpu.issued;
    } else {
        s_costs[1].fetch_add(cpu);
        s_costs[2].fetch_add(cpu);
        s_costs[0].fetch_add(1);
        smooth(s_cpu_avg, double(cpu) * 1e-9);
    }
    if (s_gpu.available) collect();
}

double rth_cpu_average_s(void) { return s_cpu_avg.load(std::memory_order_relaxed); }
double rth_gpu_average_s(void) { return s_gpu_avg.load(std::memory_order_relaxed); }

void rth_measure_free(void) {
    if (s_gpu.available && glf.DeleteQueries) glf.DeleteQueries(kTimedSlots * kSegments, s_gpu.queries);
    s_gpu = GpuTiming{};
}

void rth_measure_abandon(void) {
    if (s_m.open) s_m.abandoned = 1;
}

void rth_measure_reset(void) {
    s_m = Measurement{};
    s_cpu_avg.store(0.0, std::memory_order_relaxed);
    s_gpu_avg.store(0.0, std::memory_order_relaxed);
}

extern "C" {

void gl_renderer_render_thread_measure(int on) { s_measure.store(on ? 1 : 0); }

uint64_t* gl_renderer_render_thread_costs(uint64_t* out) {
    if (out == nullptr) return out;
    for (int i = 0; i < 6; ++i) out[i] = s_costs[i].load();
    return out;
}

}  // extern "C"
