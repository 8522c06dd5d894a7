// The relaunch after the launcher ended with its rebuilt-program result.
#pragma once

#include <string>

// Replaces the process with the program the launcher recorded for the relaunch; exits 1 when
// there is none or it cannot start. `disc` may be null or empty.
[[noreturn]] void psxzorv_codegen_host_relaunch_or_exit(const char* disc);
// The same for a known program path.
[[noreturn]] void relaunch_program(const std::string& program, const char* disc);

extern "C" {
// The front end's call after the launcher ended with its rebuilt-program result.
[[noreturn]] void psx_game_codegen_relaunch_or_exit(const char* disc_path);
}
