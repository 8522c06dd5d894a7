// Stand-in until pass-generated presents are built: no generation picture fits a present time.
#include "gpu/opengl/gl_neighbours.h"

int pass_gen_present(uint64_t) { return 0; }
