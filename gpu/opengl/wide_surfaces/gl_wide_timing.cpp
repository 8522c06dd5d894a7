// GPU timing of wide draws: a timestamp pair around each draw into a wide surface, kept per present
// slot (at most 1,024 pairs; further draws only counted) and read when the slot's record is written.
#include <cstdint>

#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_timing.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace {

constexpr int kPairs = kGpuStampQueries / 2;

uint64_t s_overflow[kGpuStampArrays] = {};
int s_open = 0;  // a start stamp was written and awaits its end

bool timing_on(void) { return g_gl_timers.on && g_gl_timers.have_stamps; }

}  // namespace

void wide_timing_start(void) {
    s_open = 0;
    if (!timing_on()) return;
    const int slot = gl_perf_present_slot();
    int& n = g_gl_timers.stamp_counts[slot];
    if (n / 2 >= kPairs || n + 2 > kGpuStampQueries) {
        ++s_overflow[slot];
        return;
    }
    glf.QueryCounter(g_gl_timers.stamp_queries[slot][n], GL_TIMESTAMP);
    ++n;
    s_open = 1;
}

void wide_timing_end(void) {
    if (!s_open || !timing_on()) return;
    s_open = 0;
    const int slot = gl_perf_present_slot();
    int& n = g_gl_timers.stamp_counts[slot];
    glf.QueryCounter(g_gl_timers.stamp_queries[slot][n], GL_TIMESTAMP);
    ++n;
}

void wide_timing_take(int slot, double* ms, uint64_t* draws) {
    *ms = 0.0;
    *draws = 0;
    if (slot < 0 || slot >= kGpuStampArrays) return;
    int& n = g_gl_timers.stamp_counts[slot];
    const int pairs = n / 2;
    if (timing_on()) {
        uint64_t ns = 0;
        for (int i = 0; i < pairs; ++i) {
            GLuint64 start = 0, end = 0;
            glf.GetQueryObjectui64v(g_gl_timers.stamp_queries[slot][2 * i], GL_QUERY_RESULT, &start);
            glf.GetQueryObjectui64v(g_gl_timers.stamp_queries[slot][2 * i + 1], GL_QUERY_RESULT, &end);
            if (end > start) ns += end - start;
        }
        *ms = static_cast<double>(ns) / 1.0e6;
    }
    *draws = static_cast<uint64_t>(pairs) + s_overflow[slot];
    n = 0;
    s_overflow[slot] = 0;
}

void wide_timing_reset(void) {
    for (int i = 0; i < kGpuStampArrays; ++i) {
        g_gl_timers.stamp_counts[i] = 0;
        s_overflow[i] = 0;
    }
    s_open = 0;
}
