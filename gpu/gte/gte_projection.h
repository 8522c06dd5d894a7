// Horizontal aspect correction and field-of-view scale of RTPS/RTPT.
#pragma once

#include <cstdint>

extern "C" {

// The horizontal factor from a display aspect: (4 den)/(3 num) reduced; 1:1 when either is not positive.
void gte_set_display_aspect(int32_t numerator, int32_t denominator);
// H is multiplied by numerator/denominator; 1:1 when either is below 1.
void gte_set_fov_scale(int32_t numerator, int32_t denominator);
// Called by precise geometry after its enable, preserve-projection or projection-tracking setting
// changed.
void gte_projection_hook_refresh(void);

}  // extern "C"

namespace PSXZorv::GTE {

struct Ratio {
    int64_t num = 1, den = 1;
    bool applies() const { return num != den; }
    int64_t apply(int64_t p) const { return applies() ? p * num / den : p; }
};

// H as the divide uses it: scaled by the field-of-view ratio, unscaled while netplay is active.
uint32_t projection_h(uint32_t h);
// The factor of the projected x offset q x IR1 of a vertex at depth sz3: the aspect factor while
// widescreen presents wide, the dome factor or none for far geometry. `count` false leaves the
// statistics alone.
Ratio projection_x_factor(uint32_t sz3, bool count);
// Sets the projection hook bit while a ratio, far geometry, the publication, the render pose or
// precise geometry's projection needs the general RTPS/RTPT path; called by each after a change.
void projection_hook_refresh();

}  // namespace PSXZorv::GTE
