// Generated-frame timing: processor time per frame and GPU time from four elapsed-time queries,
// collected in order and never waited for, and the cost totals published for the frame loop.
#include "gpu/opengl/framegen/fg_gen_timing.h"

#include <algorithm>
#include <atomic>

#include "gpu/opengl/framegen/fg_published.h"
#include "gpu/opengl/gl_functions.h"
#include "gpu/opengl/gl_gpu_timers.h"

namespace {

constexpr int kQueries = 4;

struct Timing {
    int decided = 0, available = 0;
    GLuint queries[kQueries] = {};
    uint64_t issued = 0, collected = 0;  // frames whose query began / was read
    uint64_t cpu_ns[kQueries] = {};
    int running = 0;
};
Timing s_t;
std::atomic<double> s_cpu_last{0.0}, s_gpu_last{0.0};

// Totals for the life of the process: the frame loop reads differences, so freeing keeps them.
struct CostTotals {
    uint64_t measured, total_ns;
};
CostTotals s_totals{};
FgPublished<CostTotals> s_published;

// Probed once per context: the four entry points exist, and frame tracing does not hold the
// elapsed-time target for its own queries (elapsed-time queries cannot nest).
bool available() {
    if (!s_t.decided) {
        s_t.decided = 1;
        s_t.available = glf.GenQueries && glf.BeginQuery && glf.EndQuery && glf.GetQueryObjectui64v &&
                        glf.GetQueryObjectiv && !g_gl_timers.on;
        if (s_t.available) glf.GenQueries(kQueries, s_t.queries);
    }
    return s_t.available != 0;
}

}  // namespace

void fg_gen_timing_begin(void) {
    if (!available() || s_t.running || s_t.issued - s_t.collected >= kQueries) return;
    glf.BeginQuery(GL_TIME_ELAPSED, s_t.queries[s_t.issued % kQueries]);
    s_t.running = 1;
}

void fg_gen_timing_end(uint64_t cpu_ns) {
    if (!s_t.running) return;
    glf.EndQuery(GL_TIME_ELAPSED);
    s_t.running = 0;
    s_t.cpu_ns[s_t.issued % kQueries] = cpu_ns;
    ++s_t.issued;
}

int fg_gen_timing_collect(double* samples, int max) {
    int n = 0;
    while (n < max && s_t.collected < s_t.issued) {
        const int slot = int(s_t.collected % kQueries);
        GLint ready = 0;
        glf.GetQueryObjectiv(s_t.queries[slot], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) break;
        GLuint64 gpu = 0;
        glf.GetQueryObjectui64v(s_t.queries[slot], GL_QUERY_RESULT, &gpu);
        const uint64_t cpu = s_t.cpu_ns[slot];
        s_cpu_last.store(double(cpu) * 1e-9, std::memory_order_relaxed);
        s_gpu_last.store(double(gpu) * 1e-9, std::memory_order_relaxed);
        const uint64_t cost = std::max<uint64_t>(cpu, gpu);
        fg_gen_costs_add(cost);
        samples[n++] = double(cost) * 1e-9;
        ++s_t.collected;
    }
    return n;
}

void fg_gen_costs_add(uint64_t cost_ns) {
    ++s_totals.measured;
    s_totals.total_ns += cost_ns;
    s_published.publish(s_totals);
}

void fg_gen_costs_read(uint64_t* measured, uint64_t* total_ns) {
    const CostTotals t = s_published.read();
    *measured = t.measured;
    *total_ns = t.total_ns;
}

double fg_gen_cpu_last_s(void) { return s_cpu_last.load(std::memory_order_relaxed); }
double fg_gen_gpu_last_s(void) { return s_gpu_last.load(std::memory_order_relaxed); }

void fg_gen_timing_free(void) {
    if (s_t.running) glf.EndQuery(GL_TIME_ELAPSED);
    if (s_t.available && glf.DeleteQueries) glf.DeleteQueries(kQueries, s_t.queries);
    s_t = Timing{};
    s_cpu_last.store(0.0, std::memory_order_relaxed);
    s_gpu_last.store(0.0, std::memory_order_relaxed);
}
