// The two real-picture copies that depth reprojection warps from.
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/gl_internal.h"

namespace {

FgPictureCopy s_copies[2] = {{0, 0, 0, 0, 0, {-1}}, {0, 0, 0, 0, 0, {-1}}};

}  // namespace

int g_fg_picture_copy_last = 1;

void fg_picture_copy_release(FgPictureCopy* copy) {
    if (copy->fbo != 0) glf.DeleteFramebuffers(1, &copy->fbo);
    if (copy->tex != 0) glf.DeleteTextures(1, &copy->tex);
    copy->fbo = copy->tex = 0;
    copy->width = copy->height = copy->scale = 0;
    copy->slot.store(-1);
}

FgPictureCopy* fg_picture_copies(void) { return s_copies; }

void fg_picture_copies_free(void) {
    fg_picture_copy_release(&s_copies[0]);
    fg_picture_copy_release(&s_copies[1]);
    g_fg_picture_copy_last = 1;
}
