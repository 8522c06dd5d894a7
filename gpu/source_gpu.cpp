// Timed reference GPU model: not present in this build, so it is never active.
#include "gpu/source_gpu.h"

extern "C" int source_gpu_runtime_active(void) { return 0; }
