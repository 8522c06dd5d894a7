// Drive power-on for start-up: mounts the disc of the run. The drive model replaces this.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/disc_access.h"

namespace {
void* s_disc = nullptr;
}  // namespace

extern "C" void cdrom_init(const char* path) {
    if (s_disc != nullptr) iso_close(s_disc);
    s_disc = path != nullptr && path[0] != 0 ? iso_open(path) : nullptr;
    cdrom_register_runtime_hooks();
}

extern "C" int cdrom_has_disc(void) { return s_disc != nullptr; }

extern "C" void cdrom_set_exception_probe(int (*)(void)) {}
