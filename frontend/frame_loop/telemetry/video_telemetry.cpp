// Video telemetry: one writer at a time, no lock; the ring and the compose record are guarded
// by sequence counters and readers retry up to three times.
#include "frontend/frame_loop/telemetry/video_telemetry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

std::atomic<uint32_t> s_compose_seq{0};
std::atomic<uint32_t> s_compose[8];
std::atomic<uint64_t> s_presents{0};
std::atomic<uint64_t> s_empty{0};
std::atomic<uint32_t> s_last_ok{0};
std::atomic<uint32_t> s_ring[VIDEO_TELEMETRY_RING];
std::atomic<uint64_t> s_count{0};
std::atomic<uint64_t> s_ring_seq{0};
uint64_t s_previous_us = 0;
bool s_have_previous = false;
std::atomic<int> s_reset_requested{0};

uint64_t steady_us() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

extern "C" void psx_video_telemetry_compose(uint32_t kind, uint32_t scale, uint32_t w, uint32_t h, uint32_t out_w,
                                            uint32_t out_h, uint32_t a, uint32_t b) {
    s_compose_seq.fetch_add(1);
    const uint32_t values[8] = {kind, scale, w, h, out_w, out_h, a, b};
    for (int i = 0; i < 8; ++i) s_compose[i].store(values[i], std::memory_order_relaxed);
    s_compose_seq.fetch_add(1);
}

extern "C" void psx_video_telemetry_present_at(int result, uint64_t now) {
    s_last_ok.store(result >= 0 ? 1 : 0);
    if (result == 0) {
        s_empty.fetch_add(1);
        return;
    }
    s_presents.fetch_add(1);
    s_ring_seq.fetch_add(1);
    if (s_reset_requested.exchange(0)) {
        s_count.store(0);
    } else if (s_have_previous && s_previous_us < now) {
        const uint64_t interval = now - s_previous_us;
        const uint64_t n = s_count.load();
        s_ring[n % VIDEO_TELEMETRY_RING].store(interval > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(interval),
                                               std::memory_order_relaxed);
        s_count.store(n + 1);
    }
    s_previous_us = now;
    s_have_previous = true;
    s_ring_seq.fetch_add(1);
}

extern "C" void psx_video_telemetry_present(int result) { psx_video_telemetry_present_at(result, steady_us()); }

extern "C" void psx_video_telemetry_cadence(uint32_t window_ms, int reset, PsxVideoCadence* out) {
    if (!out) return;
    *out = PsxVideoCadence{};
    uint32_t copy[VIDEO_TELEMETRY_RING];  // per call: readers on several threads may ask at once
    uint32_t n = 0;
    bool valid = false;
    for (int attempt = 0; attempt < 3 && !valid; ++attempt) {
        const uint64_t seq = s_ring_seq.load();
        if (seq & 1) continue;
        n = 0;
        if (!s_reset_requested.load()) {
            const uint64_t count = s_count.load();
            const uint64_t limit = std::min<uint64_t>(count, VIDEO_TELEMETRY_RING);
            uint64_t sum = 0;
            for (uint64_t k = 0; k < limit; ++k) {
                const uint32_t v = s_ring[(count - 1 - k) % VIDEO_TELEMETRY_RING].load(std::memory_order_relaxed);
                if (window_ms > 0 && sum + v > uint64_t(window_ms) * 1000) break;
                sum += v;
                copy[n++] = v;
            }
        }
        valid = s_ring_seq.load() == seq;
    }
    if (reset) s_reset_requested.store(1);
    if (!valid) return;
    out->valid = 1;
    if (n == 0) return;
    std::sort(copy, copy + n);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += copy[i];
    out->swaps = n;
    out->mean_us = uint32_t(sum / n);
    out->p50_us = copy[n / 2];
    out->p95_us = copy[(n - 1) * 95 / 100];
    out->p99_us = copy[(n - 1) * 99 / 100];
    out->max_us = copy[n - 1];
    for (uint32_t i = 0; i < n; ++i) out->hitches += copy[i] > 1.5 * out->p50_us ? 1 : 0;
    out->span_ms = double(sum) / 1000.0;
    out->fps = sum ? double(n) * 1000000.0 / double(sum) : 0.0;
}

extern "C" int psx_video_telemetry_cadence_json(uint32_t window_ms, int reset, char* buffer, size_t size) {
    PsxVideoCadence c;
    psx_video_telemetry_cadence(window_ms, reset, &c);
    return std::snprintf(buffer, size,
                         "\"valid\":%s,\"measurement\":\"host_api_completion\",\"swaps\":%u,\"span_ms\":%.1f,"
                         "\"fps\":%.2f,\"mean_us\":%u,\"p50_us\":%u,\"p95_us\":%u,\"p99_us\":%u,\"max_us\":%u,"
                         "\"hitches\":%u",
                         c.valid ? "true" : "false", c.swaps, c.span_ms, c.fps, c.mean_us, c.p50_us, c.p95_us,
                         c.p99_us, c.max_us, c.hitches);
}

extern "C" void psx_video_telemetry_snapshot(PsxVideoSnapshot* out) {
    if (!out) return;
    *out = PsxVideoSnapshot{};
    out->presents = s_presents.load();
    out->empty_presents = s_empty.load();
    out->last_present_ok = s_last_ok.load();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t seq = s_compose_seq.load();
        if (seq & 1) continue;
        uint32_t v[8];
        for (int i = 0; i < 8; ++i) v[i] = s_compose[i].load(std::memory_order_relaxed);
        if (s_compose_seq.load() != seq) continue;
        out->valid = 1;
        out->kind = v[0];
        out->scale = v[1];
        out->composed_w = v[2];
        out->composed_h = v[3];
        out->output_w = v[4];
        out->output_h = v[5];
        out->extra_a = v[6];
        out->extra_b = v[7];
        return;
    }
}
