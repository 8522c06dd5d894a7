// Relaunch after the setup host generated and rebuilt the product.
#pragma once

extern "C" {

// Replaces the process with the freshly built product for `disc_path`. This build has no setup
// host, so nothing was built and the call returns; the caller then ends the process.
void psx_game_codegen_relaunch_or_exit(const char* disc_path);

}  // extern "C"
