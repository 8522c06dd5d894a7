// The present thread: a queue of 2 to 4 slot framebuffers that the render thread draws into and a
// thread with a second, sharing context that shows them and swaps the window.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

extern "C" {

struct PresentThreadConfig {
    int32_t slots;
    int32_t (*ctx)(void* user, int32_t flag);  // 1 makes the present context current, 0 releases it
    void* (*present)(void* user, int32_t slot, void* fence);  // shows the slot; a completion fence
    void (*dispose)(void* user, void* fence);
    void* user;
};

struct PresentThreadStats {
    uint64_t submits;
    uint64_t presents;
    uint64_t waits;
    uint64_t wait_ns;
    uint64_t swap_ns;
    uint64_t swap_ns_max;
    int32_t slots;
    int32_t queued_high;
};

// Stores the request for the next render-thread start: slots 2, 3 or 4.
void gl_renderer_set_present_thread(int on, int slots);
int gl_renderer_present_thread_active(void);
int pt_start(const PresentThreadConfig* config);
// Shows every queued slot, then ends the thread.
void pt_stop(void);
int pt_running(void);
int pt_current(void);
// Queues the current slot with `fence`; returns the new current slot (-1 when not running), its
// previous completion fence through `returned` (disposed of when null) and the wait in ns.
int pt_submit(void* fence, void** returned, uint64_t* wait_ns);
void pt_drain(void);
void pt_get_stats(PresentThreadStats* out);
int32_t pt_cb_ctx(void* user, int32_t flag);
void* pt_cb_present(void* user, int32_t slot, void* fence);
void pt_cb_dispose(void* user, void* fence);
int gl_renderer_present_thread_json(char* buffer, int size);

}  // extern "C"

// 1 while the present thread owns the window's swaps.
int pt_active(void);
// The framebuffer standing for the window while active (made for the window's size), else 0.
GLuint pt_target_fbo(void);
// Starts the present thread when requested (render-thread start, main context current); 1 active.
int pt_begin(void);
// Ends it and makes the main context current again on the caller.
void pt_end(void);
// The render thread's swap while active: fence, submit, wait on the returned fence. 1 when the
// present thread took the swap, 0 when the caller swaps itself.
int pt_swap(void);
