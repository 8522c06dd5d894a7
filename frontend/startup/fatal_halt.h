// Fatal halt: ends emulation for good.
#pragma once

extern "C" {

// Ends the process with status 1; the message may be null.
[[noreturn]] void psx_fatal_halt(const char* message);
// Makes the machine core's fatal ends call psx_fatal_halt.
void psx_fatal_halt_install(void);

}  // extern "C"
