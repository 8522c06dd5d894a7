// What the front end does once a machine state was loaded: the full reset after a slot load or a
// rewind step, and the lighter one after a snapshot load of the determinism self-check.
#pragma once

extern "C" {

// Projection-independent session state, the local mouse, the mod runtime's code writes, the
// presentation (re-present, blank latch, 24-bit state, pacer, smoothing), a 2 s dynamic-resolution
// hold, VRAM restaged in the renderers, the post-load probe and the run's load note.
void psx_frontend_on_savestate_loaded(void);
// A re-present with the movie cut-over countdown cleared; while a movie or XA stream runs the
// blank latch and cut-over latch are reset as well; VRAM restaged in the renderers.
void psx_frontend_on_rb_snap_loaded(void);

}  // extern "C"
