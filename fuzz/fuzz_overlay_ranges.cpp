// Fuzz target: ".ranges" overlay manifests through the manifest reader.
#include <cstddef>
#include <cstdint>

#include "runtime/overlay/overlay_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int count = 0;
    int has_pair = 0;
    int provenance = 0;
    uint64_t pair = 0;
    uint32_t segment = 0;
    OverlayManifestEntry* entries = parse_manifest_bytes(data, size, &count, &pair, &has_pair, &provenance, &segment);
    for (int i = 0; i < count; ++i) man_structurally_valid(&entries[i]);
    delete[] entries;
    return 0;
}
