// Depth reprojection of the real picture, the base of a generated frame with the reprojection
// method. Render thread only.
#pragma once

#include <GL/glcorearb.h>

// Warps the newer capture's real picture to `t` (0 = the newer frame) into `target` at
// (dx, dy) x scale, w x h native pixels; `x_shift` is added to the newer frame's x coordinates.
// 1 when it drew the picture; 0 when the caller must copy the real picture instead.
int fg_reproject(int newer_slot, int older_slot, GLuint target, int dx, int dy, int w, int h, int scale, double t,
                 int x_shift);
