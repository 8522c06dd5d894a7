// Video telemetry: the composition record and the ring of intervals between completed presents.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { VIDEO_TELEMETRY_RING = 4096 };

struct PsxVideoCadence {
    uint32_t valid;
    uint32_t swaps;
    uint32_t mean_us;
    uint32_t p50_us;
    uint32_t p95_us;
    uint32_t p99_us;
    uint32_t max_us;
    uint32_t hitches;
    double span_ms;
    double fps;
};

struct PsxVideoSnapshot {
    uint64_t presents;
    uint64_t empty_presents;
    uint32_t valid;
    uint32_t kind;
    uint32_t scale;
    uint32_t last_present_ok;
    uint32_t composed_w;
    uint32_t composed_h;
    uint32_t output_w;
    uint32_t output_h;
    uint32_t extra_a;
    uint32_t extra_b;
};

void psx_video_telemetry_compose(uint32_t kind, uint32_t scale, uint32_t w, uint32_t h, uint32_t out_w,
                                 uint32_t out_h, uint32_t a, uint32_t b);
void psx_video_telemetry_present(int result);
void psx_video_telemetry_present_at(int result, uint64_t time_us);
void psx_video_telemetry_cadence(uint32_t window_ms, int reset, PsxVideoCadence* out);
int psx_video_telemetry_cadence_json(uint32_t window_ms, int reset, char* buffer, size_t size);
void psx_video_telemetry_snapshot(PsxVideoSnapshot* out);

}  // extern "C"
