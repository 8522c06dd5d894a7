// The frame loop's dynamic-resolution sample.
#include "frontend/frame_loop/presenting/dynres_sample.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/pacing/fast_forward.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "gpu/display.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "platform/sdl/sdl3.h"
#include "runtime/trace/fntrace.h"
#include "state/netplay.h"

namespace {

struct SampleState {
    uint64_t time = 0;  // 0: no sample yet
    uint64_t ledger[6] = {};
    uint64_t pacing = 0;
    int started = 0;
    int window_w = 0, window_h = 0;
    int rt_running = 0;
    // The render thread's cost counters and ring waits at the previous sample, and the sums of the
    // controller's open window (frames, processor ns, GPU ns, GPU-timed frames).
    uint64_t costs[6] = {};
    uint64_t waits_ns = 0;
    DynresGenCosts gen;
    uint64_t win_frames = 0, win_cpu_ns = 0, win_gpu_ns = 0, win_gpu_frames = 0;
    int rt_header = 0;
    const char* shown_reason = "";
    double shown_until = 0.0;
};

SampleState s_state;

// The render thread's cost counters, its ring waits and the generated frames shown so far.
void rt_totals(uint64_t costs[6], uint64_t* waits_ns, uint64_t* generated) {
    gl_renderer_render_thread_costs(costs);
    RenderThreadStats st{};
    rt_get_stats(&st);
    *waits_ns = st.backpressure_ns + st.ring_full_ns;
    gl_renderer_frame_gen_costs(generated, nullptr, nullptr);
}

// The baselines of the next render-thread sample: the totals now, with no generated frame pending.
void rt_baseline(void) {
    uint64_t generated = 0;
    rt_totals(s_state.costs, &s_state.waits_ns, &generated);
    s_state.gen = DynresGenCosts{};
    dynres_generated_cost(&s_state.gen, generated, 0.0, 1.0, 0, 1);
}

// Keeps this vblank's readings as the ones the next sample is measured against.
void remember_sample(uint64_t now_ticks, const uint64_t ledger[6], uint64_t pacing_wait_ticks,
                     const DynresSampleInputs& in, int rt_running) {
    s_state.time = now_ticks;
    std::copy(ledger, ledger + 6, s_state.ledger);
    s_state.pacing = pacing_wait_ticks;
    s_state.started = in.game_started;
    s_state.window_w = in.window_w;
    s_state.window_h = in.window_h;
    s_state.rt_running = rt_running;
}

// One sample of the render-thread controller from the cost counters and ring waits since the last
// sample; a closed window goes to the log.
int dynres_rt_step(DynresHost& host, double budget, double interval, int unsteady, double now) {
    uint64_t costs[6] = {};
    uint64_t waits = 0, generated = 0;
    rt_totals(costs, &waits, &generated);
    auto grown = [](uint64_t now_v, uint64_t then) { return now_v >= then ? now_v - then : 0; };
    const uint64_t frames = grown(costs[0], s_state.costs[0]);
    DynrtSample sample{};
    sample.budget = budget;
    sample.interval = interval;
    sample.frames = int32_t(frames);
    // The real frames' cost excludes the generated frames made between them: those are charged
    // apart, as the room they take from the real frames' period, so that the controller can tell
    // the two apart.
    const double real_s = double(grown(costs[1], s_state.costs[1])) * 1e-9;
    sample.generated_cost =
        dynres_generated_cost(&s_state.gen, generated, real_s, gl_renderer_frame_gen_real_share(), frames, unsteady);
    sample.render_cost = real_s + sample.generated_cost;
    sample.wait = double(grown(waits, s_state.waits_ns)) * 1e-9;
    sample.discard = unsteady;
    s_state.win_frames += frames;
    s_state.win_cpu_ns += grown(costs[2], s_state.costs[2]);
    s_state.win_gpu_ns += grown(costs[3], s_state.costs[3]);
    s_state.win_gpu_frames += grown(costs[4], s_state.costs[4]);
    std::copy(costs, costs + 6, s_state.costs);
    s_state.waits_ns = waits;
    const uint64_t windows = host.rt.windows, held = host.rt.held_windows;
    const int level = dynrt_sample(&host.rt, &sample, now);
    if (host.rt.held_windows != held) s_state.win_frames = s_state.win_cpu_ns = s_state.win_gpu_ns = s_state.win_gpu_frames = 0;
    if (host.rt.windows != windows) {
        const double cpu_ms = s_state.win_frames ? double(s_state.win_cpu_ns) * 1e-6 / double(s_state.win_frames) : 0.0;
        const double gpu_ms =
            s_state.win_gpu_frames ? double(s_state.win_gpu_ns) * 1e-6 / double(s_state.win_gpu_frames) : 0.0;
        if (host.trace) {
            FILE* f = static_cast<FILE*>(host.trace);
            if (!s_state.rt_header) {
                std::fprintf(f, "# render thread: t_s,level,load,bp_share,guest_hz,cpu_ms,gpu_ms,guest_bound,decision\n");
                s_state.rt_header = 1;
            }
            std::fprintf(f, "%.3f,%d,%.3f,%.3f,%.2f,%.2f,%.2f,%d,%s\n", now - host.start_s, level, host.rt.load,
                         host.rt.bp_share, host.rt.guest_hz, cpu_ms, gpu_ms, host.rt.guest_bound,
                         host.rt.reason_time == now ? host.rt.last_reason : "");
            std::fflush(f);
        }
        s_state.win_frames = s_state.win_cpu_ns = s_state.win_gpu_ns = s_state.win_gpu_frames = 0;
    }
    return level;
}

}  // namespace

DynresHoldChoice dynres_hold_choice(const DynresSampleInputs& in, int first_started, int resized,
                                    double savestate_hold) {
    DynresHoldChoice c;
    if (in.display_off) {
        c = {"FMV or no display", 1.0, 1, 0};
    } else if (in.fast_forward) {
        c = {"fast-forward", 1.0, 1, 0};
    } else if (!in.game_started) {
        c = {"boot", 0.0, 1, 0};
    } else if (first_started) {
        c = {"game entry", 5.0, 0, 0};
    }
    if (in.resim) c = {"resim", 1.0, 1, 0};
    if (resized) {
        c.reason = "window resize";
        c.hold = std::max(c.hold, 1.0);
    }
    const bool game_entry = c.reason[0] != '\0' && std::string_view(c.reason) == "game entry" && c.hold > 0.0;
    bool savestate_larger = false;
    if (savestate_hold > 0.0) {
        c.reason = "savestate load";
        savestate_larger = savestate_hold > c.hold;
        c.hold = std::max(c.hold, savestate_hold);
    }
    c.entry = !c.unsteady && (game_entry || savestate_larger) ? 1 : 0;
    return c;
}

double dynres_generated_cost(DynresGenCosts* g, uint64_t generated, double real_s, double share, uint64_t frames,
                             int unsteady) {
    if (generated > g->generated) g->shown = 1;
    g->generated = generated;
    if (unsteady) {
        g->shown = 0;
        return 0.0;
    }
    // The controller takes no cost from a sample without a finished frame: the next one pays.
    if (frames == 0) return 0.0;
    const int shown = g->shown;
    g->shown = 0;
    if (!shown || !(share > 0.0) || share >= 1.0 || !(real_s > 0.0)) return 0.0;
    return real_s / share - real_s;
}

int dynres_fg_hold_choice(const DynrtController& rt, int before, int level, int* reason, double* seconds) {
    // A step down, or real frames alone over budget, leave the render thread no room for generated
    // frames for a moment.
    if (level < before) {
        *reason = 0;
        *seconds = 0.25;
        return 1;
    }
    if (rt.over_count >= 1 && rt.load_plain >= 1.0 - rt.p.margin) {
        *reason = 1;
        *seconds = 0.1;
        return 1;
    }
    return 0;
}

extern "C" {

void dynres_sample_reset(void) { s_state = SampleState{}; }

void dynres_vblank_sample(uint64_t pacing_wait_ticks, double period_ms) {
    DynresHost& host = dynres_host();
    if (!host.enabled) return;
    uint64_t ledger[6] = {};
    gl_renderer_host_ledger(ledger);
    const uint64_t now_ticks = SDL_GetPerformanceCounter();
    const double freq = double(std::max<uint64_t>(SDL_GetPerformanceFrequency(), 1));
    DynresSampleInputs in;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    in.display_off = info.depth24 || info.disabled || gpu_mdec_recently_active_within(2);
    in.fast_forward = frame_fast_forward_active();
    in.game_started = fntrace_is_game_started();
    in.resim = psx_netplay_is_resimulating();
    if (SDL_Window* w = frame_window_get()) SDL_GetWindowSizeInPixels(w, &in.window_w, &in.window_h);
    if (s_state.time == 0) {
        remember_sample(now_ticks, ledger, pacing_wait_ticks, in, gl_renderer_render_thread_active());
        rt_baseline();
        gl_renderer_render_thread_measure(s_state.rt_running);
        return;
    }
    const double now = double(now_ticks) / freq;
    const double e = double(now_ticks - s_state.time) / freq;
    const double a = period_ms / 1000.0;
    auto delta = [&](int i) { return double(ledger[i] - s_state.ledger[i]) / freq; };
    const double d = delta(1);
    const double c = d <= 0.0 && e > a * host.res.p.late_factor ? 0.0 : delta(3);
    const uint64_t k = ledger[4] - s_state.ledger[4];
    const double h = k >= 2 ? delta(2) * double(k - 1) / double(k) : 0.0;
    if (host.step_noted) {
        host.step_noted = 0;
        host.last_interval_ms = e * 1000.0;
        if (host.trace)
            std::fprintf(static_cast<FILE*>(host.trace), "%.3f,%d,,,,step %d->%d %.2f ms interval %.2f ms\n",
                         now - host.start_s, host.last_to, host.last_from, host.last_to, host.last_ms, e * 1000.0);
    }
    const int resized = (in.window_w != s_state.window_w || in.window_h != s_state.window_h) ? 1 : 0;
    DynresHoldChoice choice = dynres_hold_choice(in, in.game_started && !s_state.started, resized,
                                                 host.hold_request_s);
    host.hold_request_s = 0.0;
    const int rt_now = gl_renderer_render_thread_active();
    if (rt_now != s_state.rt_running) {
        gl_renderer_render_thread_measure(rt_now);
        s_state.win_frames = s_state.win_cpu_ns = s_state.win_gpu_ns = s_state.win_gpu_frames = 0;
        GlDynresStats st{};
        gl_renderer_dynres_stats(&st);
        if (rt_now) {
            dynrt_init(&host.rt, &host.rt.p, host.rt.floor, host.rt.ceiling, st.current_scale);
            if (host.forced) dynrt_force(&host.rt, host.forced);
        } else {
            dynres_init(&host.res, &host.res.p, host.res.floor, host.res.ceiling, st.current_scale);
            if (host.forced) dynres_force(&host.res, host.forced);
        }
        host.rt_mode = rt_now;
        if (choice.reason[0] == '\0') choice.reason = rt_now ? "render thread started" : "render thread stopped";
        choice.hold = std::max(choice.hold, 1.0);
    }
    const double pacing = double(pacing_wait_ticks - s_state.pacing) / freq;
    const double applying = double(host.step_ticks_unsampled) / freq;
    host.step_ticks_unsampled = 0;
    remember_sample(now_ticks, ledger, pacing_wait_ticks, in, rt_now);
    if (!rt_now) rt_baseline();
    if (choice.reason[0] != '\0') {
        s_state.shown_reason = choice.reason;
        s_state.shown_until = now + std::max(choice.hold, 1.0);
    } else if (now >= s_state.shown_until) {
        s_state.shown_reason = "";
    }
    host.hold_reason = s_state.shown_reason;

    int level = 0;
    if (!rt_now) {
        const double busy = e - pacing - delta(0) - c - d - h - applying;
        if (choice.hold > 0.0) dynres_hold(&host.res, now, choice.hold);
        const uint64_t windows = host.res.windows;
        const DynresSample sample{a, e, busy, choice.unsteady};
        level = dynres_sample(&host.res, &sample, now);
        if (host.trace && host.res.windows != windows) {
            FILE* f = static_cast<FILE*>(host.trace);
            std::fprintf(f, "%.3f,%d,%.3f,%d,%.2f,%s\n", now - host.start_s, level, host.res.load, host.res.late,
                         host.res.vblank_hz, host.res.reason_time == now ? host.res.last_reason : "");
            std::fflush(f);
        }
    } else {
        if (choice.reason[0] != '\0' && (std::string_view(choice.reason) == "savestate load" ||
                                         std::string_view(choice.reason) == "game entry" || resized))
            dynrt_arm_descent(&host.rt);
        if (choice.entry) choice.hold = std::min(choice.hold, 0.5);
        if (choice.hold > 0.0) dynrt_hold(&host.rt, now, choice.hold);
        const int before = host.rt.level;
        level = dynres_rt_step(host, a, e, choice.unsteady, now);
        int reason = 0;
        double seconds = 0.0;
        if (dynres_fg_hold_choice(host.rt, before, level, &reason, &seconds)) gl_renderer_frame_gen_hold(reason, seconds);
    }
    dynres_apply_level(level);
}

}  // extern "C"
