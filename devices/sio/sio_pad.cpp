// Pad protocol: the pads on the controller ports answering the guest's polls byte by byte.
#include <cstring>
#include <initializer_list>

#include "devices/sio/sio_internal.h"
#include "devices/sio/sio_pad_poll.h"

SioPad g_sio_pad;

namespace {

const uint8_t r_46[8] = {0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A};
const uint8_t r_47[8] = {0xF3, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00};
const uint8_t r_4c[8] = {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00};
const uint8_t r_4d[8] = {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const uint8_t v46_one[5] = {0x00, 0x01, 0x01, 0x01, 0x14};
const uint8_t v4c_one[5] = {0x00, 0x00, 0x07, 0x00, 0x00};
const uint8_t v_other[5] = {0x00, 0x00, 0x00, 0x00, 0x00};

// The pad of the byte being exchanged.
SioPad* s_pad = &g_sio_pad;
uint16_t (*s_poll_filter)(int, uint16_t, int) = nullptr;
uint32_t s_read_count = 0;

void send(uint8_t byte, bool ack) {
    g_sio.rx = byte;
    g_sio.stat |= uint16_t(ack ? 0x87 : 0x07);
}

void end_transfer(uint8_t byte) {
    s_pad->phase = 0;
    send(byte, false);
}

void begin_reply(const uint8_t* bytes, uint8_t length) {
    std::memcpy(s_pad->reply, bytes, length);
    s_pad->reply_length = length;
    s_pad->phase = 2;
    send(s_pad->reply[0], true);
}

uint8_t pad_id(void) {
    static const uint8_t ids[3] = {0x41, 0x73, 0xE3};
    return s_pad->config_mode ? 0xF3 : ids[s_pad->type];
}

int8_t clamp_motion(int16_t* motion) {
    const int v = *motion < -128 ? -128 : (*motion > 127 ? 127 : *motion);
    *motion = int16_t(*motion - v);
    return int8_t(v);
}

// id, 5A, buttons and (except for a digital pad outside configuration mode) four more bytes.
void poll_reply(uint8_t id) {
    const uint16_t buttons = s_poll_filter ? s_poll_filter(g_sio.port, s_pad->buttons, s_pad->type != 0 ? 1 : 0)
                                           : s_pad->buttons;
    uint8_t r[8] = {id, 0x5A, uint8_t(buttons), uint8_t(buttons >> 8), 0, 0, 0, 0};
    uint8_t length = 8;
    if (s_pad->type == 0 && !s_pad->config_mode) {
        length = 4;
    } else if (s_pad->type == 2) {
        const int8_t position = int8_t(s_pad->sticks[0] ^ 0x80);
        r[4] = uint8_t(position);
        r[5] = s_pad->sticks[0] < 0x80 ? 0xFF : 0x00;
        r[6] = uint8_t(s_pad->jog_command << 4);
        if (position > s_pad->jog_previous) r[6] |= 1;
        if (position < s_pad->jog_previous) r[6] |= 2;
        s_pad->jog_previous = position;
    } else {
        r[4] = s_pad->sticks[2];
        r[5] = s_pad->sticks[3];
        r[6] = s_pad->sticks[0];
        r[7] = s_pad->sticks[1];
    }
    begin_reply(r, length);
}

void special_device_command(uint8_t command) {
    if (command != 0x42) {
        end_transfer(0xFF);
        return;
    }
    if (s_pad->port_device == 3) {
        const uint8_t r[8] = {0x63, 0x5A, s_pad->guncon_device[0], s_pad->guncon_device[1], s_pad->guncon_device[2],
                              s_pad->guncon_device[3], s_pad->guncon_device[4], s_pad->guncon_device[5]};
        begin_reply(r, 8);
    } else if (s_pad->port_device == 2) {
        const uint8_t r[8] = {0x23, 0x5A, s_pad->negcon_device[0], s_pad->negcon_device[1], s_pad->negcon_device[2],
                              s_pad->negcon_device[3], s_pad->negcon_device[4], s_pad->negcon_device[5]};
        begin_reply(r, 8);
    } else {
        uint8_t buttons = 0xFC;
        if (s_pad->mouse_buttons & 1) buttons &= uint8_t(~0x08);
        if (s_pad->mouse_buttons & 2) buttons &= uint8_t(~0x04);
        const uint8_t r[6] = {0x12, 0x5A, 0xFF, buttons, uint8_t(clamp_motion(&s_pad->mouse_x)),
                              uint8_t(clamp_motion(&s_pad->mouse_y))};
        begin_reply(r, 6);
    }
}

void config_reply_45(void) {
    const uint8_t l = s_pad->type != 0 ? 1 : 0;
    const uint8_t pad_45[8] = {0xF3, 0x5A, 0x01, 0x02, l, 0x02, 0x01, 0x00};
    const uint8_t jog_45[8] = {0xF3, 0x5A, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00};
    begin_reply(s_pad->type == 2 && !g_pad_legacy_cfg ? jog_45 : pad_45, 8);
}

void legacy_command(uint8_t command) {
    switch (command) {
        case 0x45: config_reply_45(); break;
        case 0x46: begin_reply(r_46, 8); break;
        case 0x47: begin_reply(r_47, 8); break;
        case 0x4C: begin_reply(r_4c, 8); break;
        case 0x4D: begin_reply(r_4d, 8); break;
        default: end_transfer(0xFF); break;
    }
}

void config_mode_command(uint8_t command) {
    static const uint8_t zeros[8] = {0xF3, 0x5A, 0, 0, 0, 0, 0, 0};
    const bool jog = s_pad->type == 2;
    switch (command) {
        case 0x44:
        case 0x4F: begin_reply(zeros, 8); break;
        case 0x45: config_reply_45(); break;
        case 0x46: begin_reply(jog ? zeros : r_46, 8); break;
        case 0x47: begin_reply(r_47, 8); break;
        case 0x4C: begin_reply(jog ? zeros : r_4c, 8); break;
        case 0x4D: {
            uint8_t r[8] = {0xF3, 0x5A};
            std::memcpy(r + 2, s_pad->rumble_map, 6);
            begin_reply(r, 8);
            break;
        }
        default: end_transfer(0xFF); break;
    }
}

void command_byte(uint8_t command) {
    s_pad->reply_index = 1;
    s_pad->command = command;
    if (!(s_pad->connected & 1) || s_pad->pad_index != 0) {
        end_transfer(0xFF);
        return;
    }
    if (command == 0x42) ++s_read_count;
    if (s_pad->port_device != 0) {
        special_device_command(command);
        return;
    }
    if (s_pad->type == 3) {
        const uint8_t r[8] = {0x23, 0x5A, uint8_t(s_pad->buttons), uint8_t(s_pad->buttons >> 8), s_pad->sticks[0],
                              s_pad->negcon_i, s_pad->negcon_ii, s_pad->negcon_l};
        if (command == 0x42) {
            begin_reply(r, 8);
        } else {
            end_transfer(0x23);
        }
        return;
    }
    const uint8_t id = pad_id();
    if (command == 0x42) {
        poll_reply(id);
        return;
    }
    if (!s_pad->configurable) {
        const bool any_model = g_sio_models.pad_command_pinf || g_sio_models.pad_ack_model != 0;
        end_transfer(s_pad->type == 0 && !any_model ? id : 0xFF);
        return;
    }
    if (command == 0x43) {
        if (g_pad_legacy_cfg) {
            begin_reply(r_4d, 8);
        } else if (s_pad->config_mode) {
            begin_reply(r_4d, 8);
        } else {
            poll_reply(id);
        }
        return;
    }
    if (g_pad_legacy_cfg) {
        legacy_command(command);
    } else if (s_pad->config_mode) {
        config_mode_command(command);
    } else {
        const bool answered_by_id = (command >= 0x44 && command <= 0x47) || command == 0x4C || command == 0x4D;
        end_transfer(answered_by_id && s_pad->type != 2 ? id : 0xFF);
    }
}

void apply_pending_request(SioPad& pad) {
    if (pad.pending_request == SIO_PAD_REQUEST_NONE) return;
    if (pad.pending_request == SIO_PAD_REQUEST_TOGGLE) {
        pad.pending_request = SIO_PAD_REQUEST_NONE;
        if (pad.mode_lock) return;
        pad.type ^= 1;
        sio_pad_reset_press_stats(pad);
        pad.jog_previous = 0;
        pad.jog_command = pad.jog_force = 0;
        if (pad.type == 2 || pad.type == 3) sio_pad_clear_config(pad);
        if (pad.type == 1 || pad.type == 2) pad.analog_kind = pad.type;
        return;
    }
    const uint8_t request = pad.pending_request;
    const bool crosses_negcon = (request == 3) != (pad.type == 3);
    if (pad.config_mode || (pad.mode_lock && !crosses_negcon)) return;
    sio_pad_change_type(pad, request);
    if (request == 1 || request == 2) pad.analog_kind = request;
    pad.pending_request = SIO_PAD_REQUEST_NONE;
}

void address_byte(uint8_t tx) {
    // The first pad takes its pending request at an address byte on either port.
    apply_pending_request(g_sio_pad);
    if (s_pad != &g_sio_pad) apply_pending_request(*s_pad);
    const bool port_ok = g_sio.port == 0 || g_sio.port == 1;
    if (tx != 0x01 || !port_ok || !(s_pad->connected & 1)) {
        send(0xFF, false);
        return;
    }
    s_pad->phase = 1;
    s_pad->pad_index = 0;
    uint8_t answer = 0xFF;
    if (s_pad->first_poll_zero) {
        s_pad->first_poll_zero = 0;
        answer = 0x00;
    }
    send(answer, true);
}

// Effects of the host's byte b at reply index i, before the answer.
void reply_effects(uint8_t i, uint8_t b) {
    const uint8_t command = s_pad->command;
    if (s_pad->type == 2 && i == 2) {
        if (command == 0x46) {
            static const uint8_t one[4] = {0x01, 0x01, 0x01, 0x14};
            static const uint8_t zero[4] = {0x01, 0x02, 0x00, 0x0A};
            if (b == 1) std::memcpy(s_pad->reply + 4, one, 4);
            if (b == 0) std::memcpy(s_pad->reply + 4, zero, 4);
        } else if (command == 0x47 && b != 0) {
            std::memset(s_pad->reply + 4, 0, 4);
        } else if (command == 0x4C) {
            if (b == 1) s_pad->reply[4] = 3;
            if (b == 0) s_pad->reply[5] = 4;
        }
    }
    if (command == 0x42 && s_pad->port_device == 0 && s_pad->type <= 2 && i >= 2 && i <= 7) {
        const uint8_t map = s_pad->rumble_map[i - 2];
        if (map == 0x00 && s_pad->type == 2) {
            s_pad->jog_command = uint8_t(b >> 4);
            s_pad->jog_force = uint8_t(b & 0x0F);
        } else if (map == 0x00) {
            s_pad->small_motor = b;
        } else if (map == 0x01) {
            s_pad->large_motor = b;
        }
    }
    if (command == 0x4D && i >= 2 && i <= 7) s_pad->rumble_map[i - 2] = b;
    if (!g_pad_legacy_cfg && s_pad->pad_index == 0) {
        if (command == 0x43 && i == 2) s_pad->config_mode = b == 1 ? 1 : 0;
        if (command == 0x44 && i == 2) {
            s_pad->type = b == 1 ? s_pad->analog_kind : 0;
            s_pad->pending_request = SIO_PAD_REQUEST_NONE;
        }
        if (command == 0x44 && i == 3) {
            if (b == 2) s_pad->mode_lock = 0;
            if (b == 3) s_pad->mode_lock = 1;
        }
    }
    if (s_pad->type <= 1 && !g_pad_legacy_cfg && i == 2 && b != 0) {
        if (command == 0x46 && b == 1) {
            std::memcpy(s_pad->reply + 3, v46_one, 5);
        } else if (command == 0x4C && b == 1) {
            std::memcpy(s_pad->reply + 3, v4c_one, 5);
        } else if (command == 0x46 || command == 0x47 || command == 0x4C) {
            std::memcpy(s_pad->reply + 3, v_other, 5);
        }
    }
}

void reply_byte(uint8_t b) {
    const uint8_t i = s_pad->reply_index;
    reply_effects(i, b);
    if (i >= s_pad->reply_length) {
        end_transfer(0xFF);
        return;
    }
    s_pad->reply_index = uint8_t(i + 1);
    const bool last = s_pad->reply_index >= s_pad->reply_length;
    if (last) s_pad->phase = 0;
    send(s_pad->reply[i], !last);
}

}  // namespace

extern "C" void sio_set_pad_poll_filter(uint16_t (*filter)(int port, uint16_t buttons, int non_digital)) {
    s_poll_filter = filter;
}

extern "C" uint32_t sio_pad_read_count(void) { return s_read_count; }

void pad_process_byte(uint8_t tx) {
    s_pad = &sio_pad_for_port(g_sio.port);
    switch (s_pad->phase) {
        case 0: address_byte(tx); break;
        case 1: command_byte(tx); break;
        default: reply_byte(tx); break;
    }
}

void sio_pad_end_transfer(void) {
    for (SioPad* pad : {&g_sio_pad, &g_sio_pad2}) {
        pad->phase = 0;
        pad->reply_length = 0;
        pad->reply_index = 0;
        pad->command = 0;
    }
}

void sio_pad_sample_mode_button(void) {
    SioPad& pad = g_sio_pad;
    if (!pad.mode_lock && pad.mode_button && !pad.mode_button_previous && pad.type <= 1) {
        sio_pad_change_type(pad, uint8_t(pad.type ^ 1));
    }
    pad.mode_button_previous = pad.mode_button;
}
