// The borders that a generated frame's placed views uncovered, filled from the newest real picture.
// Render thread only.
#pragma once

#include <GL/glcorearb.h>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"

struct FgStrip {
    int x, y, w, h;  // native pixels: surface columns, VRAM rows
};

// The strips of one view (its area display-relative; gaps left, top, right, bottom as the placement
// gives them) in the order left, right, top, bottom: the view's rectangle clipped to the reference's
// displayed columns and rows, each strip ceil(gap) + 1 thick where its gap is positive. The columns
// are VRAM columns, or with `wide_width` above 0 wide-target columns (moved right by the margin).
// Returns the number of strips.
int fg_edge_strips(const float area[4], const float gaps[4], const FgCaptureSlot& reference, int wide_width,
                   int wide_margin, FgStrip out[4]);
// Copies every view's strips from `source` (the newest real picture: the VRAM surface, or a wide
// frame's wide target) into `target` at `scale`, the source rows taken at the same offset inside the
// newer frame's displayed rows.
void fg_edge_fill(const FgCamFit& fit, const FgEdgeGaps& gaps, const FgCaptureSlot& reference,
                  const FgCaptureSlot& newer, GLuint source, GLuint target, int scale, int wide_width,
                  int wide_margin);
