// Latency ring: plain stores into 4,096 records indexed by frame number; readers drop records
// that were reopened for a later frame.
#include "frontend/frame_loop/telemetry/latency_ring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "runtime/clock/host_clock.h"

namespace {

struct LatencyRecord {
    uint64_t input;
    uint64_t paced;
    uint64_t swap_begin;
    uint64_t swap_end;
    uint64_t frame;
};

LatencyRecord s_ring[LATENCY_RING_CAPACITY];
uint64_t s_head = 0;
char s_backend[16] = "?";
int32_t s_present_mode = 1;
double s_scratch[LATENCY_RING_CAPACITY];

LatencyRecord* record_of(uint64_t frame) {
    LatencyRecord& r = s_ring[frame % LATENCY_RING_CAPACITY];
    return r.frame == frame ? &r : nullptr;
}

// Appends to the buffer like snprintf at an offset, never past its end.
void append(char* buffer, size_t size, int& length, const char* format, auto... values) {
    const size_t at = length < 0 ? 0 : size_t(length);
    const int n = std::snprintf(at < size ? buffer + at : nullptr, at < size ? size - at : 0, format, values...);
    if (n > 0) length += n;
}

}  // namespace

extern "C" void latency_ring_frame_begin(void) {
    LatencyRecord& r = s_ring[s_head % LATENCY_RING_CAPACITY];
    r.paced = r.swap_begin = r.swap_end = 0;
    r.frame = s_head;
    r.input = psx_host_performance_counter();
    ++s_head;
}

extern "C" void latency_ring_mark(uint32_t kind) {
    if (s_head == 0 || kind < 1 || kind > 3) return;
    LatencyRecord& r = s_ring[(s_head - 1) % LATENCY_RING_CAPACITY];
    const uint64_t now = psx_host_performance_counter();
    if (kind == LATENCY_MARK_PACED) r.paced = now;
    if (kind == LATENCY_MARK_SWAP_BEGIN) r.swap_begin = now;
    if (kind == LATENCY_MARK_SWAP_END) r.swap_end = now;
}

extern "C" void latency_ring_restamp_input(void) {
    if (s_head == 0) return;
    s_ring[(s_head - 1) % LATENCY_RING_CAPACITY].input = psx_host_performance_counter();
}

extern "C" void latency_ring_set_backend(const char* name) {
    if (!name) return;
    std::snprintf(s_backend, sizeof s_backend, "%.15s", name);
}

extern "C" void latency_ring_set_present_mode(int32_t mode) { s_present_mode = mode; }


extern "C" void latency_ring_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_head = 0;
    std::snprintf(s_backend, sizeof s_backend, "?");
    s_present_mode = 1;
}

extern "C" int latency_ring_summary_json(char* buffer, size_t size, int frames) {
    const uint64_t wanted = frames <= 0 ? 240 : uint64_t(frames);
    const uint64_t frequency = frame_clock_frequency();
    const double tick_us = frequency ? 1000000.0 / double(frequency) : 1000000.0;
    int length = 0;
    append(buffer, size, length, "{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%llu", s_backend, s_present_mode,
           (unsigned long long)s_head);
    static const char* const names[] = {"frame_period", "input_to_swap", "swap_block", "input_to_paced"};
    for (int metric = 0; metric < 4; ++metric) {
        const uint64_t head = s_head;
        const uint64_t first = head > wanted ? head - wanted : 0;
        int n = 0;
        for (uint64_t i = first; i < head && n < LATENCY_RING_CAPACITY; ++i) {
            const LatencyRecord* r = record_of(i);
            if (!r) continue;
            uint64_t from = 0, to = 0;
            if (metric == 0) {
                const LatencyRecord* previous = i >= 1 ? record_of(i - 1) : nullptr;
                if (!previous) continue;
                from = previous->input;
                to = r->input;
            } else if (metric == 1) {
                from = r->input;
                to = r->swap_begin;
            } else if (metric == 2) {
                from = r->swap_begin;
                to = r->swap_end;
            } else {
                from = r->input;
                to = r->paced;
            }
            if (from == 0 || to == 0 || to < from) continue;
            s_scratch[n++] = double(to - from) * tick_us;
        }
        std::sort(s_scratch, s_scratch + n);
        double mean = 0, lo = 0, hi = 0, p50 = 0, p95 = 0;
        if (n > 0) {
            double sum = 0;
            for (int k = 0; k < n; ++k) sum += s_scratch[k];
            mean = sum / n;
            lo = s_scratch[0];
            hi = s_scratch[n - 1];
            p50 = s_scratch[n / 2];
            p95 = s_scratch[n == 1 ? 0 : int(0.95 * n)];
        }
        append(buffer, size, length,
               ",\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,\"p95_us\":%.1f,\"n\":%d}",
               names[metric], mean, lo, hi, p50, p95, n);
    }
    append(buffer, size, length, "%s", "}");
    return length;
}

extern "C" int latency_ring_dump_json(char* buffer, size_t size, int frames) {
    const uint64_t wanted = frames <= 0 ? 120 : uint64_t(frames);
    const uint64_t frequency = frame_clock_frequency();
    const double tick_us = frequency ? 1000000.0 / double(frequency) : 1000000.0;
    int length = 0;
    append(buffer, size, length, "%s", "[");
    const uint64_t head = s_head;
    if (head == 0) {
        append(buffer, size, length, "%s", "]");
        return length;
    }
    const uint64_t first = head > wanted ? head - wanted : 0;
    const uint64_t count = std::min(head, wanted);
    bool printed = false;
    uint64_t base = 0;
    for (uint64_t i = first; i < first + count; ++i) {
        const LatencyRecord* r = record_of(i);
        if (!r) continue;
        if (!printed) base = r->input;
        auto rel = [&](uint64_t stamp) { return stamp == 0 ? -1.0 : (double(stamp) - double(base)) * tick_us; };
        append(buffer, size, length, "%s{\"f\":%llu,\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,\"swap_end\":%.1f}",
               printed ? "," : "", (unsigned long long)i, rel(r->input), rel(r->paced), rel(r->swap_begin),
               rel(r->swap_end));
        printed = true;
        if (size_t(length) + 128 > size) break;
    }
    append(buffer, size, length, "%s", "]");
    return length;
}
