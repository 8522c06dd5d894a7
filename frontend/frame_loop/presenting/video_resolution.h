// Internal resolution and the window's first size: the resolution and supersampling parsers, the
// display helpers, the internal scale, and the session's resolution and look at start.
#pragma once

#include <cstdint>

#include "devices/input/host_video_settings.h"
#include "platform/sdl/sdl3.h"

extern "C" {

// 1 and the code for a preset word (any ASCII case) or a line count 2..8640 ending the text; else 0.
int psx_ir_parse(const char* text, int32_t* out);
// The preset's label for a code, or null.
const char* psx_ir_label_for(int32_t code);
// "1".."4" with up to three decimals counted and an optional trailing x: thousandths 1000..4000;
// anything else 0.
int32_t psx_ss_parse_milli(const char* text);

// The supersampling for the window's display (primary display without a window): 1000 at or above
// the supersampling-off height, else the supersampling setting.
int display_supersample(SDL_Window* window);
// Height in pixels of the window's display, capped by the match-display ceiling; 0 when unknown.
int match_display_px_h(SDL_Window* window);
// Fits the first window size to the primary display's usable area with the aspect aw:ah.
void clamp_window_aspect(int* width, int* height, int aw, int ah);
// Asks SDL for an OpenGL 3.3 core, double-buffered context with 8 stencil bits.
void configure_core_gl_context_attributes(void);

// Sets the internal scale from the effective internal-resolution request for a display of
// display_lines pixels; a request of none (without a mod's supersampling) leaves it.
void apply_internal_resolution(int display_lines);
// The internal scale for the given inputs; a code of 0 without the mod-supersampling flag gives 1.
// The caller has already applied the supersampling-off height.
int psx_host_enh_render_scale(int code, int native_lines, int display_lines, int max_scale, int supersample_milli,
                              int match_ceiling, int base_scale, int mod_supersample);

// The internal-resolution request in force: the environment's, else a mod's, else the configured one.
int video_effective_ir_request(void);

// Start-up: the session's internal-resolution request and its look.
void session_internal_resolution(void);
void session_host_look(void);
// Live appliers for a mod changing its requests; 1 when applied now.
int host_resolution_apply_live(void);
int host_look_apply_live(void);
// The player's antialiasing and dithering from the in-game menu (below 0: unchanged) reach the
// renderer and become the session's own: kept through the mods' later look changes until a mod
// changes that value, and what its "default" returns to.
void host_look_set_player_choice(int antialiasing, int dithering);

// The live video choices; the first call of a run becomes the start baseline. Null does nothing.
void psx_video_current(PsxHostVideoSettings* out);
// The settings the run started with (the first psx_video_current); out is left as it is before that.
void psx_video_start_settings(PsxHostVideoSettings* out);
// Applies what can change now; the restart bits: 1 renderer, 2 scale, resolution or supersampling,
// 4 render or present thread, 8 a live change refused during netplay. Null gives 0.
int psx_video_apply_live(const PsxHostVideoSettings* s);
// The applied internal resolution and supersampling, the live-scale capable and relaunch-pending
// flags; any pointer may be null.
void psx_video_resolution_applied(int32_t* ir, int32_t* ss, int* live, int* pending);
// The internal resolution changed while the game runs: 1 applied live, 0 a relaunch is needed.
int video_resolution_apply_live(int32_t code, int follow, int32_t supersample);
// Back to the start state; tests reset the resolution choice through it.
void video_resolution_reset(void);

}  // extern "C"

// clamp_window_aspect with the usable area given: usable_w <= 0 means no bounds, usable_h <= 0
// an unknown height.
void clamp_window_aspect_in(int* width, int* height, int aw, int ah, int usable_w, int usable_h);
