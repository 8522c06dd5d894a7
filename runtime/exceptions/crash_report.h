// Crash report of the machine core's fatal traps: one line in psx_crash.txt, then the fatal halt.
#pragma once

extern "C" {

// Writes the formatted line and a newline as "psx_crash.txt" in the report folder (report_folder_write:
// nothing when it cannot be written), then calls psx_fatal_halt with the same line. Never returns.
[[noreturn]] void psx_crash_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // extern "C"
