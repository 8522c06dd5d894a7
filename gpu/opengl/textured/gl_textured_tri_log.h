// The precise-geometry triangle log: one line per logged triangle while "<PSX_PGXP_TRI_LOG>.on" exists.
#pragma once

#include <cstdio>

// The open log while logging is active, else null (closing the log once the ".on" file is gone).
FILE* pgxp_tri_log(void);
// Logs one triangle: letter, depth-tested flag, blend, the depth arming, then x, y and z (or 0) of
// the three vertices found at first, first + stride, first + 2 stride, and the drawing area.
void pgxp_tri_log_tri(char letter, int depth_tested, int blend, const float* first, int stride);
// Closes the log and reads PSX_PGXP_TRI_LOG again at the next event.
// Tests reset the log through it.
void pgxp_tri_log_reset(void);
