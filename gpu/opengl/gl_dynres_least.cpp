// Stands in for dynamic resolution until its owner is built: no level resources, no steps.
#include "gpu/opengl/gl_neighbours.h"

int dyn_resources(void) { return 0; }
void dyn_apply(void) {}
