// Present ring, load-transition ring and stack-profile ring: what the frame loop did, for the
// debug server.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { PRESENT_RING_CAPACITY = 4096, LOAD_TRANSITION_CAPACITY = 512, STACK_PROFILE_CAPACITY = 512 };
enum { PRESENT_KIND_BLANK = 0, PRESENT_KIND_NATIVE43 = 1, PRESENT_KIND_WIDE = 2, PRESENT_KIND_CANONICAL = 3 };

struct PresentRecord {
    uint32_t frame;
    uint16_t width;
    uint16_t rows;
    uint16_t present_width;
    uint16_t nw_extra;
    uint8_t kind;
    uint8_t fallback;
    uint8_t ws_game_mode;
    uint8_t ws_native43;
    int32_t frame_delta;
    uint16_t counter1;
    uint16_t counter2;
    uint8_t projection;
};

// Appends a record for the current frame with the widescreen state of gpu_ws_get_debug: the
// native-wide extra width, gameplay and native 4:3 flags, then the 3D evidence of the 4:3 decision
// (frames since the last repeated 3D frame, the previous frame's projection and off-screen polygon
// counts, and whether the GTE projected in the previous frame). The caller may set the fallback
// flag afterwards.
PresentRecord* present_ring_commit(uint8_t kind, uint16_t width, uint16_t rows, uint16_t present_width);
uint64_t present_ring_total(void);
// 1 with a copy of record n while it is among the last 4,096, else 0.
int present_ring_get(uint64_t n, PresentRecord* out);
const char* present_kind_name(uint8_t kind);

struct LoadTransitionRecord {
    uint32_t frame;
    uint32_t time_ms;
    uint16_t reads;
    uint8_t data_stream;
    uint8_t loading;
    uint8_t accelerated;
};
// Appends a record when the three flags differ from the previous call's.
void load_transition_note(uint32_t frame, uint32_t time_ms, uint32_t reads, int data_stream, int loading,
                          int accelerated);
uint64_t load_transition_total(void);
int load_transition_get(uint64_t n, LoadTransitionRecord* out);

// Appends a stack sample (stack use in KiB is 0 until the stack profiler is built).
void stack_profile_sample(uint32_t frame);
// Writes the last samples (at most 512) as one JSON object and returns its length; fewer samples
// when the buffer runs short, -1 (and an empty buffer) when not even the object without samples fits.
int stack_profile_json(char* buffer, size_t size);

}  // extern "C"
