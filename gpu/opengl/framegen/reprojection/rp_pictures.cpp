// The two real-picture copies that depth reprojection warps from.
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"

namespace {

FgPictureCopy s_copies[2] = {{0, 0, 0, 0, 0, {-1}}, {0, 0, 0, 0, 0, {-1}}};

}  // namespace

FgPictureCopy* fg_picture_copies(void) { return s_copies; }
