// The built-in backend registry of a program without compiled-in code (the setup host and the
// tests). A product build links its generated registry ahead of the runtime library, so this
// file, which holds nothing else, is never taken from the archive there.
#include "runtime/bios/bios_registry.h"

extern "C" {
const PsxBiosBackend* const psx_bios_builtin_registry[] = {nullptr};
const uint32_t psx_bios_builtin_registry_count = 0;
}
