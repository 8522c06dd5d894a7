// Timed reference GPU model: not built yet, so it is never active and its snapshot
// inside the GPU section is empty.
#include "gpu/source_gpu.h"

extern "C" int source_gpu_runtime_active(void) { return 0; }

extern "C" uint32_t source_gpu_runtime_snapshot_bytes(void) { return 0; }
extern "C" void source_gpu_runtime_snapshot_write(uint8_t*) {}
extern "C" int source_gpu_runtime_snapshot_read(const uint8_t*, uint32_t size, int) { return size == 0 ? 1 : 0; }

// No reference GPU model runs, so no branch observation is latched.
extern "C" void source_gpu_runtime_latch_bltz(int32_t, int) {}
