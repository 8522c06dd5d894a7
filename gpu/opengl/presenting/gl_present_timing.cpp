// Present timing: four query slots used in turn, each with a query over the rendering between the
// previous present and this one and a query over the present itself; a slot is read back and turned
// into a performance-ring record when it comes round again.
#include "gpu/opengl/presenting/gl_present_timing.h"

#include <cstdint>

#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/textured/gl_textured_batch.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/host_frame.h"

namespace {

enum { kFrameSet = 0, kPresentSet = 1, kSlots = kGpuTimerQueries };

struct Slot {
    int frame_query = 0;    // the between-presents query ran on this slot
    int present_query = 0;  // the present query ran
    GlPerfRecord record{};  // the CPU side, latched at enter and exit
};

struct PresentTiming {
    GLuint first_query = 0;  // the timers the state belongs to
    Slot slots[kSlots];
    int current = 0;
    int frame_running = 0;
    int present_running = 0;
    uint64_t timed = 0;
    uint64_t sequence = 0;
    uint64_t last_enter = 0;
    uint64_t enter = 0;
    uint64_t prims = 0;
    uint64_t flushes = 0;
};
PresentTiming s_t;

double ms_between(uint64_t from, uint64_t to) {
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(g_gl_timers.frequency);
}

double query_ms(GLuint query) {
    GLuint64 ns = 0;
    glf.GetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
    return static_cast<double>(ns) / 1.0e6;
}

void write_record(int index) {
    Slot& slot = s_t.slots[index];
    GlPerfRecord r = slot.record;
    r.gpu_frame_ms = slot.frame_query ? query_ms(g_gl_timers.time_queries[kFrameSet][index]) : 0.0;
    r.gpu_present_ms = slot.present_query ? query_ms(g_gl_timers.time_queries[kPresentSet][index]) : 0.0;
    wide_timing_take(index, &r.wide_gpu_ms, &r.wide_draws);
    gl_perf_ring_push(r);
    slot = Slot{};
}

}  // namespace

void gl_perf_present_reset(void) {
    s_t = PresentTiming{};
    wide_timing_reset();
}

int gl_perf_present_slot(void) { return s_t.current; }

void gl_perf_present_enter(void) {
    if (!g_gl_timers.on) return;
    if (s_t.first_query != g_gl_timers.time_queries[0][0]) {  // timers made anew
        gl_perf_present_reset();
        s_t.first_query = g_gl_timers.time_queries[0][0];
    }
    const uint64_t now = SDL_GetPerformanceCounter();
    Slot& slot = s_t.slots[s_t.current];
    GlPerfRecord& r = slot.record;
    r.interval_ms = s_t.last_enter != 0 ? ms_between(s_t.last_enter, now) : 0.0;
    s_t.last_enter = s_t.enter = now;
    r.prims = g_gl_coh.prims_marked - s_t.prims;
    s_t.prims = g_gl_coh.prims_marked;
    const uint64_t flushes = tex_batch_flush_count();
    r.flushes = flushes >= s_t.flushes ? flushes - s_t.flushes : flushes;
    s_t.flushes = flushes;
    const GlWideWork work = wide_work_take();
    r.wide_ms = work.ms;
    r.wide_selections = work.selections;
    r.wide_allocations = work.allocations;
    if (s_t.frame_running) {
        glf.EndQuery(GL_TIME_ELAPSED);
        s_t.frame_running = 0;
    }
    glf.BeginQuery(GL_TIME_ELAPSED, g_gl_timers.time_queries[kPresentSet][s_t.current]);
    slot.present_query = 1;
    s_t.present_running = 1;
}

void gl_perf_present_exit(int kind) {
    if (!g_gl_timers.on || !s_t.present_running || s_t.first_query != g_gl_timers.time_queries[0][0]) return;
    glf.EndQuery(GL_TIME_ELAPSED);
    s_t.present_running = 0;
    Slot& slot = s_t.slots[s_t.current];
    slot.record.cpu_ms = ms_between(s_t.enter, SDL_GetPerformanceCounter());
    slot.record.kind = kind;
    slot.record.timed_frame = s_t.sequence++;
    slot.record.frame = psx_host_frame_count();
    ++s_t.timed;
    const int next = (s_t.current + 1) % kSlots;
    if (s_t.timed > kSlots - 1) write_record(next);  // three presents back
    s_t.current = next;
    glf.BeginQuery(GL_TIME_ELAPSED, g_gl_timers.time_queries[kFrameSet][next]);
    s_t.slots[next].frame_query = 1;
    s_t.frame_running = 1;
}
