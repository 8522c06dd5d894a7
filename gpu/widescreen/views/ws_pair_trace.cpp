// The frame trace of render pairs: the record of a traced stereo pair, the eye stages of its
// transactions and the stages a mod marks inside an eye.
#include "gpu/widescreen/views/ws_pair_trace.h"

#include <cmath>

#include "gpu/opengl/gl_diagnostics.h"
#include "runtime/clock/host_clock.h"

namespace {

constexpr int kStages = 33;

struct PairTrace {
    RenderPairTraceHooks hooks{};
    int open = 0;
    int eye = -1;
    uint64_t last_attempt = 0;  // performance counter of the previous traced attempt, 0 none
    uint64_t eye_prims = 0, eye_tex_prims = 0;
    uint64_t mark_tick[kStages] = {};
    bool marked[kStages] = {};
};
PairTrace s_t;

uint32_t saturated(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

uint32_t ms_to_us(double ms) { return ms > 0 && std::isfinite(ms) ? saturated(uint64_t(ms * 1000.0 + 0.5)) : 0; }

}  // namespace

extern "C" void render_pair_trace_set_hooks(const RenderPairTraceHooks* hooks) {
    s_t.hooks = hooks != nullptr ? *hooks : RenderPairTraceHooks{};
    s_t.open = 0;
}

int pair_trace_open(void) {
    s_t.open = s_t.hooks.enabled != nullptr && s_t.hooks.open != nullptr && s_t.hooks.enabled() && s_t.hooks.open();
    return s_t.open;
}

void pair_trace_add(int stage, uint64_t microseconds) {
    if (s_t.open && s_t.hooks.add != nullptr) s_t.hooks.add(stage, saturated(microseconds));
}

void pair_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms) {
    if (s_t.open && s_t.hooks.attempt != nullptr) s_t.hooks.attempt(attempt, shed, shed_ms);
}

void pair_trace_flag(uint32_t bits) {
    if (s_t.open && s_t.hooks.flag != nullptr) s_t.hooks.flag(bits);
}

void pair_trace_result(int published, uint64_t pair_id, int eye, const char* failure) {
    if (s_t.open && s_t.hooks.result != nullptr) s_t.hooks.result(published, pair_id, eye, failure);
}

void pair_trace_gpu_sample(void) {
    if (!s_t.open || s_t.hooks.gpu_sample == nullptr) return;
    double frame_ms = 0, present_ms = 0;
    int32_t age = 0;
    if (gl_renderer_perf_latest_gpu(&frame_ms, &present_ms, &age))
        s_t.hooks.gpu_sample(ms_to_us(frame_ms), ms_to_us(present_ms), age > 0 ? uint32_t(age) : 0);
}

void pair_trace_commit(void) {
    if (s_t.open && s_t.hooks.commit != nullptr) s_t.hooks.commit();
    s_t.open = 0;
    s_t.eye = -1;
}

uint64_t pair_trace_since_last_attempt_us(void) {
    const uint64_t now = psx_host_performance_counter();
    const uint64_t us = s_t.last_attempt != 0 && now >= s_t.last_attempt ? (now - s_t.last_attempt) / 1000 : 0;
    s_t.last_attempt = now;
    return us;
}

void pair_trace_eye_begin(int eye) {
    s_t.eye = s_t.open && (eye == 0 || eye == 1) ? eye : -1;
    if (s_t.eye >= 0) gl_renderer_scene_prim_counts(&s_t.eye_prims, &s_t.eye_tex_prims);
}

void pair_trace_eye_end(uint64_t begin_us, uint64_t span_us, uint64_t end_us, uint64_t restore_us, uint64_t cycles,
                        int reused_checkpoint) {
    const int eye = s_t.eye;
    s_t.eye = -1;
    if (eye < 0 || !s_t.open) return;
    const int first = eye == 0 ? kTraceEyeBeginLeft : kTraceEyeBeginRight;
    const uint64_t stages[4] = {begin_us, span_us, end_us, restore_us};
    for (int i = 0; i < 4; ++i) pair_trace_add(first + i, stages[i]);
    uint64_t prims = 0, tex_prims = 0;
    gl_renderer_scene_prim_counts(&prims, &tex_prims);
    if (s_t.hooks.draw != nullptr)
        s_t.hooks.draw(eye, saturated(prims - s_t.eye_prims), saturated(tex_prims - s_t.eye_tex_prims));
    if (s_t.hooks.eye_cycles != nullptr) s_t.hooks.eye_cycles(eye, saturated(cycles));
    pair_trace_gpu_sample();
    if (reused_checkpoint) pair_trace_flag(256);  // "baseline_reused"
}

void pair_trace_clear_marks(void) {
    for (bool& m : s_t.marked) m = false;
}

void pair_trace_restart(void) {
    s_t.open = 0;
    s_t.eye = -1;
    s_t.last_attempt = 0;
    pair_trace_clear_marks();
    if (s_t.hooks.restart != nullptr) s_t.hooks.restart();
}

extern "C" void psx_mod_frame_trace_note(const char* text) {
    if (!s_t.open) return;
    if (s_t.hooks.note != nullptr) s_t.hooks.note(text);
    pair_trace_flag(32);  // "scene"
}

extern "C" void psx_mod_frame_trace_stage_begin(uint32_t stage) {
    if (stage >= kStages || s_t.eye < 0) return;
    s_t.marked[stage] = true;
    s_t.mark_tick[stage] = gl_renderer_perf_ticks();
}

extern "C" void psx_mod_frame_trace_stage_end(uint32_t stage) {
    if (stage >= kStages || !s_t.marked[stage]) return;
    s_t.marked[stage] = false;
    const uint64_t now = gl_renderer_perf_ticks();
    const uint64_t ticks = now >= s_t.mark_tick[stage] ? now - s_t.mark_tick[stage] : 0;
    const uint64_t frequency = gl_renderer_perf_frequency();
    // Ticks of a counter of unknown rate count one microsecond each.
    pair_trace_add(int(stage), frequency == 0 ? ticks : uint64_t(double(ticks) * 1e6 / double(frequency)));
}
