// Plugin activation at session start and the per-frame plugin calls.
#pragma once

#include <cstdint>

#include "runtime/mod_guest_hooks.h"

extern "C" {

void mod_runtime_activate_plugins(void);
// The activation error, or null when there is none.
const char* mod_runtime_activation_error(void);
void mod_runtime_on_vblank(void);
int psx_mod_game_started(void);
uint64_t mod_runtime_vblank_count(void);

}  // extern "C"
