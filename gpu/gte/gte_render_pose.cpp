// Render pose record and render view offset. While either asks anything of the projection the
// projection hook bit sends RTPS/RTPT through the general path, which applies them.
#include "gpu/gte/gte_render_pose.h"

#include <cstring>

#include "gpu/gte/gte_projection.h"
#include "gpu/render_pass.h"

namespace {

GteRenderPose s_pose{};
bool s_active = false;

bool identity(const int32_t (&r)[9]) {
    for (int i = 0; i < 9; ++i)
        if (r[i] != (i % 4 == 0 ? 4096 : 0)) return false;
    return true;
}

}  // namespace

namespace PSXZorv::GTE {

const GteRenderPose& render_pose() { return s_pose; }
bool render_pose_active() { return s_active; }
bool render_projective() { return s_pose.projection != 0 && gpu_render_projective_enabled(); }

bool render_pose_in_use() {
    return s_active || s_pose.projection != 0 || s_pose.transform_enable != 0 || s_pose.view[0] != 0 ||
           s_pose.view[1] != 0 || s_pose.view[2] != 0;
}

}  // namespace PSXZorv::GTE

extern "C" void gte_render_pose_set(const GteRenderPose* pose) {
    if (!pose) return;
    std::memcpy(&s_pose, pose, sizeof s_pose);
    s_active = s_pose.enable != 0 && !identity(s_pose.rotation);
    PSXZorv::GTE::projection_hook_refresh();
}

extern "C" void gte_render_pose_get(GteRenderPose* pose) {
    if (pose) std::memcpy(pose, &s_pose, sizeof s_pose);
}

extern "C" void gte_render_view_set(const int32_t xyz[3]) {
    if (!xyz) return;
    std::memcpy(s_pose.view, xyz, sizeof s_pose.view);
    PSXZorv::GTE::projection_hook_refresh();
}

extern "C" void gte_render_view_get(int32_t xyz[3]) {
    if (xyz) std::memcpy(xyz, s_pose.view, sizeof s_pose.view);
}
