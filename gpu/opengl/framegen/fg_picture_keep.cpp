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
#include "gpu/opengl/wide_surfaces/gl_wide.h"

void fg_picture_copy_keep(int newer_slot) {
    if (gl_renderer_frame_generation_method() != 1 || !gl_renderer_frame_generation()) return;
    const FgCaptureSlot* newer = fg_capture_slot(newer_slot);
    if (newer == nullptr) return;
    FgPictureCopy& copy = fg_picture_copies()[1 - g_fg_picture_copy_last];
    copy.slot.store(-1);
    const int scale = g_gl_scale.surface_scale;
    const int top = std::max(newer->display_y, 0);
    const int rows = std::min(newer->display_y + newer->display_h, 512) - top;
    // A wide frame's picture is its wide target's, when one still sits at its display x.
    const int wide_slot = newer->wide ? slot_of_key(newer->display_x) : -1;
    const GlWideState& ws = gl_wide_state();
    const int columns = wide_slot >= 0 ? ws.width : newer->display_w;
    if (columns <= 0 || rows <= 0) return;
    const int width = columns * scale;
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
    if (wide_slot < 0) {
        fg_blit2(g_gl.hr_fbo, copy.fbo, newer->display_x * scale, top * scale, 0, 0, width, height);
    } else {
        fg_blit2(ws.slots[wide_slot].fbo, copy.fbo, 0, top * scale, 0, 0, width, height);
        // With the fast wide composite the 4:3 picture lies over the centre.
        int x0 = 0, x1 = 0;
        if (!g_gl_scale.hires_window && wide_centre_columns(newer->display_x, &x0, &x1))
            fg_blit2(g_gl.hr_fbo, copy.fbo, x0 * scale, top * scale, (ws.margin + x0 - newer->display_x) * scale, 0,
                     (x1 - x0) * scale, height);
    }
    copy.scale = scale;
    copy.slot.store(newer_slot);
    g_fg_picture_copy_last = 1 - g_fg_picture_copy_last;
}
