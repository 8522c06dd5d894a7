// One generated frame of the planned real frame, built and shown from the render thread's tick.
#pragma once

#include <cstdint>

// Keeps a copy of the planned real frame's present record (its overlays go on the generated
// frames); 0 when it cannot be kept.
int fg_generated_record_keep(const void* record, uint32_t bytes);
// Builds the frame standing for `phase` of the real interval and shows it: 1 shown, 0 skipped (the
// captures no longer fit, a wide frame's wide width changed or its wide target is gone, a
// reprojected frame has too large an unplaced share (counted), or a surface could not be made).
int fg_generate_frame(double phase);
