// GPU timer queries of frame-trace runs: made at init, deleted at shutdown; the per-frame timing
// reads them.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

enum { kGpuTimerSets = 2, kGpuTimerQueries = 4, kGpuStampArrays = 4, kGpuStampQueries = 2048 };

struct GlGpuTimers {
    int on = 0;
    GLuint time_queries[kGpuTimerSets][kGpuTimerQueries] = {};
    int have_stamps = 0;
    GLuint stamp_queries[kGpuStampArrays][kGpuStampQueries] = {};
    int stamp_counts[kGpuStampArrays] = {};
    uint64_t frequency = 1;
};
extern GlGpuTimers g_gl_timers;

// Creates the queries when PSX_GL_PERF does not begin with '0', PSX_FRAME_TRACE is set, non-empty
// and not beginning with '0', and the driver has time queries; turns GPU timing on.
void gl_gpu_timers_create(const char* perf, const char* frame_trace);
// Deletes whatever queries exist and turns GPU timing off.
void gl_gpu_timers_delete(void);
