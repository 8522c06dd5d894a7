// Fatal ends of the machine core: the crash report file and the front end's fatal halt.
#include "runtime/crash_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static PsxFatalHaltFn s_fatal_halt = nullptr;

extern "C" void psx_set_fatal_halt_hook(PsxFatalHaltFn hook) { s_fatal_halt = hook; }

extern "C" void psx_crash_report(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::FILE* f = std::fopen("psx_crash.txt", "w");
    if (f != nullptr) {
        std::fprintf(f, "%s\n", message);
        std::fclose(f);
    }
    if (s_fatal_halt != nullptr) s_fatal_halt(message);
    // The halt never returns; without a front end the process ends the same way.
    std::exit(1);
}
