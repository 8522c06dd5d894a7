// Replay of a captured frame's drawing with every triangle at its in-between position. Render
// thread only.
#pragma once

#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"

// What places the replayed triangles: the planned frame's fit with its placement states, and, when
// the reprojection warp drew the picture below, the HUD flags of its depth pass.
struct FgReplayPlan {
    const FgCamFit* fit;
    const FgPlaceState* place;
    size_t place_count;
    int reprojected;
    const uint8_t* hud;  // one flag per reference primitive; may be null
    uint32_t hud_count;
};

// Draws the reference capture's logged commands again into the renderer's current targets:
// triangles at their placed positions for `fraction` (1 = the reference frame's own time; the
// camera fit places them, the HUD slides towards the other capture), the frame's leading fills left
// out so the background stays, rectangles and lines only where the draw area meets the displayed
// buffer. Over a reprojected picture only the moving HUD and the small objects that move by
// themselves are drawn, the latter between their two positions. Wide drawing goes to
// `wide_framebuffer` (0 = none) where the capture drew into the displayed buffer's wide target, and
// nowhere else. The renderer's state is the reference's afterwards; the caller restores its own.
void fg_replay(const FgCaptureSlot* other, const FgCaptureSlot* reference, GLuint wide_framebuffer, double fraction,
               const FgReplayPlan* plan);
// How far the last replay's placed views moved away from their edges (all 0 when nothing was placed).
const FgEdgeGaps* fg_replay_gaps(void);
