// The controller pages' operations: input sources, the PS1 mouse pairing, pad modes, mouse and
// motion settings, the controller tabs and the binding captures. All accept a null model.
#pragma once

#include "launcher/model/launcher_model.h"

extern "C" {

void launcher_model_set_source(LauncherModel* m, int player, int kind, int device_index, const char* name,
                               const char* guid);
void launcher_model_cycle_player_src(LauncherModel* m, int player);
void launcher_model_set_primary_source(LauncherModel* m, int kind, int device_index, const char* name,
                                       const char* guid);
void launcher_model_set_mouse_source(LauncherModel* m, int on);
int launcher_model_mouse_source_available(const LauncherModel* m);
int launcher_model_guncon_source_available(const LauncherModel* m);
int launcher_model_source_is_pointer(int kind);
const char* launcher_model_player_src_label(const LauncherModel* m, int player);
int launcher_model_mouse_pair_available(const LauncherModel* m);
int launcher_model_mouse_pair_port(const LauncherModel* m);
int launcher_model_mouse_pair_pad_seat(const LauncherModel* m);
void launcher_model_set_mouse_pair_port(LauncherModel* m, int port);
void launcher_model_set_pad_mode(LauncherModel* m, int player, int mode);
int launcher_model_negcon_mode_available(const LauncherModel* m);
const char* launcher_model_analog_note(const LauncherModel* m);
int launcher_model_active_button_count(const LauncherModel* m, int player);
void launcher_model_deadzone_delta(LauncherModel* m, int player, int delta);
void launcher_model_set_deadzone(LauncherModel* m, int player, int value);
void launcher_model_set_mouse_sensitivity(LauncherModel* m, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel* m);
void launcher_model_toggle_mouse_invert_y(LauncherModel* m);
void launcher_model_set_mouse_bind(LauncherModel* m, int button, int pad_index);
void launcher_model_set_gyro_sensitivity(LauncherModel* m, float value);
int launcher_model_multitap_available(const LauncherModel* m);
int launcher_model_multitap_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap(LauncherModel* m);
int launcher_model_multitap_analog_available(const LauncherModel* m);
int launcher_model_multitap_analog_enabled(const LauncherModel* m);
void launcher_model_toggle_multitap_analog(LauncherModel* m);
int launcher_model_visible_player_count(const LauncherModel* m);
// Ports with an accessory slot: the visible players, capped by the game's accessory ports.
int launcher_model_pak_ports(const LauncherModel* m);
int launcher_model_player_tabs(const LauncherModel* m);
int launcher_model_player_tab(const LauncherModel* m);
void launcher_model_set_player_tab(LauncherModel* m, int tab);

void launcher_model_begin_capture(LauncherModel* m, int button);
void launcher_model_begin_capture_slot(LauncherModel* m, int button, int slot);
void launcher_model_begin_pad_capture(LauncherModel* m, int button);
void launcher_model_begin_map_all(LauncherModel* m);
void launcher_model_map_all_advance(LauncherModel* m);
void launcher_model_begin_assist_capture(LauncherModel* m, int action, int pad);
void launcher_model_set_captured_key(LauncherModel* m, int key);
void launcher_model_set_captured_pad(LauncherModel* m, int pad);
int launcher_model_assist_pad_button_capture_binding(const LauncherModel* m, int action, int button);
void launcher_model_reset_player_bindings(LauncherModel* m, int player);
void launcher_model_reset_assist_bindings(LauncherModel* m);
void launcher_model_cancel_capture(LauncherModel* m);
void launcher_model_begin_hk_capture(LauncherModel* m, int hotkey);
void launcher_model_cancel_hk_capture(LauncherModel* m);
void launcher_model_begin_camera_capture(LauncherModel* m, int control);
void launcher_model_cancel_camera_capture(LauncherModel* m);

}  // extern "C"

// Brings pad modes, deadzones and the mouse and motion settings into their ranges as the model
// takes the record over (a fresh record gets the keyboard-and-mouse defaults).
void launcher_controller_validate(LauncherModel* m);
