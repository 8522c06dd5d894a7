// Adaptive display aspect: when a mod asks for it, the display aspect follows the window's shape
// between 4:3 and an optional widest aspect, and the software canvas widens with it.
#pragma once

extern "C" {

// A mod fixes the display aspect at w:h (each 1..99, not narrower than 4:3) and switches the
// adaptive aspect off. 1 when accepted, 0 (with a line) when refused.
int psx_mod_set_fixed_display_aspect(unsigned w, unsigned h);
// A mod switches the adaptive aspect on with the widest aspect w:h allowed (0:0: no limit; else
// each 1..99 and not narrower than 4:3). 1 when accepted, 0 (with a line) when refused.
int psx_mod_set_adaptive_display_aspect(unsigned limit_w, unsigned limit_h);
// The debug server's display aspect: adaptive (w:h its widest, as for a mod) or fixed w:h (each
// 1..99, not narrower than 4:3). 1 when accepted, 0 (with a line) when refused.
int psx_debug_display_aspect(unsigned w, unsigned h, int adaptive);
// The aspect for a w x h window (logical points): 4:3 unless wider, then the window's own reduced
// ratio up to the limit.
void adaptive_aspect_for_window(int w, int h, unsigned limit_w, unsigned limit_h, int* aw, int* ah);
// Once per vblank (body step 23): follows the window while the adaptive aspect is on.
void frame_adaptive_aspect_step(void);
// The current display aspect (4:3 at start).
void frame_display_aspect(int* aw, int* ah);
// Back to the start state of a run: 4:3, adaptive off with the limit 16:9.
void frame_adaptive_aspect_reset(void);

}  // extern "C"
