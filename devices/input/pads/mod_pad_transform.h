// Mod pad transform: a mod's callback that may rewrite player 1's finished pad every frame, within
// the pad types it declared, with one neutral output after it goes away.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/input/pads/pad_ext.h"

extern "C" {

// Pad types in `allowed_types`: bit 0 digital, 1 analog, 2 JogCon, 3 neGcon.
struct DEZEvuPadTransform {
    uint32_t struct_size;  // 24
    uint32_t allowed_types;
    uint32_t initial_type;
    uint32_t user_word;  // the mod's own; copied along, never read
    // Sees the frame and may edit the proposal in place; non-zero: the proposal is the output.
    int (*transform)(const DEZEvuPadFrame* frame, DEZEvuPadOutput* proposal);
};
static_assert(sizeof(DEZEvuPadTransform) == 24, "the pad-transform registration is 24 bytes");
static_assert(offsetof(DEZEvuPadTransform, user_word) == 12 && offsetof(DEZEvuPadTransform, transform) == 16,
              "the pad-transform registration's layout");

// Installs player 0's transform (null removes it); 1 when installed or removed, 0 when refused
// (an invalid registration is logged; other players are refused silently).
int psx_mod_set_pad_transform(int player, const DEZEvuPadTransform* registration);
// Start of a game run: the transform goes away (a neutral output still follows once).
void mod_pad_transform_reset(void);
// The installed transform's initial type for player 0, else -1.
int mod_pad_transform_initial_type(int player);
// Runs the transform on `frame` with `proposed` (null: built from the frame); 1 when `output` was
// written. An invalid result from the mod is counted, logged now and then, and made neutral.
int mod_pad_transform_run(int player, const DEZEvuPadFrame* frame, const DEZEvuPadOutput* proposed,
                          DEZEvuPadOutput* output);

}  // extern "C"
