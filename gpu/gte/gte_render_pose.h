// The render pose and render view of RTPS/RTPT: a camera moved for extra render passes and a
// projection override with focal lengths of its own.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct GteRenderPose {
    int32_t enable;           // pose in use when non-zero
    int32_t rotation[9];      // row by row, 4.12; identity is 4096 on the diagonal
    int32_t view[3];          // render view offset, GTE translation units
    int32_t projection;       // non-zero enables the projection override
    uint32_t reference_h;     // H at which the focal lengths hold; 0 = not scaled by H
    int32_t focal[2];         // focal x, focal y
    int32_t offset[2];        // screen offsets added by the override, 16.16
    int32_t transform_enable; // non-zero enables the floating-point transform
    double transform[12];     // 3 x 3 row by row, then a translation of 3 (GTE units)
};
static_assert(sizeof(GteRenderPose) == 176, "176-byte record");
static_assert(offsetof(GteRenderPose, view) == 40 && offsetof(GteRenderPose, projection) == 52, "field order");
static_assert(offsetof(GteRenderPose, transform) == 80, "field order");

// Copies the record in or out. Setting also makes its view the render view offset.
void gte_render_pose_set(const GteRenderPose* pose);
void gte_render_pose_get(GteRenderPose* pose);
// The render view offset; setting also stores it into the pose record's view.
void gte_render_view_set(const int32_t xyz[3]);
void gte_render_view_get(int32_t xyz[3]);

}  // extern "C"

namespace PSXZorv::GTE {

const GteRenderPose& render_pose();
// Enabled with a rotation other than the identity.
bool render_pose_active();
// The projection override is set and the GPU renders projectively.
bool render_projective();
// The pose asks anything of the projection: a view offset, a rotation, an override or a transform.
bool render_pose_in_use();

}  // namespace PSXZorv::GTE
