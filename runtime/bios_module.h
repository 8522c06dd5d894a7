// BIOS code modules built from the player's own image: the services BIOS resolution asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/bios_registry.h"

extern "C" {

// Whether BIOS modules can be built in `folder` on this machine.
int psx_bios_module_supported(const char* folder);
// The model id ("SCPH-1001", ...) of a known retail image, or null.
const char* psx_bios_module_known_id(uint32_t crc, uint64_t size);
// Whether a module built from the image at `path` is cached in `folder`.
int psx_bios_module_is_cached(const char* path, const char* folder);
// Builds (when allowed) or loads the module of the image; null with one line in `error`.
const PsxBiosBackend* psx_bios_module_acquire(const char* path, const char* folder, int allow_build, char* error,
                                              size_t error_size);

}  // extern "C"
