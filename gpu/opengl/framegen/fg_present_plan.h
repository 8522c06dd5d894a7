// The frame-generation decisions of the render thread: at each present record, whether it is a
// duplicate, a real frame shown plainly or a real frame with generated frames planned before it;
// in the idle tick, whether to wait, build the next generated frame or show the held real frame.
// The GL work each decision asks for is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"

struct FgPresentIn {
    int32_t x, y;      // display origin of the present record
    int behind;        // the ordinary rule would drop this present
    uint64_t now;      // ns of the render-thread clock
    int guest_late;    // the guest-late flag, taken
    double wait_s;     // emulation-thread waiting since the previous present record
    uint64_t bp_events;
    double refresh_hz, guest_hz;
    int forced, method;
    uint64_t hold_until;       // ns; no planning before
    double real_cost_s;        // average CPU time per guest frame
    double swap_s;             // swap average
    double last_sample_cpu_s;  // CPU time of the latest generated-frame timing sample; 0 = none yet
    // The captures the capture module paired for this present (pair = 0: the newest shows another
    // buffer): their slot indices and the slots.
    int pair, older, newer;
    const FgCaptureSlot* older_slot;
    const FgCaptureSlot* newer_slot;
};

struct FgPresentHooks {
    void (*show_real)(void);                // shows the held real frame (it calls fg_real_shown)
    void (*collect_samples)(double budget);  // feeds finished generated-frame timings to fg_cost()
    void (*surfaces_ready)(int wide);       // generation surfaces for the newer capture
};

enum : int { kFgPresentPlain = 0, kFgPresentSkip = 1, kFgPresentPlanned = 2 };

// One present record. Plain: present it as usual (or drop it when behind); Skip: show nothing, the
// held frame stays; Planned: compose the real frame into the real-frame surface and hold it, then
// run the tick at once.
int fg_present_plan(const FgPresentIn* in, const FgPresentHooks* hooks);

// The camera fit of the planned real frame and its placement states (three per primitive of the
// larger capture, fg_plan_place_count of them); valid while the frame is pending.
const FgCamFit* fg_plan_fit(void);
const FgPlaceState* fg_plan_place(void);
size_t fg_plan_place_count(void);

enum : int { kFgTickIdle = 0, kFgTickWait = 1, kFgTickBuild = 2, kFgTickShowReal = 3 };

struct FgTickOut {
    int action;
    uint64_t due;  // kFgTickWait: when to run again
    double phase;  // kFgTickBuild: the fraction of the real interval the frame stands for
};

// The idle tick's decision. `frames_ahead`: complete frames queued behind; `bp_events`: the
// emulation thread's back-pressure event count.
FgTickOut fg_tick_plan(uint64_t now, int frames_ahead, uint64_t bp_events, int forced);
// After a kFgTickBuild: `shown` when the frame was drawn and swapped. The next due time.
uint64_t fg_tick_done(uint64_t now, int shown);
// The held real frame was shown (kFgTickShowReal, or a new real frame arrived first).
void fg_real_shown(uint64_t now);

// The placement states of the last planned frame's fit, three per primitive of its reference
// capture; null before the first.
const FgPlaceState* fg_present_place(uint32_t* count);
