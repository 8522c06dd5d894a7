// Crash report of the machine core's fatal traps: one line in psx_crash.txt, then the fatal halt.
#include "runtime/exceptions/crash_report.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/exceptions/fatal.h"

extern "C" void psx_crash_report(const char* format, ...) {
    // Large enough for the longest report (the misaligned-dispatch report with its RAM scans).
    static char message[16384];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::FILE* f = std::fopen("psx_crash.txt", "w");
    if (f != nullptr) {
        std::fprintf(f, "%s\n", message);
        std::fclose(f);
    }
    psx_fatal_halt(message);
}
