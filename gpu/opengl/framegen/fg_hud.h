// HUD interpolation between two captures and the in-between view transforms of a fitted camera.
#pragma once

#include <cstdint>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"

// Slides each unsourced reference primitive matched in `other` (same key and draw-area hash, within
// eight unsourced probes of the running cursor) by `a` of the way to its other-frame position, when
// no coordinate moved more than `max_shift` pixels. x and y hold three values per reference
// primitive. Nothing for a <= 0, a >= 1 or a missing list.
void fg_hud_lerp(const FgPrimList* reference, const FgPrimList* other, float* x, float* y, float a,
                 float max_shift);
// flags[i] = 1 for each reference primitive at most 48 x 48 pixels that moved between the captures;
// all 0 without the other list or memory.
void fg_hud_match(const FgPrimList* reference, const FgPrimList* other, uint8_t* flags, float max_shift);
// The map from the reference frame's view space to the in-between one at `fraction`:
// in-between = M p + b (M row by row). 0 for a view index outside the fit.
int fg_view_affine(const FgCamFit* fit, int view, float m[9], float b[3], float fraction);
// The map from the other frame's view space: the partial rotation and fraction x translation.
int fg_view_affine_older(const FgCamFit* fit, int view, float m[9], float b[3], float fraction);
