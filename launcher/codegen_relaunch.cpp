// Relaunch after generate and rebuild: without a setup host there is no new product to start.
#include "launcher/codegen_relaunch.h"

extern "C" void psx_game_codegen_relaunch_or_exit(const char*) {}
