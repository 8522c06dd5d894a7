// Stand-in until depth reprojection is built: it never draws a picture (the generated frame's base
// is then a copy of the real picture) and holds no resources to free.
#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_reproject.h"

int fg_reproject(int, int, GLuint, int, int, int, int, int, double, int) { return 0; }
void rp_free(void) {}
