// Per-vblank frame loop: all host work once per guest vertical blank, run inline by the GPU's
// vblank tick on the emulation thread.
//
// Start-up order (frontend/game_run): frame_loop_set_services, frame_loop_init, the devices, then
// open_game_window: frame_set_screenshot_folder, the host input (load_host_keymap reads config.ini
// through host_keymap_load), the window (not headless), refresh_host_display_cadence (1, 1), the
// renderer and its present, and last gpu_set_vblank_callback (sdl_vblank_present).
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

extern "C" {

// The vblank callback: start-up registers it with gpu_set_vblank_callback.
void sdl_vblank_present(void);

struct FrameBodyResult {
    int netplay_active;
    int present_skipped;
    int input_word;  // -1 when none
};
FrameBodyResult sdl_vblank_present_body(void);

// Movie-skip settings of the title configuration.
struct FrameMovieSkip {
    int auto_skip_fmv = 0;
    uint32_t total_table = 0;  // guest address of the 16-bit movie totals, 0: press START instead
    uint32_t movie_id = 0;     // guest address of the byte holding the current movie number
    uint16_t end_total = 3;    // written to end a movie
    int no_xa = 0;             // skip movies that play without an XA stream
    int no_xa_hold = 4;        // vblanks, 4..3600
};

// Start-up configuration of the frame loop. headless: never paced, never presents, no events.
struct FrameLoopConfig {
    int headless = 0;
    int low_latency_input = 0;
    int turbo_loads = 0;          // load acceleration wanted
    int load_multiplier = 1;      // pacing divisor while loads are accelerated
    int gate_hold = 6;            // vblanks acceleration stays engaged after the last read
    int turbo_audio_sink = 0;     // discard sound while loads are accelerated
    int fast_forward_toggle = 0;  // the fast-forward key toggles the lock instead of holding
    int render_thread = 0;        // the render thread was requested (it needs the OpenGL renderer)
    int frame_generation = 0;     // frame generation was requested (it needs the render thread)
    FrameMovieSkip movie_skip = {};
};
// Registers the frame counter with every area and takes the configuration.
void frame_loop_init(const FrameLoopConfig* config);
int frame_loop_headless(void);
const FrameLoopConfig* frame_loop_config(void);

// The frame counter (incremented at the start of every body) and the published values.
uint64_t frame_loop_frame_count(void);
int frame_loop_turbo_sink_active(void);
uint64_t frame_loop_turbo_frames(void);
// The frame loop's pacer deadline (0: resynchronise at the next wait).
uint64_t* frame_loop_pacer(void);

// Blank-presented and after-load flags (a savestate load sets after-load).
void frame_loop_note_savestate_loaded(void);

// Back to the start state; tests reset the frame loop through it.
void frame_loop_reset(void);

}  // extern "C"
