// Plugin activation at session start and the per-frame plugin calls.
#pragma once

#include <cstdint>

#include "runtime/mod_guest_hooks.h"

extern "C" {

typedef int (*PsxModDiscRequestFn)(int* disc);

void mod_runtime_activate_plugins(void);
// The activation error, or null when there is none.
const char* mod_runtime_activation_error(void);
void mod_runtime_on_vblank(void);
int mod_runtime_disc_request(int* disc);
int psx_mod_game_started(void);
// Accepted only from a plugin's activation callback; null always removes the provider.
void psx_mod_set_disc_request_provider(PsxModDiscRequestFn provider);
uint64_t mod_runtime_vblank_count(void);

}  // extern "C"
