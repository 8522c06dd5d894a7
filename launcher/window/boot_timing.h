// Start-up timing marks: one line per mark on standard error while boot timing is on.
#pragma once

extern "C" {

// When PSX_LAUNCHER_BOOT_TIMING (or, when that is unset or empty, ZUZ_BOOT_TIMING) is non-empty and
// does not begin with "0", prints "[boot-timing] +<since previous> ms  total <since first> ms  <label>"
// and flushes standard error. The switch is read once, at the first mark; the first mark starts
// the clock. A null or empty label prints as "?".
void launcher_boot_timing_mark(const char* label);

}  // extern "C"
