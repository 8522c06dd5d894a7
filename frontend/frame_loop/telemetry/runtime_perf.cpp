// Runtime performance accounting, on the emulation thread.
#include "frontend/frame_loop/telemetry/runtime_perf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "devices/audio/audio_trace.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/host_audio_stream.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_services.h"
#include "runtime/clock/host_clock.h"
#include "runtime/env_switch.h"
#include "runtime/overlay/diag/overlay_native_ring.h"

namespace {

constexpr unsigned kDefaultIntervalMs = 5000;

struct Snapshot {
    uint64_t time;
    uint64_t frame;
    uint64_t totals[RUNTIME_PERF_COUNT];
    uint64_t spu_frames;
    uint64_t underruns;
    uint64_t overflows;
    uint64_t uploads[6];    // flushes, rectangles, pixels, conversion, transfer and whole-flush ns
    uint64_t readbacks[2];  // read-backs into the CPU copy, rectangles kept current on it
};

bool s_enabled = false;
unsigned s_interval_ms = kDefaultIntervalMs;
uint64_t s_bench_start = 0;
uint64_t s_bench_end = 0;
bool s_bench_printed = false;
uint64_t s_end_of_body = 0;
uint64_t s_totals[RUNTIME_PERF_COUNT] = {};
Snapshot s_bench_snapshot = {};
bool s_have_bench_snapshot = false;
Snapshot s_previous = {};
bool s_have_previous = false;

// A base-10 integer with nothing after it.
bool parse_integer(const char* text, long long* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) return false;
    *out = v;
    return true;
}

// "start:end", start at least 1, end above it, nothing after.
bool parse_bench_window(const char* text, uint64_t* start, uint64_t* end) {
    if (!text) return false;
    char* colon = nullptr;
    errno = 0;
    const long long a = std::strtoll(text, &colon, 10);
    if (colon == text || *colon != ':' || errno == ERANGE) return false;
    char* rest = nullptr;
    const long long b = std::strtoll(colon + 1, &rest, 10);
    if (rest == colon + 1 || *rest != '\0' || errno == ERANGE || a < 1 || b <= a) return false;
    *start = uint64_t(a);
    *end = uint64_t(b);
    return true;
}

void audio_counts(uint64_t* underruns, uint64_t* overflows, double* fill_ms, double* correction) {
    *underruns = *overflows = 0;
    *fill_ms = *correction = 0.0;
    if (audio_stream_device == 0) return;
    if (audio_legacy_mode()) {
        *fill_ms = double(psx_sdl_audio_queued_size(audio_stream_device)) / 176400.0 * 1000.0;
        *underruns = legacy_underruns;
        return;
    }
    if (!audio_ring_ready()) return;
    psx_sdl_audio_lock(audio_stream_device);
    const RabStats stats = audio_ring.stats;
    const double rate = audio_ring.config.out_rate;
    *correction = audio_ring.adjust;
    psx_sdl_audio_unlock(audio_stream_device);
    *underruns = stats.underruns;
    *overflows = stats.overruns;
    const uint64_t fill = stats.frames_pushed > stats.frames_pulled ? stats.frames_pushed - stats.frames_pulled : 0;
    *fill_ms = rate > 0 ? double(fill) * 1000.0 / rate : 0.0;
}

Snapshot take(uint64_t frame) {
    Snapshot s{};
    s.time = psx_host_performance_counter();
    s.frame = frame;
    for (int i = 0; i < RUNTIME_PERF_COUNT; ++i) s.totals[i] = s_totals[i];
    s.spu_frames = audio_trace_tap_total(AUDIO_TAP_SPU_OUT);
    double fill = 0, correction = 0;
    audio_counts(&s.underruns, &s.overflows, &fill, &correction);
    gl_renderer_runtime_diag(s.uploads);
    gl_renderer_readback_diag(s.readbacks);
    return s;
}

double ms(uint64_t ticks) { return double(ticks) * 1000.0 / double(frame_clock_frequency()); }

void bench_line(const Snapshot& a, const Snapshot& b) {
    const double guest = ms(b.totals[RUNTIME_PERF_GUEST] - a.totals[RUNTIME_PERF_GUEST]);
    // This build runs no overlay units, captures nothing and tracks no dirty-RAM execution.
    std::printf("[BENCH] window=%llu:%llu frames=%llu wall_ms=%.3f guest_work_ms=%.3f pacer_ms=%.3f canonical_ms=%.3f "
                "sim_ms=%.3f autocapture_main_ms=%.3f provider_poll_ms=%.3f dirty_insns=+%llu dirty_dispatches=+%llu "
                "overlay_native=+%llu overlay_interp=+%llu overlay_loads=+%u overlay_invalidations=+%u "
                "overlay_unregistered=+%u overlay_stale=+%llu overlay_revalidations=+%u capture_triggers=+%u "
                "capture_overlays=+%d capture_last_dispatch_delta=%llu\n",
                (unsigned long long)s_bench_start, (unsigned long long)s_bench_end,
                (unsigned long long)(b.frame - a.frame), ms(b.time - a.time), guest,
                ms(b.totals[RUNTIME_PERF_PACER] - a.totals[RUNTIME_PERF_PACER]),
                ms(b.totals[RUNTIME_PERF_CANONICAL] - a.totals[RUNTIME_PERF_CANONICAL]), guest,
                ms(b.totals[RUNTIME_PERF_AUTOCAPTURE] - a.totals[RUNTIME_PERF_AUTOCAPTURE]),
                ms(b.totals[RUNTIME_PERF_PROVIDER_POLL] - a.totals[RUNTIME_PERF_PROVIDER_POLL]), 0ull, 0ull, 0ull,
                0ull, 0u, 0u, 0u, 0ull, 0u, 0u, 0, 0ull);
    std::fflush(stdout);
}

void cadence_line(const Snapshot& a, const Snapshot& b) {
    const double seconds = double(b.time - a.time) / double(frame_clock_frequency());
    auto rate = [&](double delta) { return seconds > 0 ? delta / seconds : 0.0; };
    auto per_second = [&](int which) { return rate(ms(b.totals[which] - a.totals[which])); };
    auto upload = [&](int which) { return rate(double(b.uploads[which] - a.uploads[which])); };
    auto upload_ms = [&](int which) { return upload(which) / 1e6; };
    auto readback = [&](int which) { return rate(double(b.readbacks[which] - a.readbacks[which])); };
    uint64_t underruns = 0, overflows = 0;
    double fill = 0, correction = 0;
    audio_counts(&underruns, &overflows, &fill, &correction);
    const double guest = per_second(RUNTIME_PERF_GUEST);
    uint32_t hot_entry = 0;
    uint64_t hot_calls = 0;
    overlay_loader_take_hot_native(&hot_entry, &hot_calls);
    std::printf("psxzorv: runtime cadence: guest=%.2f Hz, spu=%.1f Hz, audio_fill=%.1f ms, underruns=+%llu, "
                "overflows=+%llu, corr=%+.5f; GL upload=%.1f calls/s %.1f rect/s %.2f Mpix/s, cpu=%.1f tex=%.1f "
                "draw=%.1f ms/s; work guest=%.1f pacer=%.1f canonical=%.1f sim=%.1f autocapture=%.1f "
                "provider_poll=%.1f ms/s, dirty=%.0f insn/s %.0f dispatch/s; overlay native=+%llu interp=+%llu "
                "hot_native_owner=0x%08X/activations>=+%llu shadow=+%llu div=+%llu first_div=0x%08X loads=+%u "
                "revalidations=+%u load_wall=%.1f ms max=%.1f last=%.1f ms; capture triggers=+%u overlays=+%d "
                "last_dispatch_delta=%llu\n",
                rate(double(b.frame - a.frame)), rate(double(b.spu_frames - a.spu_frames)), fill,
                (unsigned long long)(b.underruns - a.underruns), (unsigned long long)(b.overflows - a.overflows),
                correction, upload(0), upload(1), upload(2) / 1e6, upload_ms(3), upload_ms(4), upload_ms(5), guest,
                per_second(RUNTIME_PERF_PACER),
                per_second(RUNTIME_PERF_CANONICAL), guest, per_second(RUNTIME_PERF_AUTOCAPTURE),
                per_second(RUNTIME_PERF_PROVIDER_POLL), 0.0, 0.0, 0ull, 0ull, unsigned(hot_entry),
                (unsigned long long)hot_calls, 0ull, 0ull, 0u, 0u, 0u, 0.0,
                0.0, 0.0, 0u, 0, 0ull);
    std::printf("psxzorv: GL readback=%.1f/s cpu_mirrored_prims=%.1f/s\n", readback(0), readback(1));
    std::fflush(stdout);
}

}  // namespace

extern "C" void runtime_perf_first_vblank(void) {
    s_enabled = env_switch_on("PSX_RUNTIME_PERF_DIAG");
    if (!s_enabled) return;
    if (const char* v = env_switch_text("PSX_RUNTIME_PERF_DIAG_MS")) {
        long long value = 0;
        if (!parse_integer(v, &value)) {
            std::fprintf(stderr, "psxzorv: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='%s'\n", v);
        } else {
            s_interval_ms = unsigned(value < 250 ? 250 : (value > 600000 ? 600000 : value));
        }
    }
    if (const char* v = env_switch_text("PSX_BENCH_WINDOW")) {
        if (!parse_bench_window(v, &s_bench_start, &s_bench_end)) {
            s_bench_start = s_bench_end = 0;
            std::fprintf(stderr,
                         "psxzorv: ignoring invalid PSX_BENCH_WINDOW='%s' (expected start:end, start >= 1, end > "
                         "start)\n", v);
        }
    }
    std::printf("psxzorv: runtime perf diagnostics enabled: interval=%u ms", s_interval_ms);
    if (s_bench_end) std::printf(", bench=%llu:%llu", (unsigned long long)s_bench_start, (unsigned long long)s_bench_end);
    std::printf("\n");
    std::fflush(stdout);
}

extern "C" void runtime_perf_add(int which, uint64_t ticks) {
    if (s_enabled && which >= 0 && which < RUNTIME_PERF_COUNT) s_totals[which] += ticks;
}

extern "C" uint64_t runtime_perf_section_begin(void) { return s_enabled ? psx_host_performance_counter() : 0; }

extern "C" void runtime_perf_section_end(int which, uint64_t start) {
    if (start == 0) return;
    const uint64_t now = psx_host_performance_counter();
    if (now >= start) runtime_perf_add(which, now - start);
}

extern "C" void runtime_perf_frame_start(uint64_t frame) {
    if (!s_enabled) return;
    const uint64_t now = psx_host_performance_counter();
    if (s_end_of_body != 0 && now >= s_end_of_body) s_totals[RUNTIME_PERF_GUEST] += now - s_end_of_body;
    if (s_bench_end && frame == s_bench_start) {
        s_bench_snapshot = take(frame);
        s_have_bench_snapshot = true;
    }
    if (!s_have_previous) {
        s_previous = take(frame);
        s_have_previous = true;
    } else if ((now - s_previous.time) * 1000 / frame_clock_frequency() >= s_interval_ms) {
        const Snapshot current = take(frame);
        cadence_line(s_previous, current);
        s_previous = current;
    }
}

extern "C" void runtime_perf_frame_end(uint64_t frame) {
    if (!s_enabled) return;
    if (s_bench_end && frame == s_bench_end && s_have_bench_snapshot && !s_bench_printed) {
        s_bench_printed = true;
        bench_line(s_bench_snapshot, take(frame));
    }
    s_end_of_body = psx_host_performance_counter();
}

extern "C" void runtime_perf_reset(void) {
    s_enabled = false;
    s_interval_ms = kDefaultIntervalMs;
    s_bench_start = s_bench_end = 0;
    s_bench_printed = false;
    s_end_of_body = 0;
    for (uint64_t& t : s_totals) t = 0;
    s_have_bench_snapshot = s_have_previous = false;
}
