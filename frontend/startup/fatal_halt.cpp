// Fatal halt: ends emulation for good.
// The crash trace, the freeze dump and the debug server's post-mortem mode are not built yet,
// so the message has no reader and the halt only ends the process.
#include "frontend/startup/fatal_halt.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/crash_report.h"

extern "C" void psx_fatal_halt(const char*) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(1);
}

extern "C" void psx_fatal_halt_install(void) { psx_set_fatal_halt_hook(psx_fatal_halt); }
