// Crash report of the machine core's fatal traps: one line in psx_crash.txt in the report folder, then the fatal halt.
#include "runtime/exceptions/crash_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/exceptions/fatal.h"
#include "runtime/report_folder.h"

extern "C" void psx_crash_report(const char* format, ...) {
    // Large enough for the longest report (the misaligned-dispatch report with its RAM scans).
    static char message[16384];
    static char line[sizeof message + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const size_t length = std::strlen(message);
    std::memcpy(line, message, length);
    line[length] = '\n';
    report_folder_write("psx_crash.txt", line, length + 1);
    psx_fatal_halt(message);
}
