// Port 2's pad record in the serial-port savestate section.
#include "devices/sio/sio_pad2_snapshot.h"

#include <cstring>

#include "devices/sio/sio_internal.h"

namespace {

constexpr char kTag[4] = {'P', 'A', 'D', '2'};

bool flag(uint8_t v) { return v <= 1; }

}  // namespace

int sio_pad2_in_section(void) { return g_sio_pad2.connected != 0 ? 1 : 0; }

int sio_pad2_emit(PstWriter* w) {
    const SioPad& d = g_sio_pad2;
    return pst_w_bytes(w, kTag, 4) && pst_w_u8(w, d.connected) && pst_w_u8(w, d.type) &&
           pst_w_i16(w, static_cast<int16_t>(d.buttons)) && pst_w_i32(w, d.phase) && pst_w_bytes(w, d.reply, 8) &&
           pst_w_u8(w, d.reply_length) && pst_w_u8(w, d.reply_index) && pst_w_u8(w, d.command) &&
           pst_w_u8(w, d.config_mode) && pst_w_u8(w, d.analog_kind) && pst_w_bytes(w, d.sticks, 4) &&
           pst_w_u8(w, d.configurable) && pst_w_u8(w, d.mode_lock);
}

bool sio_pad2_parse(const uint8_t* data, SioPad* pad) {
    if (data == nullptr || pad == nullptr || std::memcmp(data, kTag, 4) != 0) return false;
    SioPad d = g_sio_pad2;
    PstReader r{data + 4, data + kSioPad2Bytes};
    int16_t buttons = 0;
    const bool ok = pst_r_u8(&r, &d.connected) && pst_r_u8(&r, &d.type) && pst_r_i16(&r, &buttons) &&
                    pst_r_i32(&r, &d.phase) && pst_r_bytes(&r, d.reply, 8) && pst_r_u8(&r, &d.reply_length) &&
                    pst_r_u8(&r, &d.reply_index) && pst_r_u8(&r, &d.command) && pst_r_u8(&r, &d.config_mode) &&
                    pst_r_u8(&r, &d.analog_kind) && pst_r_bytes(&r, d.sticks, 4) && pst_r_u8(&r, &d.configurable) &&
                    pst_r_u8(&r, &d.mode_lock);
    // What the protocol indexes with, as for port 1's pad.
    if (!ok || !flag(d.connected) || d.type > 3 || d.phase < 0 || d.phase > 2 || d.reply_length > 8 ||
        d.reply_index > 8 || !flag(d.config_mode) || (d.analog_kind != 1 && d.analog_kind != 2) ||
        !flag(d.configurable) || !flag(d.mode_lock)) {
        return false;
    }
    d.buttons = static_cast<uint16_t>(buttons);
    *pad = d;
    return true;
}
