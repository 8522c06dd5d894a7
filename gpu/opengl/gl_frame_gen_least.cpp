// Stands in for frame generation until its owner is built: no replay ever runs.
#include "gpu/opengl/gl_neighbours.h"

int fg_replay_running(void) { return 0; }
