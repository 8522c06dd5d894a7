// VR pose mathematics for plugins: an eye pose and field of view as a GTE view, a tracked pose as a
// GTE-space transform, a checked 3 x 3 inverse, a conservative box-in-view test and a ray-box test.
// Quaternions are (x, y, z, w), positions metres; the GTE space flips y and z of the XR space.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct VrGteView {
    uint32_t size;          // 176
    int32_t rotation[9];    // 4.12 fixed point, rows
    int32_t translation[3]; // guest units
    int32_t valid;          // 1
    int32_t reserved;       // 0
    int32_t projection[4];  // 16.16 fixed point: fx, fy, ox, oy
    int32_t projection_valid;
    double rotation_f[9];
    double translation_f[3];
};
static_assert(sizeof(VrGteView) == 176);
static_assert(offsetof(VrGteView, rotation_f) == 80);

// fov: left, right, up, down angles in radians. 1, or 0 with the view untouched.
int vr_pose_to_view(const double* eye_orientation, const double* eye_position, const double* origin_orientation,
                    const double* origin_position, const double* fov, int width, int height, VrGteView* out,
                    double units_per_metre);
int vr_pose_to_transform(const double* pose_orientation, const double* pose_position, const double* origin_orientation,
                         const double* origin_position, double* rotation, double* translation, double units_per_metre);
// limits: minimum |determinant|, maximum |determinant|, maximum element of the inverse.
int psx_vr_inverse3x3(const double* matrix, const double* limits, double* out);
// box: minimum x, y, z, maximum x, y, z. 1 visible, 0 not, -1 undecided or invalid.
int psx_vr_box_visible(const int16_t* box, const double* rotation1, const double* translation1,
                       const double* rotation2, const double* translation2, double width, double height, double fx,
                       double fy, double ox, double oy);
// 1 with the entry distance when the ray meets the box within [minimum, maximum].
int psx_vr_ray_box(const double* origin, const double* direction, const int16_t* box, double* distance,
                   double minimum, double maximum);

}  // extern "C"
