// Launcher input routing: every SDL event of the frame loop passes here before the GUI; binding
// captures take their events away from it, and gamepad navigation is armed and locked here.
#pragma once

#include <cstdint>

union SDL_Event;
struct LauncherGamepadInfo;
struct LauncherModel;
struct LauncherPlatform;

// The mod options' binding capture: started by a binding control (`owner` its GUI id, `slot` 0..2,
// `drawn_frame` the last frame the control was drawn), filled here with "key:<scancode>",
// "mouse:<button>", "wheel:up" or "wheel:down".
struct ModBindingCapture {
    bool active;
    bool wheel_allowed;
    char text[32];
    unsigned owner;
    int slot;
    int drawn_frame;
};

ModBindingCapture* launcher_mod_binding_capture();
void launcher_mod_binding_capture_reset();

// Routes one event (converting its mouse coordinates to logical units in place); true when the
// GUI is to receive it. Window-close and quit events set the platform's quit flag.
bool launcher_input_route(LauncherPlatform* platform, LauncherModel* model, SDL_Event* event);

// The capture polling of each frame: remembers the polled gamepads for the pad choice, clears the
// fresh flag once the player's pad rests and catches "psx" d-pad presses that sent no event.
void launcher_input_capture_poll(LauncherModel* model, const LauncherGamepadInfo* pads, int count);
// The gamepads of the last capture poll (the frame's connected list); gives the count.
int launcher_input_polled_pads(const LauncherGamepadInfo** pads);

// Turns the GUI's gamepad navigation on or off for this frame: on only with no capture of any kind
// and after a gamepad button was pressed outside a capture. Call before the platform frame starts.
void launcher_input_nav_update(LauncherModel* model);
// Keys held when navigation came on stay dead until released; call after the platform frame
// filled the GUI's navigation inputs.
void launcher_pad_nav_filter();
// Locks every gamepad navigation input held now until it is released.
void launcher_pad_nav_lock_held_keys();
// Clears the armed flag, the locks and the remembered pads (start of a frame loop).
void launcher_input_reset();
