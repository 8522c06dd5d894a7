// Fatal halt: ends emulation for good through the front end's hook, or prints and exits 1.
#include "runtime/exceptions/fatal.h"

#include <cstdio>
#include <cstdlib>

static PsxFatalHaltHook s_fatal_hook = nullptr;

extern "C" void psx_set_fatal_halt_hook(PsxFatalHaltHook hook) { s_fatal_hook = hook; }

extern "C" [[noreturn]] void psx_fatal_halt(const char* message) {
    if (!message) message = "(fatal)";
    if (s_fatal_hook) {
        s_fatal_hook(message);
    } else {
        std::fprintf(stderr, "FATAL: %s\n", message);
        std::fflush(stderr);
    }
    std::exit(1);
}
