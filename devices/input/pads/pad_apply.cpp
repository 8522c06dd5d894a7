// A slot's finished pad handed to the serial port's pad model.
#include "devices/input/pads/pad_apply.h"

#include "devices/sio/sio.h"

extern "C" void psx_pad_update_input(int slot, const PsxNetPad* pad) {
    if (slot != 0 || pad == nullptr) return;
    const uint8_t* k = pad->sticks;
    sio_set_pad_state_slot(0, pad->buttons);
    if (pad->type == 3) {
        sio_set_pad_sticks(0, k[0], 0x80, 0x80, 0x80);
        sio_set_pad_negcon(0, k[2], k[3], k[1]);
    } else {
        sio_set_pad_sticks(0, k[0], k[1], k[2], k[3]);
        sio_set_pad_negcon(0, 0, 0, 0);
    }
}

extern "C" void psx_pad_apply_to_sio(int slot, const PsxNetPad* pad) {
    if (slot != 0 || pad == nullptr) return;
    if (sio_pad_on_multitap(0) && !sio_get_multitap_analog()) sio_set_pad_config_capable(0, 0);
    psx_pad_update_input(0, pad);
    sio_request_pad_type(0, pad->type > 3 ? 0 : pad->type);
}
