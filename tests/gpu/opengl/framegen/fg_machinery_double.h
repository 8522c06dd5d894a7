// A double of frame generation's machinery, linked into the GPU tests in place of the renderer's
// own present step, tick and pacer: the pacer's answer set, the present step made to take presents
// over or hold the render thread, and every call is recorded.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

struct FgMachineryDouble {
    std::atomic<int> late{0};       // fg_pace_note's answer
    std::atomic<int> take_over{0};  // fg_present_step's answer
    // The first present step waits (holding the render thread) while `hold` is set.
    std::atomic<int> hold{0}, holding{0};

    // Pace notes (emulation thread): how many, their last arguments and whether the pacer had
    // started (the double marks it started at each note).
    int pace_notes = 0;
    double now_s = 0, period_s = 0, slack_s = 0;
    std::vector<int> pacer_started;

    std::atomic<int> real_presents{0}, real_presents_on_render_thread{0};

    struct Step {
        int op, behind, guest_late;
    };
    std::mutex mutex;
    std::vector<Step> steps;  // render thread
};

FgMachineryDouble& fg_double(void);
// Everything back to its start: nothing recorded.
void fg_double_reset(void);
