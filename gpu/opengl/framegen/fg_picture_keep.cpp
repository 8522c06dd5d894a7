// The present step's copies of the real picture for depth reprojection, kept right after a planned
// real frame was composed.
#include <algorithm>

#include "gpu/opengl/framegen/fg_blit.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_planner.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/gl_internal.h"

void fg_picture_copy_keep(int newer_slot) {
    if (gl_renderer_frame_generation_method() != 1 || !gl_renderer_frame_generation()) return;
    const FgCaptureSlot* newer = fg_capture_slot(newer_slot);
    if (newer == nullptr) return;
    FgPictureCopy& copy = fg_picture_copies()[1 - g_fg_picture_copy_last];
    copy.slot.store(-1);
    // Generated frames are made for 4:3 presents only, so the source is the scaled VRAM surface.
    const int scale = g_gl_scale.surface_scale;
    const int top = std::max(newer->display_y, 0);
    const int rows = std::min(newer->display_y + newer->display_h, 512) - top;
    if (newer->display_w <= 0 || rows <= 0) return;
    const int width = newer->display_w * scale;
    const int height = rows * scale;
    if (copy.fbo != 0 && (copy.width != width || copy.height != height)) {
        fg_picture_copy_release(&copy);
        fg_cost_cold(fg_cost(), 3);
    }
    if (copy.fbo == 0) {
        copy.tex = make_tex(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!make_fbo(&copy.fbo, copy.tex, 0)) {
            fg_picture_copy_release(&copy);
            return;
        }
        copy.width = width;
        copy.height = height;
    }
    gl_flush_batches(0);
    fg_blit2(g_gl.hr_fbo, copy.fbo, newer->display_x * scale, top * scale, 0, 0, width, height);
    copy.scale = scale;
    copy.slot.store(newer_slot);
    g_fg_picture_copy_last = 1 - g_fg_picture_copy_last;
}
