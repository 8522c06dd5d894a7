// GPU timer queries of frame-trace runs.
#include "gpu/opengl/gl_gpu_timers.h"

#include <algorithm>

#include "gpu/opengl/gl_internal.h"
#include "platform/sdl/sdl3.h"

GlGpuTimers g_gl_timers;

void gl_gpu_timers_create(const char* perf, const char* frame_trace) {
    g_gl_timers = GlGpuTimers{};
    if (perf != nullptr && perf[0] == '0') return;
    if (frame_trace == nullptr || frame_trace[0] == '\0' || frame_trace[0] == '0') return;
    if (!glf.GenQueries || !glf.BeginQuery || !glf.EndQuery || !glf.GetQueryObjectui64v) return;
    for (auto& set : g_gl_timers.time_queries) glf.GenQueries(kGpuTimerQueries, set);
    if (glf.QueryCounter) {
        for (auto& stamps : g_gl_timers.stamp_queries) glf.GenQueries(kGpuStampQueries, stamps);
        g_gl_timers.have_stamps = 1;
    }
    g_gl_timers.frequency = std::max<uint64_t>(SDL_GetPerformanceFrequency(), 1);
    g_gl_timers.on = 1;
}

void gl_gpu_timers_delete(void) {
    if (g_gl_timers.on && glf.DeleteQueries) {
        for (auto& set : g_gl_timers.time_queries) glf.DeleteQueries(kGpuTimerQueries, set);
        if (g_gl_timers.have_stamps)
            for (auto& stamps : g_gl_timers.stamp_queries) glf.DeleteQueries(kGpuStampQueries, stamps);
    }
    g_gl_timers = GlGpuTimers{};
}
