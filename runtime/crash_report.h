// Fatal ends of the machine core: the crash report file and the front end's fatal halt.
#pragma once

#include <cstdint>

extern "C" {

// Ends emulation for good with a message (null allowed); registered by the front end.
typedef void (*PsxFatalHaltFn)(const char* message);
void psx_set_fatal_halt_hook(PsxFatalHaltFn hook);

// Writes the formatted line and a newline to "psx_crash.txt" in the working folder (nothing when
// it cannot be opened), then halts through the registered hook; without one the process exits
// with status 1. Never returns.
[[noreturn]] void psx_crash_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // extern "C"
