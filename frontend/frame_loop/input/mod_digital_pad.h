// A mod's read of console port 1's digital buttons as the game resolved them, once per frame.
#pragma once

#include <cstdint>

#include "devices/input/pads/digital_pad_reader.h"

extern "C" {

// The reader's mask for player 0 this frame into `result`; 1 when written. 0, with the reader reset,
// while an input override drives port 1, host input is held, or a mod hook, policy or multitap
// stands between the host and port 1; 0 without touching either for a null record or a reader whose
// struct size is not 152.
int psx_mod_read_digital_pad(int player, DEZEvuDigitalPadReader* reader, uint16_t initial, uint16_t* result);

}  // extern "C"

// Start-up has applied the player's settings: reads are refused until then.
void mod_digital_pad_set_settings_applied(bool applied);
