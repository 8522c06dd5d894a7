// The settings pages' operations: each changes one field of the model's working settings under the
// rules of the game record and the console profile, and gives the row's text. All accept a null
// model and then do nothing; label texts with numbers live in a static buffer per operation.
#pragma once

#include "launcher/model/launcher_model.h"

extern "C" {

// Display.
void launcher_model_cycle_scale(LauncherModel* m);
void launcher_model_set_scale(LauncherModel* m, int n);
const char* launcher_model_scale_label(const LauncherModel* m);
void launcher_model_cycle_window_size(LauncherModel* m);
const char* launcher_model_window_size_label(const LauncherModel* m);
void launcher_model_cycle_fullscreen(LauncherModel* m);
void launcher_model_set_fullscreen(LauncherModel* m, int n);
void launcher_model_toggle_fullscreen(LauncherModel* m);
const char* launcher_model_fullscreen_label(const LauncherModel* m);
void launcher_model_toggle_filter(LauncherModel* m);
void launcher_model_cycle_scaling_filter(LauncherModel* m);
const char* launcher_model_scaling_filter_label(const LauncherModel* m);
void launcher_model_toggle_affine_filter(LauncherModel* m);
void launcher_model_toggle_frame_blend(LauncherModel* m);
void launcher_model_toggle_widescreen(LauncherModel* m);
void launcher_model_toggle_adaptive_view(LauncherModel* m);
void launcher_model_cycle_view_mode(LauncherModel* m);
const char* launcher_model_view_mode_label(const LauncherModel* m);
void launcher_model_cycle_aspect(LauncherModel* m);
int launcher_model_aspect_offered(const LauncherModel* m, int kind);
const char* launcher_model_aspect_label(const LauncherModel* m);
void launcher_model_cycle_display_layout(LauncherModel* m);
const char* launcher_model_display_layout_label(const LauncherModel* m);
void launcher_model_ws_cells_delta(LauncherModel* m, int delta);
const char* launcher_model_ws_cells_label(const LauncherModel* m);
void launcher_model_cycle_screen_kind(LauncherModel* m);
void launcher_model_set_screen_kind(LauncherModel* m, int n);
int launcher_model_screen_kind_count(const LauncherModel* m);
const char* launcher_model_screen_kind_name(const LauncherModel* m, int index);
const char* launcher_model_screen_kind_label(const LauncherModel* m);
void launcher_model_toggle_scanlines(LauncherModel* m);
void launcher_model_set_scanline_strength_pct(LauncherModel* m, int n);
int launcher_model_scanline_strength_pct(const LauncherModel* m);
void launcher_model_toggle_integer_scale(LauncherModel* m);

// Renderer and quality.
int launcher_model_renderer_count(const LauncherModel* m);
int launcher_model_renderer_offered(const LauncherModel* m);
void launcher_model_toggle_renderer(LauncherModel* m);
void launcher_model_set_renderer(LauncherModel* m, int index);
const char* launcher_model_renderer_id(const LauncherModel* m);
void launcher_model_set_renderer_id(LauncherModel* m, const char* id);
const char* launcher_model_renderer_label_at(const LauncherModel* m, int index);
const char* launcher_model_renderer_label(const LauncherModel* m);
const char* launcher_model_renderer_note(const LauncherModel* m);
void launcher_model_apply_renderer_settings(LauncherModel* m);
void launcher_model_set_vsync(LauncherModel* m, int v);
void launcher_model_cycle_vsync(LauncherModel* m);
void launcher_model_toggle_vsync(LauncherModel* m);
const char* launcher_model_vsync_label(const LauncherModel* m);
// The name (else the id) of the first enabled mod feature that forces vsync off, or null.
const char* launcher_model_vsync_forced_off_by(const LauncherModel* m);
void launcher_model_cycle_supersampling(LauncherModel* m);
const char* launcher_model_supersampling_label(const LauncherModel* m);
void launcher_model_cycle_aa(LauncherModel* m);
const char* launcher_model_aa_label(const LauncherModel* m);
void launcher_model_toggle_automatic_quality(LauncherModel* m);
int launcher_model_render_pipeline_offered(const LauncherModel* m);
int launcher_model_render_pipeline_children_enabled(const LauncherModel* m);
int launcher_model_internal_resolution_offered(const LauncherModel* m);
int launcher_model_internal_resolution_count(const LauncherModel* m);
const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int index);
int launcher_model_internal_resolution_index(const LauncherModel* m);
const char* launcher_model_internal_resolution_label(const LauncherModel* m);
const char* launcher_model_internal_resolution_note(const LauncherModel* m);
void launcher_model_set_internal_resolution(LauncherModel* m, int index);
void launcher_model_apply_internal_resolution_settings(LauncherModel* m);
void launcher_model_toggle_texture_filter(LauncherModel* m);
const char* launcher_model_texture_filter_label(const LauncherModel* m);
int launcher_model_normalize_texture_filter(const LauncherModel* m, int value);
void launcher_model_cycle_fmv_filter(LauncherModel* m);
const char* launcher_model_fmv_filter_label(const LauncherModel* m);
void launcher_model_set_shader_path(LauncherModel* m, const char* path);
void launcher_model_clear_shader_path(LauncherModel* m);
void launcher_model_toggle_frame_interp(LauncherModel* m);
void launcher_model_cycle_interp_fps(LauncherModel* m);
const char* launcher_model_interp_fps_label(const LauncherModel* m);

// Sound, system and rewind.
void launcher_model_cycle_freq(LauncherModel* m);
const char* launcher_model_freq_label(const LauncherModel* m);
void launcher_model_volume_delta(LauncherModel* m, int delta);
void launcher_model_toggle_spu_hq(LauncherModel* m);
void launcher_model_toggle_skip_fmv(LauncherModel* m);
void launcher_model_toggle_turbo_loads(LauncherModel* m);
void launcher_model_set_audio_device(LauncherModel* m, const char* name);
const char* launcher_model_audio_device_label(const LauncherModel* m);
void launcher_model_cycle_language(LauncherModel* m);
const char* launcher_model_language_label(const LauncherModel* m);
void launcher_model_set_run_ahead(LauncherModel* m, int n);
void launcher_model_toggle_record_replay(LauncherModel* m);
void launcher_model_toggle_rewind_enabled(LauncherModel* m);
void launcher_model_cycle_rewind_depth(LauncherModel* m);
const char* launcher_model_rewind_depth_label(const LauncherModel* m);
void launcher_model_cycle_rewind_interval(LauncherModel* m);
const char* launcher_model_rewind_interval_label(const LauncherModel* m);
void launcher_model_cycle_deadzone_pct(LauncherModel* m);
const char* launcher_model_deadzone_pct_label(const LauncherModel* m);

// Every label of a cycling setting, in cycle order, handed to the sink; returns the count. Works on
// a static copy of the model (UI thread only); the model itself is never changed.
typedef void (*LauncherCycleFn)(LauncherModel* m);
typedef const char* (*LauncherLabelFn)(const LauncherModel* m);
typedef void (*LauncherLabelSink)(const char* label, void* user);
int launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleFn cycle, LauncherLabelFn label,
                                    LauncherLabelSink sink, void* user);

}  // extern "C"

// Brings the fields these operations own into their ranges as the model takes the record over.
void launcher_settings_ops_validate(LauncherModel* m);
