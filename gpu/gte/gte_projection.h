// Horizontal aspect correction and field-of-view scale of RTPS/RTPT.
#pragma once

#include <cstdint>

extern "C" {

// The horizontal factor from a display aspect: (4 den)/(3 num) reduced; 1:1 when either is not positive.
void gte_set_display_aspect(int32_t numerator, int32_t denominator);
// H is multiplied by numerator/denominator; 1:1 when either is below 1.
void gte_set_fov_scale(int32_t numerator, int32_t denominator);

}  // extern "C"

namespace PSXZorv::GTE {

// H as the divide uses it: scaled by the field-of-view ratio, unscaled while netplay is active.
uint32_t projection_h(uint32_t h);
// The projected x offset q x IR1 with the aspect factor applied while widescreen presents wide.
int64_t projection_x(int64_t p);

}  // namespace PSXZorv::GTE
