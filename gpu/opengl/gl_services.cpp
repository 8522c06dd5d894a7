// Stands in for the renderer's feature settings until their owner is built: precise geometry is
// never wanted for drawing.
#include "gpu/opengl/gl_services.h"

extern "C" int gl_renderer_pgxp_render_wanted(void) { return 0; }
