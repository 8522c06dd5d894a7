// Serial-port savestate section and replay snapshot: writer, shapes, validation and restore.
#include "devices/sio/sio_snapshot.h"

#include <cstring>

#include "devices/sio/sio_internal.h"
#include "devices/sio/sio_pad2_snapshot.h"
#include "runtime/clock/clock.h"

namespace {

constexpr uint32_t kOlderBodyShortfall = 8;  // rumble mapping and motors
constexpr int32_t kPulseLimit = 32;
const uint8_t kDefaultRumbleMap[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};

// Staging copies a section is parsed into before it replaces the live port and pad.
SioPort s_port;
SioPad s_pad;
SioPad s_pad2;
bool s_pad2_staged = false;
int32_t s_timing;

bool model_block(void) { return g_sio_models.pad_ack_model != 0 || g_sio_models.card_model != 0; }
bool lock_in_block(void) { return g_sio_models.pad_ack_model == SIO_PAD_ACK_MODEL_DUALSHOCK || g_sio_models.card_model != 0; }
bool any_model(void) { return model_block() || g_sio_models.mode_model != 0; }

uint32_t model_block_bytes(void) {
    if (!model_block()) return 0;
    uint32_t n = 14;
    if (lock_in_block()) n += 2;
    if (g_sio_models.pad_ack_model != 0) n += g_sio_models.pad_ack_model == SIO_PAD_ACK_MODEL_DIGITAL ? 5 : 4;
    if (g_sio_models.mode_model != 0) n += 2;
    return n;
}

uint32_t body_bytes(void) { return SIO_SNAPSHOT_BODY_BYTES + model_block_bytes(); }
uint32_t tail_bytes(void) { return lock_in_block() ? 3 : 4; }
// The section without port 2's block.
uint32_t base_bytes(void) { return body_bytes() + tail_bytes(); }

int w16(PstWriter* w, uint16_t v) { return pst_w_i16(w, static_cast<int16_t>(v)); }
int w32(PstWriter* w, uint32_t v) { return pst_w_i32(w, static_cast<int32_t>(v)); }
int r16(PstReader* r, uint16_t* v) { return pst_r_i16(r, reinterpret_cast<int16_t*>(v)); }
int r32(PstReader* r, uint32_t* v) { return pst_r_i32(r, reinterpret_cast<int32_t*>(v)); }
int rflag(PstReader* r, uint8_t* v) { return pst_r_u8(r, v) && *v <= 1; }
int rflag32(PstReader* r, int32_t* v) {
    uint8_t b = 0;
    if (!rflag(r, &b)) return 0;
    *v = b;
    return 1;
}

int emit_tail(PstWriter* w) {
    return pst_w_u8(w, static_cast<uint8_t>(g_sio_pad.jog_previous)) && pst_w_u8(w, g_sio_pad.jog_command) &&
           (lock_in_block() || pst_w_u8(w, g_sio_pad.mode_lock)) && pst_w_u8(w, g_sio_pad.analog_kind);
}

bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The card protocol reads buffer[index] while sending read data and buffer[index - 1..index] while
// taking write data.
bool card_cursor_ok(const SioCardProtocol& c) {
    if (!in_range(c.state, MC_IDLE, MC_DEAD) || !in_range(c.index, 0, 128)) return false;
    if (c.state == MC_READ_DATA) return c.index <= 127;
    if (c.state == MC_WRITE_DATA) return c.index >= 1 && c.index <= 127;
    return true;
}

// Parses a body of `length` bytes (the current body, or without models the older body 8 bytes
// shorter) into the staging copies; false when a field is refused or bytes are left over.
bool parse_body(const uint8_t* data, uint32_t length) {
    if (data == nullptr) return false;
    const bool older = !model_block() && length == body_bytes() - kOlderBodyShortfall;
    if (length != body_bytes() && !older) return false;
    SioPort& p = s_port;
    SioPad& d = s_pad;
    PstReader r{data, data + length};
    int16_t request = 0;
    bool ok = pst_r_u8(&r, &p.last_tx) && pst_r_u8(&r, &p.rx) && r16(&r, &p.stat) && r16(&r, &p.mode) &&
              r16(&r, &p.ctrl) && r16(&r, &p.baud) && pst_r_u8(&r, &d.type) && pst_r_u8(&r, &d.connected) &&
              pst_r_i32(&r, &d.phase) && pst_r_i32(&r, &p.port) && pst_r_bytes(&r, d.reply, 8) &&
              pst_r_u8(&r, &d.reply_length) && pst_r_u8(&r, &d.reply_index) && pst_r_u8(&r, &d.command) &&
              pst_r_u8(&r, &d.config_mode) && pst_r_i16(&r, &request);
    ok = ok && pst_r_i32(&r, &p.card.state) && pst_r_i32(&r, &p.card_slot) && pst_r_u8(&r, &p.card.command) &&
         r16(&r, &p.card.sector) && pst_r_u8(&r, &p.card.address_msb) && pst_r_u8(&r, &p.card.address_lsb) &&
         pst_r_bytes(&r, p.card.buffer, 128) && pst_r_i32(&r, &p.card.index) && pst_r_u8(&r, &p.card.checksum) &&
         pst_r_u8(&r, &p.card.flag) && sio_r_mcslot(&r, &p.slot_card[0]) && sio_r_mcslot(&r, &p.slot_card[1]) &&
         pst_r_i32(&r, &p.device) && pst_r_i32(&r, &s_timing) && pst_r_i32(&r, &p.shift_active) &&
         pst_r_u8(&r, &p.shift_byte) && pst_r_i32(&r, &p.shift_left) && pst_r_i32(&r, &p.queue_pending) &&
         pst_r_u8(&r, &p.queue_byte) && pst_r_i32(&r, &p.shift_irq) && pst_r_i32(&r, &p.queue_irq) &&
         pst_r_i32(&r, &p.ack_pending) && pst_r_i32(&r, &p.ack_left) && pst_r_i32(&r, &p.ack_irq) &&
         pst_r_i32(&r, &p.select_kind) && pst_r_i32(&r, &p.select_bytes) && pst_r_i32(&r, &p.legacy_armed) &&
         pst_r_i32(&r, &p.legacy_count) && pst_r_i32(&r, &p.visible_reads) && pst_r_u8(&r, &p.ack_kind) &&
         pst_r_u8(&r, &p.ack_port) && pst_r_u8(&r, &p.ack_delay) && pst_r_u8(&r, &p.ack_card_state) &&
         r32(&r, &p.ack_seq) && r32(&r, &p.irq_count);
    // Everything the protocol indexes with: reply bytes, pad type, ports, slots and the card cursor.
    ok = ok && d.type <= 3 && in_range(d.phase, 0, 2) && in_range(p.port, 0, 1) && d.reply_length <= 8 &&
         d.reply_index <= 8 && (in_range(request, 0, 3) || request == -1 || request == -2) &&
         in_range(p.card_slot, 0, 1) && in_range(p.device, SIO_DEVICE_NONE, SIO_DEVICE_CARD) &&
         in_range(p.select_kind, 0, 3);
    if (!ok || !card_cursor_ok(p.card)) return false;
    d.pending_request = static_cast<uint8_t>(request);
    d.pad_index = p.port != (d.swapped != 0 ? 1 : 0) ? -1 : 0;
    p.seq = p.ack_seq;
    if (older) {
        std::memcpy(d.rumble_map, kDefaultRumbleMap, 6);
        d.small_motor = d.large_motor = 0;
        return r.cur == r.end;
    }
    ok = pst_r_bytes(&r, d.rumble_map, 6) && pst_r_u8(&r, &d.small_motor) && pst_r_u8(&r, &d.large_motor);
    if (ok && model_block()) {
        ok = pst_r_i32(&r, &p.pulse_left) && in_range(p.pulse_left, 0, kPulseLimit) && pst_r_i32(&r, &p.pulse_flag) &&
             in_range(p.pulse_flag, 0, 1) && r16(&r, &d.buttons) && pst_r_bytes(&r, d.sticks, 4);
        // The pulse runs exactly while cycles of it are left.
        p.pulse_running = p.pulse_left > 0 ? 1 : 0;
        if (ok && lock_in_block()) ok = rflag(&r, &d.mode_lock) && rflag(&r, &d.configurable);
        if (ok && g_sio_models.pad_ack_model != 0) {
            ok = rflag32(&r, &p.fresh_select[0]) && rflag32(&r, &p.fresh_select[1]) && rflag32(&r, &p.not_pad[0]) &&
                 rflag32(&r, &p.not_pad[1]);
            if (ok && g_sio_models.pad_ack_model == SIO_PAD_ACK_MODEL_DIGITAL) ok = rflag32(&r, &d.first_poll_zero);
        }
        if (ok && g_sio_models.mode_model != 0) ok = rflag(&r, &d.mode_button) && rflag(&r, &d.mode_button_previous);
    }
    return ok && r.cur == r.end;
}

// The tail: what is present overwrites the cleared JogCon bytes, mode lock and analog kind.
bool parse_tail(const uint8_t* tail, uint32_t length) {
    SioPad& d = s_pad;
    d.jog_previous = 0;
    d.jog_command = 0;
    d.jog_force = 0;
    if (!lock_in_block()) d.mode_lock = 0;
    d.analog_kind = 1;
    if (length >= 2) {
        d.jog_previous = static_cast<int8_t>(tail[0]);
        d.jog_command = tail[1];
        if (d.jog_command > 15) return false;
    }
    if (length == tail_bytes()) {
        uint32_t at = 2;
        if (!lock_in_block()) {
            d.mode_lock = tail[at++];
            if (d.mode_lock > 1) return false;
        }
        d.analog_kind = tail[at];
        if (d.analog_kind != 1 && d.analog_kind != 2) return false;
    }
    return true;
}

void stage_live(void) {
    s_port = g_sio;
    s_pad = g_sio_pad;
    s_pad2_staged = false;
    s_timing = g_sio_timing_active;
}

void commit(void) {
    if (!g_psx_render_pass_active) sio_pad_reset_press_stats(g_sio_pad);
    s_pad.stats = g_sio_pad.stats;
    g_sio = s_port;
    g_sio_pad = s_pad;
    // A section without port 2's block (an unconnected pad, or an older save) leaves it as it is.
    if (s_pad2_staged) {
        s_pad2.stats = g_sio_pad2.stats;
        g_sio_pad2 = s_pad2;
    }
    g_sio_timing_active = s_timing;
}

bool parse_section(const uint8_t* data, uint32_t length) {
    if (data == nullptr || !sio_snapshot_shape_ok(length)) return false;
    const uint32_t full = base_bytes();
    stage_live();
    if (length == full + kSioPad2Bytes) {
        if (!sio_pad2_parse(data + full, &s_pad2)) return false;
        s_pad2_staged = true;
        length = full;
    }
    const uint32_t body = length == full - 12 ? body_bytes() - kOlderBodyShortfall
                                              : (length < body_bytes() ? length : body_bytes());
    return parse_body(data, body) && parse_tail(data + body, length - body);
}

}  // namespace

extern "C" int sio_w_mcslot(PstWriter* w, const SioCardProtocol* c) {
    return c != nullptr && pst_w_i32(w, c->state) && pst_w_u8(w, c->command) && w16(w, c->sector) &&
           pst_w_u8(w, c->address_msb) && pst_w_u8(w, c->address_lsb) && pst_w_bytes(w, c->buffer, 128) &&
           pst_w_i32(w, c->index) && pst_w_u8(w, c->checksum) && pst_w_u8(w, c->flag);
}

extern "C" int sio_r_mcslot(PstReader* r, SioCardProtocol* c) {
    return c != nullptr && pst_r_i32(r, &c->state) && pst_r_u8(r, &c->command) && r16(r, &c->sector) &&
           pst_r_u8(r, &c->address_msb) && pst_r_u8(r, &c->address_lsb) && pst_r_bytes(r, c->buffer, 128) &&
           pst_r_i32(r, &c->index) && pst_r_u8(r, &c->checksum) && pst_r_u8(r, &c->flag) && card_cursor_ok(*c);
}

extern "C" int sio_snap_emit(PstWriter* w) {
    const SioPort& p = g_sio;
    const SioPad& d = g_sio_pad;
    const int16_t request = static_cast<int8_t>(d.pending_request);
    int ok = pst_w_u8(w, p.last_tx) && pst_w_u8(w, p.rx) && w16(w, p.stat) && w16(w, p.mode) && w16(w, p.ctrl) &&
             w16(w, p.baud) && pst_w_u8(w, d.type) && pst_w_u8(w, d.connected) && pst_w_i32(w, d.phase) &&
             pst_w_i32(w, p.port) && pst_w_bytes(w, d.reply, 8) && pst_w_u8(w, d.reply_length) &&
             pst_w_u8(w, d.reply_index) && pst_w_u8(w, d.command) && pst_w_u8(w, d.config_mode) &&
             pst_w_i16(w, request);
    ok = ok && pst_w_i32(w, p.card.state) && pst_w_i32(w, p.card_slot) && pst_w_u8(w, p.card.command) &&
         w16(w, p.card.sector) && pst_w_u8(w, p.card.address_msb) && pst_w_u8(w, p.card.address_lsb) &&
         pst_w_bytes(w, p.card.buffer, 128) && pst_w_i32(w, p.card.index) && pst_w_u8(w, p.card.checksum) &&
         pst_w_u8(w, p.card.flag) && sio_w_mcslot(w, &p.slot_card[0]) && sio_w_mcslot(w, &p.slot_card[1]) &&
         pst_w_i32(w, p.device) && pst_w_i32(w, g_sio_timing_active) && pst_w_i32(w, p.shift_active) &&
         pst_w_u8(w, p.shift_byte) && pst_w_i32(w, p.shift_left) && pst_w_i32(w, p.queue_pending) &&
         pst_w_u8(w, p.queue_byte) && pst_w_i32(w, p.shift_irq) && pst_w_i32(w, p.queue_irq) &&
         pst_w_i32(w, p.ack_pending) && pst_w_i32(w, p.ack_left) && pst_w_i32(w, p.ack_irq) &&
         pst_w_i32(w, p.select_kind) && pst_w_i32(w, p.select_bytes) && pst_w_i32(w, p.legacy_armed) &&
         pst_w_i32(w, p.legacy_count) && pst_w_i32(w, p.visible_reads) && pst_w_u8(w, p.ack_kind) &&
         pst_w_u8(w, p.ack_port) && pst_w_u8(w, p.ack_delay) && pst_w_u8(w, p.ack_card_state) &&
         w32(w, p.ack_seq) && w32(w, p.irq_count) && pst_w_bytes(w, d.rumble_map, 6) &&
         pst_w_u8(w, d.small_motor) && pst_w_u8(w, d.large_motor);
    if (!ok || !model_block()) return ok;
    ok = pst_w_i32(w, p.pulse_left) && pst_w_i32(w, p.pulse_flag) && w16(w, d.buttons) && pst_w_bytes(w, d.sticks, 4);
    if (ok && lock_in_block()) ok = pst_w_u8(w, d.mode_lock) && pst_w_u8(w, d.configurable);
    if (ok && g_sio_models.pad_ack_model != 0) {
        ok = pst_w_u8(w, uint8_t(p.fresh_select[0])) && pst_w_u8(w, uint8_t(p.fresh_select[1])) &&
             pst_w_u8(w, uint8_t(p.not_pad[0])) && pst_w_u8(w, uint8_t(p.not_pad[1]));
        if (ok && g_sio_models.pad_ack_model == SIO_PAD_ACK_MODEL_DIGITAL) ok = pst_w_u8(w, uint8_t(d.first_poll_zero));
    }
    if (ok && g_sio_models.mode_model != 0) ok = pst_w_u8(w, d.mode_button) && pst_w_u8(w, d.mode_button_previous);
    return ok;
}

extern "C" uint32_t sio_snapshot_bytes(void) { return base_bytes() + (sio_pad2_in_section() ? kSioPad2Bytes : 0); }

extern "C" void sio_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    PstWriter w{buffer, buffer + sio_snapshot_bytes(), 0};
    if (sio_snap_emit(&w) && emit_tail(&w) && sio_pad2_in_section()) sio_pad2_emit(&w);
}

namespace {
constexpr uint32_t kRegistersEnd = 10;
constexpr uint32_t kPadsEnd = 34;
constexpr uint32_t kCardsEnd = 471;
constexpr uint32_t kPacingEnd = 541;
}  // namespace

extern "C" void sio_snapshot_section_ends(uint32_t out[5]) {
    const uint32_t ends[5] = {kRegistersEnd, kPadsEnd, kCardsEnd, kPacingEnd, sio_snapshot_bytes()};
    std::memcpy(out, ends, sizeof ends);
}

extern "C" void sio_source_survey_sizes(uint32_t out[5]) {
    const uint32_t sizes[5] = {kPadsEnd - kRegistersEnd, kCardsEnd - kPadsEnd, kPacingEnd - kCardsEnd,
                               model_block() ? 0u : 8u, 296};
    std::memcpy(out, sizes, sizeof sizes);
}

extern "C" int sio_snapshot_shape_ok(uint32_t length) {
    const uint32_t full = base_bytes();
    if (length == full || length == full + kSioPad2Bytes) return 1;
    return !any_model() && (length == full - 2 || length == full - 4 || length == full - 12) ? 1 : 0;
}

extern "C" int sio_snapshot_validate(const uint8_t* data, uint32_t length) { return parse_section(data, length) ? 1 : 0; }

extern "C" int sio_snapshot_read(const uint8_t* data, uint32_t length) {
    if (!parse_section(data, length)) return 0;
    commit();
    return 1;
}

extern "C" uint32_t sio_replay_snapshot_bytes(void) { return body_bytes(); }

extern "C" void sio_replay_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    PstWriter w{buffer, buffer + body_bytes(), 0};
    sio_snap_emit(&w);
}

extern "C" int sio_replay_snapshot_shape_ok(uint32_t length) {
    return length == body_bytes() || (!model_block() && length == body_bytes() - kOlderBodyShortfall) ? 1 : 0;
}

extern "C" int sio_replay_snapshot_validate(const uint8_t* data, uint32_t length) {
    stage_live();
    return parse_body(data, length) ? 1 : 0;
}

extern "C" int sio_replay_snapshot_read(const uint8_t* data, uint32_t length) {
    stage_live();
    if (!parse_body(data, length)) return 0;
    commit();
    return 1;
}
