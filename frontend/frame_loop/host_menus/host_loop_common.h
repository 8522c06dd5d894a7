// What the four host loops (runtime menu, save-state menu, rewind, host pause) share: entering and
// leaving a freeze, the device events, the player's pad and keys, and the sleep between turns.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

// Active-low bits of the console pad word.
enum : uint16_t {
    HOST_PAD_SELECT = 1u << 0,
    HOST_PAD_R3 = 1u << 2,
    HOST_PAD_UP = 1u << 4,
    HOST_PAD_RIGHT = 1u << 5,
    HOST_PAD_DOWN = 1u << 6,
    HOST_PAD_LEFT = 1u << 7,
    HOST_PAD_L1 = 1u << 10,
    HOST_PAD_R1 = 1u << 11,
    HOST_PAD_TRIANGLE = 1u << 12,
    HOST_PAD_CIRCLE = 1u << 13,
    HOST_PAD_CROSS = 1u << 14,
    HOST_PAD_SQUARE = 1u << 15,
};

// The stick's X beyond which it counts as a direction.
constexpr int kHostLoopStickEdge = 16000;

extern "C" {

// Entering a freeze: the local mouse reset and the freeze heartbeat paused; `full` (runtime menu,
// host pause) also pauses the audio device, otherwise a playing JogCon effect is stopped.
void host_loop_enter(int full);
// Leaving: audio back when `full`, the heartbeat back, then the resume steps. Full ones also reset
// the presentation, drop the sound of the pause and hold dynamic resolution for 2 s; all of them
// reset the local mouse and arm the input guard.
void host_loop_leave(int full);

// The events every host loop handles alike: window close (the process ends) and gamepad
// hot-plugging (the player's pad closed and bound again). 1 when the event was one of them.
int host_loop_device_event(const SDL_Event* event);
// The end of a host loop's turn: the starvation heartbeat, then a sleep of 8 ms (1 ms headless).
void host_loop_sleep(void);
// The loops' millisecond tick: SDL milliseconds, the clock the input guard runs on.
uint32_t host_loop_tick(void);

// The player's pad as an active-low console word (0xFFFF released) and the left stick's X.
uint16_t host_loop_pad_word(void);
int host_loop_stick_x(void);
// A key held on the keyboard; keys count only without a window or while it has input focus.
int host_loop_key_held(SDL_Scancode code);

}  // extern "C"
