// Host spans and frame stamps: lock-free rings of timed host work and per-frame process counters.
#pragma once

#include <cstdint>

extern "C" {

enum {
    HOST_SPAN_CAPACITY = 65536,
    HOST_FRAME_STAMP_CAPACITY = 131072,
    HOST_SAMPLER_CAPACITY = 1048576,
};

// Span kinds; host_span_kind_name gives their names.
enum {
    HOST_SPAN_NONE = 0,
    HOST_SPAN_AUTOCAPTURE_TICK = 1,
    HOST_SPAN_PROVIDER_POLL = 2,
    HOST_SPAN_FRAME_PRESENT = 15,
    HOST_SPAN_DISC_READ = 16,
};

struct HostSpan {
    uint64_t start;      // microseconds since the clock base
    uint32_t duration;   // microseconds, saturated
    uint32_t frame;      // frame number of the last frame stamp
    uint32_t detail;
    uint16_t kind;
    uint16_t frame_thread;  // 1 when recorded on the thread of the last frame stamp
};

struct HostSample {
    uint64_t time;
    uint64_t pc;
};

// Microseconds of the monotonic clock since the base taken by the first call of any function here.
uint64_t host_clock_us(void);
uint64_t host_span_begin(void);
// Records a span from start to now; spans under 50 microseconds are not recorded.
void host_span_end(uint32_t kind, uint64_t start, uint32_t detail);
void host_span_record(uint32_t kind, uint64_t start, uint64_t duration, uint32_t detail);
uint64_t host_span_total(void);
// 1 with the record while n is among the last 65,536 and its slot is not being written, else 0.
int host_span_get(uint64_t n, HostSpan* out);
const char* host_span_kind_name(uint32_t kind);

// Stamps one frame with the process's page-fault and disk-read counters.
void host_frame_stamp(uint32_t frame, uint32_t value_a, uint32_t value_b);
uint64_t host_frame_stamp_total(void);
int host_frame_stamp_get(uint64_t n, uint32_t* frame, uint64_t* time, uint32_t* value_a, uint32_t* value_b,
                         uint32_t* faults, uint32_t* disk_in);

// The host sampler: an interface only until the host sampler is built.
void host_sampler_start(void);
int host_sampler_supported(void);
uint64_t host_sampler_seq(void);
uint64_t host_sampler_image_base(void);
int host_sampler_get(uint64_t n, HostSample* out);

// Parses "a,b; c,d" guest address ranges (masked to physical addresses, a < b) into pairs:
// the count, -1 on a syntax error, -2 when there are more than capacity ranges.
int psx_debug_parse_trace_ranges(const char* text, uint32_t* ranges, int capacity);
// Reads one unsigned 32-bit number (decimal, 0x hexadecimal or leading-0 octal) and advances the cursor.
int parse_u32(const char** cursor, uint32_t* out);

}  // extern "C"
