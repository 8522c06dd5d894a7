// The present of published stereo pairs and local views: the views drawn side by side or in the
// local layout instead of the displayed area.
#pragma once

struct GlLayoutRect;

// With views published for the presentation mode, fresh (at most 24 vblank periods old), of the
// displayed area's size w x h at the surface scale and no render pass open: draws them into the
// window, returns the layout area and 1; otherwise 0 with nothing drawn.
int present_published_views(int w, int h, GlLayoutRect* area);
