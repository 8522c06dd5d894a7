// BIOS code modules built from the player's own image: this build cannot build or load them.
#include "runtime/bios_module.h"

#include <cstdio>

namespace {

struct KnownModel {
    uint32_t crc;
    const char* id;
};

const KnownModel kKnownModels[] = {
    {0x37157331u, "SCPH-1001"},
    {0xFF3EEB8Cu, "SCPH-5500"},
    {0x8D8CB7E4u, "SCPH-5501"},
    {0xD786F0B9u, "SCPH-5552"},
};

}  // namespace

extern "C" int psx_bios_module_supported(const char*) { return 0; }

extern "C" const char* psx_bios_module_known_id(uint32_t crc, uint64_t size) {
    if (size != 524288) return nullptr;
    for (const KnownModel& model : kKnownModels) {
        if (model.crc == crc) return model.id;
    }
    return nullptr;
}

extern "C" int psx_bios_module_is_cached(const char*, const char*) { return 0; }

extern "C" const PsxBiosBackend* psx_bios_module_acquire(const char*, const char*, int, char* error, size_t error_size) {
    if (error != nullptr && error_size != 0) std::snprintf(error, error_size, "BIOS modules cannot be built in this build");
    return nullptr;
}
