// Mod controller source: a mod's callback that supplies player 1's pad state, sampled at most once
// per frame, with one released pad after the source goes away.
#pragma once

#include "devices/input/pads/pad_ext.h"

extern "C" {

// Fills the state and returns non-zero when it supplies one; 0 leaves the pad neutral.
typedef int (*DEZEvuControllerSourceFn)(DEZEvuControllerState* state);

// Installs (null removes) player 0's source; 1 when accepted, 0 for any other player.
int psx_mod_set_controller_source(int player, DEZEvuControllerSourceFn source);
// 1 when player 0 has a source and `connected` is 0 or 1; else 0 and nothing changes.
int psx_mod_set_controller_source_connected(int player, int connected);
int mod_controller_source_connected(int player);
int mod_controller_source_present(int player);
// Start of a game run: the source goes away (a released pad still follows once).
void mod_controller_source_reset(void);
// The frame loop calls it once per frame before the pads are sampled.
void mod_controller_source_begin_frame(void);
// This frame's state of the source, or the one released pad after a removal; 1 when a state was
// delivered. An invalid state from the mod is counted, logged now and then, and made neutral.
int mod_controller_source_sample(int player, DEZEvuControllerState* state, int* released);

}  // extern "C"
