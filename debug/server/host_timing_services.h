// Front-end services that the host timing commands read: the frame stamps, the presented-image
// ring, the host spans, the present ring, the start-up timings, the present cadence and the frame
// trace. The front end registers them; the debug area cannot call up.
#pragma once

#include <cstddef>
#include <cstdint>

// One host span as the span ring holds it.
struct DebugHostSpan {
    uint64_t start_us;
    uint32_t duration_us;
    uint32_t frame;
    uint32_t main_thread;
    uint32_t detail;
    uint32_t kind;
};

// One present-ring record: its frame, kind and the eleven further fields in their order.
struct DebugPresentRecord {
    uint32_t frame;
    uint32_t kind;
    int64_t fields[11];
};

// One start-up stage timing.
struct DebugLaunchTiming {
    uint64_t seq;
    uint64_t scope_id;
    uint64_t parent_id;
    int64_t start_us;
    int64_t duration_us;
    uint32_t stage;
    uint32_t ok;
    uint32_t labels_truncated;
    char package[64];
    char feature[64];
};

struct DebugHostTimingServices {
    // Microseconds of the process clock.
    uint64_t (*clock_us)(void);
    // Host spans: the running total, 1 with span n while it is held, and the kind names.
    uint64_t (*span_total)(void);
    int (*span_get)(uint64_t n, DebugHostSpan* out);
    const char* (*span_kind_name)(uint32_t kind);
    // Present ring: the running total, 1 with record n while it is held, and the kind names.
    uint64_t (*present_total)(void);
    int (*present_get)(uint64_t n, DebugPresentRecord* out);
    const char* (*present_kind_name)(uint8_t kind);
    // Frame stamps: the running total, and 1 with stamp n while it is held.
    uint64_t (*frame_stamp_total)(void);
    int (*frame_stamp_get)(uint64_t n, uint32_t* frame, uint64_t* time, uint32_t* value_a, uint32_t* value_b,
                           uint32_t* faults, uint32_t* disk_in);
    // Presented images: frame span and count, sequence span, frozen flag, and a malloc'd RGB copy
    // of one image by frame or by sequence (1 when found).
    void (*image_span)(uint32_t* lowest, uint32_t* highest, uint32_t* count);
    void (*image_sequence_span)(uint32_t* lowest, uint32_t* highest);
    int (*image_frozen)(void);
    int (*image_get_rgb)(uint32_t frame, uint8_t** pixels, int* width, int* height);
    int (*image_get_sequence_rgb)(uint32_t sequence, uint8_t** pixels, int* width, int* height, uint32_t* frame);
    // Start-up stage timings: up to `capacity` of the newest, oldest first, with the count, the
    // total and the overwritten count; and the stage names.
    size_t (*launch_snapshot)(DebugLaunchTiming* out, size_t capacity, uint64_t* total, uint64_t* overwritten);
    const char* (*launch_stage_name)(uint32_t stage);
    // The present-cadence JSON members without braces; their length.
    int (*cadence_json)(uint32_t window_ms, int reset, char* buffer, size_t size);
    // The frame trace: its state, and the plain and Chrome exports of the newest `count` records
    // (0: all), giving the full length (a null buffer only measures).
    int (*trace_enabled)(void);
    uint32_t (*trace_capacity)(void);
    uint64_t (*trace_committed)(void);
    uint64_t (*trace_dropped)(void);
    uint64_t (*trace_missing)(void);
    int (*trace_json)(char* buffer, int size, int count);
    int (*trace_chrome_json)(char* buffer, int size, int count);
};

// Copies the table (null clears it); a service left null reads as an empty ring.
void debug_set_host_timing_services(const DebugHostTimingServices* services);
