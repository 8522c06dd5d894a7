// Replays in a game run: the frame loop's replay record, the options from the command line and the
// environment, the per-vblank replay step and the frame-time log.
#pragma once

#include <cstdint>
#include <string>

#include "devices/input/input_host_hooks.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/startup_state.h"
#include "runtime/cpu_state.h"

// The frame loop's replay options of one game run.
struct ReplayFrameHost {
    uint32_t options_read = 0;
    uint32_t exit_at_end = 0;
    uint32_t fast_playback = 0;
    int32_t saved_fast_forward = -1;
    const char* play_file = nullptr;
    const char* record_file = nullptr;
    int64_t record_at = -1;
    int64_t record_frames = 0;
    int64_t frames_recorded = 0;
    bool record_from_boot = false;
    std::string boot_recording_path;
    uint64_t vertical_blanks = 0;
    int32_t last_state = 0;

    void reset();
    ~ReplayFrameHost();
};

// Clears the replays of an earlier run and hands the run's files, CPU and options to the session.
void replay_run_start(const StartupState& state, const std::string& bios_path, const CPUState* cpu);
void replay_fill_services(FrameLoopServices* s);
void replay_fill_host_hooks(InputHostHooks* h);
// The replay part of the input step: start sessions, feed the boundary, exit at the end.
void replay_frame_step(int input_word);
// Writes the frame-time log (PSX_REPLAY_FRAME_TIMES) at process exit.
void replay_frame_times_write(void);
