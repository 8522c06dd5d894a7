// Services of other subsystems that the frame loop calls once per vblank, registered by start-up.
// An empty entry means the service is absent; the frame loop then takes the answer given beside
// it. The three step entries replace the frame loop's own step when set (tests record them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sdl/sdl3.h"

extern "C" {

struct FrameLoopServices {
    // Debug server.
    void (*debug_server_poll)(void);
    void (*debug_server_serve)(void);         // answers waiting requests without counting a frame
    int (*debug_input_override)(void);        // -1 when none
    int (*debug_input_override_port2)(void);  // -1 when none
    int (*debug_input_override_active)(void);  // 0; 1 while the debug server drives port 1
    // Input routes, replays and the determinism self-check.
    int (*input_route_boundary)(void);          // -1, or the exit status when the route completed
    int (*input_route_release_override)(void);  // -1 when no release route is armed
    void (*selfcheck_flush_load)(void);
    void (*selfcheck_finish_frame)(int);
    // Host pads and the serial-port pad model.
    void (*sample_pad)(int word);
    void (*sample_headless_pad)(int word);
    void (*refresh_player_devices)(void);
    int (*player_device_kind)(void);           // 0 none, 1 keyboard (absent), 2 gamepad, 3 mouse
    void (*pad_rumble)(uint32_t* small, uint32_t* large);  // port 1's motors (0 when absent)
    SDL_Gamepad* (*player_gamepad)(void);                  // player 1's open gamepad, or null
    void (*env_pad_hold_apply)(void);
    void (*apply_input_override_port)(int word);   // port 2 override; negative releases it once
    void (*set_pad1_buttons)(int buttons);         // movie skip's START press
    // Overlay capture and the code provider.
    void (*overlay_autocapture_tick)(void);
    void (*code_provider_poll)(void);
    // Disc requests of mods and the tray: above 0 when the requested disc is unavailable.
    int (*disc_auto_poll)(void);
    // Host pause and the modal loops (each returns when its overlay closes).
    int (*host_pause_depth)(void);
    void (*host_pause_loop)(void);
    void (*host_pause_service)(void);              // applies a pause the in-game menu posted
    void (*runtime_menu_host_loop)(void);
    void (*savestate_menu_host_pause_loop)(void);
    void (*rewind_host_pause_loop)(void);
    // Rewind: enabled for the run, blocked for the title, its per-vblank note and overlay tick.
    int (*rewind_enabled)(void);                   // 0
    int (*rewind_title_blocked)(void);             // 0
    void (*rewind_note_frame)(void);
    void (*rewind_present_tick)(uint64_t now_ms);
    // Audio: the pump of the SPU's output (sink discards it).
    void (*audio_pump)(int sink);
    // Widescreen and view transforms.
    void (*refresh_widescreen_projection)(void);
    int (*ws_present_native_43)(void);  // 1 when absent
    // Movie decoder activity within (units + 0.5) x 10 ms of guest time.
    int (*mdec_recently_active)(uint32_t units);
    // Load acceleration: the turbo-loads gate stepped for this vblank (1 engaged).
    int (*load_acceleration_step)(void);
    // What that step saw: disc reads in the gate's last 60 vblanks, a plain data read streaming,
    // the drive loading (all 0 when absent).
    void (*load_acceleration_seen)(uint32_t* reads, int* data_stream, int* loading);
    int (*bios_boot_turbo_active)(void);
    // Movie skip: MDEC decode commands so far, whether an XA stream plays, guest memory access.
    uint64_t (*mdec_decode_count)(void);
    int (*xa_stream_playing)(void);
    uint8_t (*read_byte)(uint32_t address);
    void (*write_half)(uint32_t address, uint16_t value);
    // Mod frame hooks run by the mod runtime.
    void (*mod_frame_hooks)(void);

    // Exit paths: the exit origin of the crash trace and the orderly runtime shutdown.
    void (*set_exit_origin)(const char* origin);
    void (*shutdown_runtime)(void);
    // Hot-key actions of other features; the answer beside each is taken when absent.
    int (*runtime_menu_open)(void);         // 1 when the in-game menu opened (absent: 0)
    int (*runtime_menu_is_open)(void);      // 0
    int (*rewind_is_open)(void);            // 0
    void (*rewind_toggle)(void);
    int (*replay_state)(void);              // 0 idle
    void (*replay_toggle_record)(void);
    int (*disc_tray_cycle)(int disc, int origin);  // 0 ok; absent: 1 (no roster)
    int (*savestate_title_blocked)(void);   // 0
    int (*savestate_slot_exists)(int slot); // 0
    int (*savestate_request_save)(int slot);  // 0 refused
    int (*savestate_request_load)(int slot);  // 0 refused
    void (*savestate_input_guard_arm)(void);
    void (*savestate_menu_sync_overlay)(int open, int slot);
    // The menu picture's unavailable line (null: none) and its replay-list mode.
    void (*savestate_menu_set_unavailable)(const char* line);
    void (*savestate_menu_set_replays)(int list_mode);
    int (*replay_play_slot)(int slot);      // 0: the replay could not start (absent: 0)
    int (*replay_export_slot)(int slot);    // 0: not exported (absent: 0)
    void (*replay_step)(int input_word);    // the replay part of the input step
    int (*live_pad_mode)(int port);         // 0: the pad cannot switch modes
    int (*pad_connected)(int port);         // 0
    int (*pad_analog)(int port);            // 0
    int (*toggle_pad_mode)(int port);       // 0 refused
    int (*port_swap_refused)(void);         // 0: multitap, self-check lock or a mod source refuse it
    void (*set_pads_swapped)(int swapped);
    void (*close_player)(void);
    int (*player_gamepad_instance)(void);   // the player's gamepad instance, -1 when none
    void (*set_scanlines)(int on, float strength);
    // The savestate status as JSON members without braces (the start-up receipt).
    int (*savestate_status_json)(char* buffer, size_t size);

    // Steps of the frame loop itself.
    int (*drain_events)(void);           // drain_host_events
    uint64_t (*pace)(double period_ms);  // frame_pacer_wait on the frame loop's pacer
    void (*present)(int input_word);     // the present step
};

void frame_loop_set_services(const FrameLoopServices* services);
const FrameLoopServices* frame_services(void);

}  // extern "C"
