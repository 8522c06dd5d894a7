// BIOS check and preparation for the launcher: whether the chosen image (or none) lets the game
// start, one status line for the player, and compiling a known retail image into a module.
#pragma once

#include <cstddef>

#include "launcher/model/launcher_records.h"

extern "C" {

// What the check depends on besides the file: the program's path (argv[0]), whether the title
// falls back to the open BIOS without a chosen image, and whether a rebuild can add a BIOS.
void ae_bios_check_configure(const char* program_path, int open_bios_fallback, int rebuild_adds_bios);

// 0 only for a null record; otherwise 1 with the record zeroed and filled. The status line also
// goes to the last-run report.
int ae_bios_verify(const char* bios_path, ZorvLauncherCBiosVerify* out);

// Compiles the chosen image's module once (the launcher runs it on its job thread), reporting
// progress. 1 when the backend is ready; 0 with a reason in `error` (when given).
int ae_bios_prepare(const char* bios_path, char* error, size_t error_size, ZorvLauncherCProgressFn progress,
                    void* job);

}  // extern "C"

// Offers ae_bios_prepare with its texts in `info` when modules can be built here and the record
// carries no generate action of the setup host.
void launcher_offer_bios_prepare(ZorvLauncherCGameInfo* info, bool modules_buildable);
