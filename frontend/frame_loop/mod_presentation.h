// Presentation, timing and input settings that mods change for one game run, and the mods' frame
// hooks.
#pragma once

#include <cstdint>

extern "C" {

// 0 or 1: the widescreen HUD keeps its proportions. 0 on other values.
int psx_mod_set_widescreen_hud_size(uint32_t value);
// Presentation-only blending at p presents per second (0: the display refresh; else 60..1000).
int psx_mod_set_frame_interpolation(uint32_t presents_per_second);
// 0 linear crossfade, 1 motion-adaptive clarity, 2 hold.
int psx_mod_set_frame_interpolation_blend(uint32_t mode);
// 0 every guest vblank, 1 guest frame flips.
int psx_mod_set_frame_interpolation_source(uint32_t source);
int psx_mod_set_auto_skip_fmv(int32_t on);
// 0..2; larger values are ignored.
void psx_mod_set_texture_filter(uint32_t filter);
// Either word non-zero blocks; forwarded to the rewind and savestate blocks.
int psx_mod_set_rewind_blocked(uint32_t title_blocked, uint32_t rewind_blocked);
int psx_mod_set_savestate_blocked(uint32_t title_blocked, uint32_t blocked);
// Appends a hook the frame loop calls once per presented frame; null is ignored.
void mod_register_frame_hook(void (*hook)(void));
// Calls the hooks in registration order.
void mod_run_frame_hooks(void);

// Run start, before the plugins activate: every setting above back to its starting value and the
// title's own vsync, interpolation, pacing and FMV skipping.
void mod_presentation_start_run(void);

}  // extern "C"
