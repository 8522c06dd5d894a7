// GPU timeline ring: GPU and presenter events on the guest time line, for the debug server.
#pragma once

#include <cstdint>

extern "C" {

enum { GPU_TIMELINE_CAPACITY = 32768 };

struct GpuTimelineEvent {
    uint64_t cycles;  // the stored guest cycle counter at the note
    uint32_t frame;   // low 32 bits of the host frame counter
    uint32_t a;
    uint32_t b;
    uint8_t kind;
};

// Notes an event unless the ring is frozen; callable from any presenting thread.
void gpu_timeline_note(uint32_t kind, uint32_t a, uint32_t b);
void gpu_timeline_set_frozen(int frozen);
uint64_t gpu_timeline_total(void);
// 1 with a copy of event n while it is among the last 32,768 noted, else 0 (out untouched).
int gpu_timeline_get(uint64_t n, GpuTimelineEvent* out);
const char* gpu_timeline_kind_name(uint32_t kind);

}  // extern "C"
