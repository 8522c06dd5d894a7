// The last step of a present: the swap with its vsync watchdog, the swap-time average and the
// swap-gap histogram of PSX_PRESENT_TIMING.
#include "gpu/opengl/presenting/gl_window_swap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_thread.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/render_thread/render_ring.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/host_clock.h"
#include "runtime/env_switch.h"

namespace {

struct SwapState {
    uint64_t render_ns = 0;
    int slow = 0;
    int timing_read = 0, timing_on = 0;
    uint64_t last_swap = 0;
};
SwapState s_swap;
// Written by the thread that swaps, read by the emulation thread's swap-interval requests.
std::atomic<int> s_watchdog_done{0};
// The last swap's duration in performance-counter ticks (dynamic-resolution accounting).
std::atomic<uint64_t> s_last_swap_ticks{0};
std::atomic<double> s_swap_avg{0.0};
// Window swaps of the run, from whichever thread swaps; read by the frame-generation status.
std::atomic<uint64_t> s_swaps{0};
std::atomic<uint64_t> s_hist[kSwapHistogramBuckets];
// Set once by the front end, read by whichever thread swaps (emulation, render or present thread).
std::atomic<void (*)(int)> s_report_swap{nullptr};
std::atomic<void (*)(void)> s_report_vsync_off{nullptr};

uint64_t now_ns() { return psx_host_performance_counter(); }

constexpr double kCounterFrequency = 1e9;  // the host performance counter's ticks per second

}  // namespace

void gl_window_swap_set_reports(void (*swap_done)(int result), void (*vsync_disabled)(void)) {
    s_report_swap.store(swap_done);
    s_report_vsync_off.store(vsync_disabled);
}

uint64_t host_now_ns_rthf(void) {
    return static_cast<uint64_t>(double(psx_host_performance_counter()) * 1e9 / kCounterFrequency);
}

int swap_watchdog_note(uint64_t ms, int vsync) {
    if (s_watchdog_done.load() || !vsync || ms <= 250) return 0;
    return ++s_swap.slow >= 3 ? 1 : 0;
}

void swap_watchdog_disabled(void) {
    s_watchdog_done.store(1);
    // Both stored intervals, so that neither a context rebuild nor the present thread turns vsync back on.
    g_gl_ctx.swap_interval = 0;
    gl_settings_clear_swap_interval();
    std::fprintf(stderr, "psxzorv: OpenGL swap blocked repeatedly; disabled driver vsync\n");
    if (const auto report = s_report_vsync_off.load()) report();
}

int swap_watchdog_vsync_off(void) { return s_watchdog_done.load(); }

int swap_watchdog_step(uint64_t ms, int vsync, int (*set_interval)(int)) {
    if (!swap_watchdog_note(ms, vsync)) return 0;
    // A refused switch leaves the watchdog armed: the next slow swap tries again.
    if (set_interval(0) != 0) return 0;
    swap_watchdog_disabled();
    return 1;
}

void swap_timing_configure(const char* value) {
    s_swap.timing_read = 1;
    s_swap.timing_on = value != nullptr && value[0] == '1';
    s_swap.last_swap = 0;
}

void swap_histogram_note(uint64_t gap_ms) {
    s_hist[gap_ms > kSwapHistogramBuckets - 1 ? kSwapHistogramBuckets - 1 : gap_ms].fetch_add(
        1, std::memory_order_relaxed);
}

uint64_t swap_histogram_bucket(int index) {
    return index >= 0 && index < kSwapHistogramBuckets ? s_hist[index].load(std::memory_order_relaxed) : 0;
}

double gl_swap_time_average(void) { return s_swap_avg.load(std::memory_order_relaxed); }
uint64_t gl_swap_render_ns(void) { return s_swap.render_ns; }
uint64_t gl_swap_count(void) { return s_swaps.load(std::memory_order_relaxed); }

void swap_average_note(double seconds) {
    const double avg = s_swap_avg.load(std::memory_order_relaxed);
    s_swap_avg.store(avg <= 0.0 ? seconds : 0.9 * avg + 0.1 * seconds, std::memory_order_relaxed);
}

extern "C" int gl_renderer_swap_timing_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    int at = std::snprintf(buffer, size_t(size), "\"measured\":%d,\"gap_ms\":[", s_swap.timing_on);
    for (int i = 0; i < kSwapHistogramBuckets && at >= 0 && at < size; ++i)
        at += std::snprintf(buffer + at, size_t(size - at), i == 0 ? "%llu" : ",%llu",
                            static_cast<unsigned long long>(swap_histogram_bucket(i)));
    if (at >= 0 && at < size) at += std::snprintf(buffer + at, size_t(size - at), "]");
    // A cut fragment is not JSON: a fragment that does not fit leaves the buffer empty.
    if (at < 0 || at >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return at;
}

void swap_state_reset(void) {
    s_swap = SwapState{};
    s_watchdog_done.store(0);
    s_last_swap_ticks.store(0);
    s_swap_avg.store(0.0);
    s_swaps.store(0);
    for (auto& b : s_hist) b.store(0);
}

void gl_window_swap(void) {
    const uint64_t before = now_ns();
    if (g_gl_ctx.window != nullptr) SDL_GL_SwapWindow(g_gl_ctx.window);
    const uint64_t after = now_ns();
    // Reported outside the timed swap; SDL reports no swap failure.
    if (g_gl_ctx.window != nullptr)
        if (const auto report = s_report_swap.load()) report(1);
    if (after > before)
        swap_watchdog_step((after - before) / 1000000ull, g_gl_ctx.swap_interval != 0, SDL_GL_SetSwapInterval);
    if (!s_swap.timing_read) swap_timing_configure(env_switch_text("PSX_PRESENT_TIMING"));
    if (s_swap.timing_on) {
        if (s_swap.last_swap != 0 && after >= s_swap.last_swap) swap_histogram_note((after - s_swap.last_swap) / 1000000ull);
        s_swap.last_swap = after;
    }
}

void gl_swap_now(void) {
    s_swaps.fetch_add(1, std::memory_order_relaxed);
    const bool render_thread = rt_on_render_thread() != 0;
    const uint64_t start = render_thread ? host_now_ns_rthf() : 0;
    const bool ledger = gl_dynres_ledger_on() != 0;
    const uint64_t ticks_before = ledger ? SDL_GetPerformanceCounter() : 0;
    if (!pt_swap()) gl_window_swap();
    if (ledger) {
        const uint64_t ticks = SDL_GetPerformanceCounter() - ticks_before;
        s_last_swap_ticks.store(ticks, std::memory_order_relaxed);
        gl_dynres_ledger_add(3, ticks);
        gl_dynres_ledger_add(5, 1);
    }
    if (render_thread) {
        const uint64_t ns = host_now_ns_rthf() - start;
        s_swap.render_ns += ns;
        swap_average_note(double(ns) / 1e9);
    }
}

namespace {
uint64_t ns_to_ticks(uint64_t ns) { return uint64_t(double(ns) * double(SDL_GetPerformanceFrequency()) / 1e9); }
}  // namespace

uint64_t gl_swap_ledger_wait(uint64_t ns) {
    gl_dynres_ledger_add(0, ns_to_ticks(ns));
    return ns;
}

void gl_swap_ledger_pair_present(uint64_t ns) {
    if (!gl_dynres_ledger_on()) return;
    const uint64_t ticks = ns_to_ticks(ns);
    const uint64_t swap = s_last_swap_ticks.load(std::memory_order_relaxed);
    gl_dynres_ledger_add(2, ticks > swap ? ticks - swap : 0);
    gl_dynres_ledger_add(4, 1);
}
