// Stand-in until the OpenGL render passes are built: no pass is ever open, no generation picture is
// captured and none fits a present time.
#include "gpu/opengl/gl_neighbours.h"

int render_pass_open(void) { return 0; }

void pass_capture_into(GLuint, const PassGeneration&) {}

int pass_gen_present(uint64_t) { return 0; }
