// Services of the areas above host input (front end, netplay, replays, input routes, the
// determinism self-check, mods), registered by start-up. An empty entry gives the answer beside it.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

struct InputHostHooks {
    const char* (*user_dir)(void);          // the user-file folder; null or "" when none
    SDL_Window* (*game_window)(void);       // null: no game window
    int (*netplay_active)(void);            // 0
    int (*selfcheck_input_locked)(void);    // 0
    int (*replay_state)(void);              // 0 idle; 3 playback requested, 4 playing
    int (*replay_owns_p1)(void);            // 0
    int (*input_route_preserves_ports)(void);  // 0
    int (*input_route_recording)(void);     // 0
    int (*start_consumer_enabled)(void);    // 0
    int (*pad_mode_locked)(void);           // 0: the title does not lock the pad mode
    int (*input_from_environment)(void);    // 0: no input route or replay named by the environment
    int (*controller_mode_override)(void);            // -1: no mod override of player 1's mode
    int (*host_keymap_load)(const char* path);        // loads config.ini (null path: defaults)
    // The replayed port-1 pad of this frame (buttons, four stick bytes); absent: released.
    void (*replay_p1_pad)(uint16_t* buttons, uint8_t sticks[4]);
    int (*selfcheck_mash_override)(void);   // -1: no mash word this frame
    // The self-check records each port's pad of the frame.
    void (*selfcheck_note_pad)(int slot, uint16_t buttons, const uint8_t sticks[4], int type);
    // Input routes: a DualShock route applies the override word itself (1); a route owns both
    // ports (1); the route's port-2 button word of this frame (1 when it gives one).
    int (*input_route_release_dualshock)(int word);     // 0
    int (*input_route_owns_ports)(void);                // 0
    int (*input_route_release_port2)(uint16_t* buttons);  // 0
    // The Start-button diagnostics: the consumer's frame and note, the bisection trace.
    uint32_t (*start_consumer_offline_frame)(void);     // 0
    void (*start_consumer_note)(int slot, uint32_t frame, uint16_t buttons);
    int (*start_bisect_enabled)(void);                  // 0
    void (*start_bisect_log)(const char* path, uint32_t frame, int sdl, int capture, int debounce, int sio,
                             int latch, int tip_hold, int resim);
    int (*port_swap_setting)(void);         // 0
    uint32_t (*suppressed_gamepad_buttons)(void);  // 0: no SDL button suppressed
    int (*mouse_captured)(void);            // 0; also brings SDL's relative mode in line
    double (*mouse_sensitivity)(void);      // 1.0
    void (*display_aspect)(int* a, int* b); // 4:3
    void (*osd_notice)(const char* text, int ms);  // an on-screen message
    // 1 while a savestate menu, rewind or host UI has input.
    int (*guncon_blocked)(void);            // 0
    // 1 when gamepad shortcut `index` fires without Back (a mod allowed it; rewind also enabled
    // and not blocked by the title for shortcut 0).
    int (*direct_shortcut)(int index);      // 0
};

// Installs the hooks (copied); null empties every entry.
void input_set_host_hooks(const InputHostHooks* hooks);
const InputHostHooks& input_host_hooks(void);
