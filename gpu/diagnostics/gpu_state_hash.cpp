// GPU state hash: FNV-1a over the register image, folded with the GPUSTAT read count.
#include <cstdint>

#include "gpu/gpu_snapshot.h"
#include "gpu/gpu_state.h"
#include "gpu/render_pass.h"

static const uint64_t kHashPrime = 0x100000001B3ull;
// Not the standard FNV basis: hashes stay apart from plain FNV-1a digests.
static const uint64_t kHashStart = 0x14650FB0739D0383ull;

extern "C" uint64_t gpu_pass_state_hash(void) {
    if (gpu_snapshot_bytes() > 512) return 0;
    uint8_t image[GPU_SNAP_IMAGE_BYTES];
    PstWriter w{image, image + sizeof image, 0};
    if (!gpu_snap_emit(&w)) return 0;
    uint64_t h = kHashStart;
    for (uint8_t b : image) {
        h ^= b;
        h *= kHashPrime;
    }
    return (h ^ g_gpu.gpustat_reads) * kHashPrime;
}
