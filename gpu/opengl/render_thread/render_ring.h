// Render-thread command ring: one producer, one render thread, records of any op in a byte ring.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct RenderCommandHeader {
    uint32_t size;      // whole record: (length + 31) AND NOT 15
    uint16_t op;        // 0 executes nothing
    uint16_t sub;       // op 0: 0x8000 frame-end marker, 0 wrap filler; else a tag of the op
    uint32_t length;    // payload length as requested
    uint32_t sequence;  // records written since start; 0 in a filler
};
static_assert(sizeof(RenderCommandHeader) == 16);

struct RenderThreadConfig {
    uint64_t ring_bytes;  // power of two, at least 1 MiB
    int32_t max_frames;   // frames in flight; below 2 gives 1
    void (*exec)(void* user, const RenderCommandHeader* header, const void* payload);
    void (*ctx)(void* user, int32_t current);  // 1 makes the context current here, 0 releases it
    void* user;
    uint64_t (*tick)(void* user, uint64_t now_ns);  // optional; next wanted time or 0
};

struct RenderAcquireEvent {
    uint64_t frame;    // frames produced when the acquire completed
    uint64_t wait_ns;  // time the acquire took
    const char* reason;
};

struct RenderThreadStats {
    uint64_t records;
    uint64_t bytes;
    uint64_t frames_produced;
    uint64_t frames_consumed;
    uint64_t acquires;
    uint64_t releases;
    uint64_t oversize;
    uint64_t backpressure_waits;
    uint64_t ring_full_waits;
    uint64_t backpressure_ns;
    uint64_t ring_full_ns;
    uint64_t acquire_ns;
    uint64_t render_busy_ns;
    uint64_t render_idle_ns;
    uint64_t ring_high_water;
    int32_t max_frames;
    int32_t running;
    int32_t held;
};

// 1 started (the caller has given up the context), 0 refused (the caller keeps it).
int rt_start(const RenderThreadConfig* config);
// Drains (unless held), stops the thread and frees the ring; the caller owns the context after.
void rt_stop(void);
int rt_running(void);
int rt_on_render_thread(void);
int rt_held(void);
// The payload area of a new record (16-byte aligned), or null when refused; commit closes it.
void* rt_cmd_begin(uint16_t op, uint16_t sub, uint32_t length);
void rt_cmd_commit(void);
// Ends one guest frame; waits while more than max_frames ended frames are unexecuted.
void rt_frame_end(void);
int rt_frames_ahead(void);
// Returns when every record written so far has executed.
void rt_drain(void);
// Takes the context for the calling thread (never the render thread) until rt_release.
void rt_acquire(const char* reason);
void rt_release(void);
// On the render thread: asks for a tick at `ns` (the earliest request wins).
void rt_tick_at(uint64_t ns);
uint64_t rt_now_ns(void);
uint64_t rt_render_idle_ns(void);
uint64_t rt_backpressure_events(void);
RenderThreadStats* rt_get_stats(RenderThreadStats* out);
// The newest acquires first, at most `max` and 64; returns the number copied.
int rt_acquire_events(RenderAcquireEvent* out, int max);
void render_main(void);

}  // extern "C"
