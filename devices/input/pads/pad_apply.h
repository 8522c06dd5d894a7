// A slot's finished pad handed to the serial port's pad model.
#pragma once

#include "devices/input/pads/pad_capture.h"

extern "C" {
// Port 1's buttons, then sticks: a neGcon (type 3) gets its twist with centred sticks and its I, II
// and L bytes; other types their four sticks with the neGcon bytes cleared. Only slot 0 is served.
void psx_pad_update_input(int slot, const PsxNetPad* pad);
// The same, then requests the pad's type (above 3: 0); a pad behind a digital multitap first loses
// its configuration capability.
void psx_pad_apply_to_sio(int slot, const PsxNetPad* pad);
}
