// Fatal halt: ends emulation for good through the front end's hook, or prints and exits 1.
#pragma once

extern "C" {

typedef void (*PsxFatalHaltHook)(const char* message);

// Never returns. A null message reads "(fatal)". With a registered hook the hook handles the
// end (report, debug server); if it returns, the process exits with status 1. Without a hook,
// prints "FATAL: <message>" to standard error and exits with status 1.
[[noreturn]] void psx_fatal_halt(const char* message);

// The front end registers its fatal-halt handler here; null removes it.
void psx_set_fatal_halt_hook(PsxFatalHaltHook hook);

}  // extern "C"
