// Backdrop stretch of primitives copied into the wide surface: the gate that picks them and the x
// stretch the flat and textured programs apply.
#pragma once

// The stretch of a wide copy: x' = (x - centre) x scale + centre; a negative scale is the edge-only
// stretch of the flat program. Scale 1 and centre 0 stretch nothing.
struct GlBackdropStretch {
    float scale = 1.0f, centre = 0.0f;
};

// The stretch for a primitive of backdrop gate `gate` (0 none, 1 stretch, 2 edge stretch) in the
// bound wide surface.
GlBackdropStretch bd_stretch(int gate);
