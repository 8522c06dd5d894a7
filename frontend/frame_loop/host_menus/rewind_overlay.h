// The rewind browser's overlay image: 640 x 176 ARGB, the entries' thumbnails around the selection
// with the hint row.
#pragma once

#include <cstdint>

extern "C" {

enum { REWIND_OVERLAY_W = 640, REWIND_OVERLAY_H = 176 };

// 1 with the image while the browser is visible (slide above 0.01), else 0 with null and 0 x 0.
// Redrawn only when rewind reports a change.
int psx_rewind_overlay_image(const uint32_t** pixels, int* width, int* height);

}  // extern "C"
