// CD-ROM drive savestate section: writer, validation of every layout version, and restore.
#include "devices/cdrom/cdrom_snapshot.h"

#include "devices/cdrom/cdrom_drive.h"
#include "runtime/pst_writer.h"

#include <cstring>

namespace {

constexpr uint32_t kMagicV1 = 0x32464443u;  // "CDF2"
constexpr uint32_t kMagicV2 = 0x33464443u;  // "CDF3"
constexpr uint32_t kMagicV3 = 0x34464443u;  // "CDF4"
constexpr uint32_t kMagicV4 = 0x35464443u;  // "CDF5"
constexpr uint32_t kMagicV5 = 0x36464443u;  // "CDF6"
constexpr uint32_t kMagicTail = 0x32444353u;  // "SCD2"
constexpr int32_t kHeldDelayLimit = CD_HELD_RELEASE + 1;
constexpr int32_t kLbaLow = -150, kLbaHigh = 450000;

// Staging copy that a section is parsed into before it replaces the live drive, and the tape
// position its reference tail restores.
CdromDriveState s_stage;
uint32_t s_stage_tape_position;

int w32(PstWriter* w, uint32_t v) { return pst_w_i32(w, static_cast<int32_t>(v)); }

// Cycles from `now` until `due`: 0 when none or past, at most 0x7FFFFFFF.
uint32_t gap(uint64_t due, uint64_t now) {
    if (due == 0 || due <= now) return 0;
    const uint64_t d = due - now;
    return d > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(d);
}

// 0 when no held sector is armed, 1 when it is due, else cycles remaining + 1.
uint32_t held_delay(uint64_t due, uint64_t now) {
    if (due == 0) return 0;
    if (due <= now) return 1;
    const uint64_t d = due - now;
    return d >= 0x7FFFFFFFu ? 0x80000000u : static_cast<uint32_t>(d + 1);
}

// The version-5 section; stops at the first append that does not fit.
int emit(PstWriter* w, const CdromDriveState& s, uint64_t now) {
    int ok = pst_w_u8(w, s.index) && pst_w_u8(w, s.status) && pst_w_u8(w, s.request) && pst_w_u8(w, s.irq_enable) &&
             pst_w_u8(w, s.irq_flags) && w32(w, s.irq_presented) && w32(w, s.irq_serial) &&
             w32(w, s.presented_serial) && w32(w, gap(s.irq_due, now)) && pst_w_bytes(w, s.param_buf, 16) &&
             pst_w_i32(w, s.param_count) && pst_w_bytes(w, s.resp_buf, 16) && pst_w_i32(w, s.resp_pos) &&
             pst_w_i32(w, s.resp_len) && pst_w_bytes(w, s.fifo.data, CD_SECTOR_BYTES) &&
             pst_w_i32(w, s.fifo.position) && pst_w_i32(w, s.fifo.length > 0 && s.fifo.position < s.fifo.length) &&
             pst_w_i32(w, s.fifo.length) && pst_w_bytes(w, s.last_sector_buffer, CD_SECTOR_BYTES) &&
             pst_w_i32(w, s.delivered_lba) && pst_w_i32(w, s.last_len) && pst_w_bytes(w, s.last_subq, 12) &&
             w32(w, s.last_subq_valid) && pst_w_i32(w, 0) && pst_w_u8(w, s.last_mode) && pst_w_u8(w, s.last_kind) &&
             pst_w_u8(w, s.last_header_mode) && pst_w_bytes(w, s.last_subheader, 4) && pst_w_u8(w, s.setloc_minute) &&
             pst_w_u8(w, s.setloc_second) && pst_w_u8(w, s.setloc_frame) && pst_w_i32(w, s.setloc_lba) &&
             w32(w, s.setloc_far) && w32(w, s.reading) && pst_w_i32(w, s.pos_minute) && pst_w_i32(w, s.pos_second) &&
             pst_w_i32(w, s.pos_frame) && pst_w_u8(w, s.mode) && pst_w_u8(w, s.read_cmd) && pst_w_i32(w, s.read_delay) &&
             pst_w_u8(w, s.filter_file) && pst_w_u8(w, s.filter_channel) && pst_w_u8(w, s.muted) &&
             w32(w, s.cdda_playing) && pst_w_i32(w, s.cdda_track) && pst_w_i32(w, s.cdda_lba) &&
             pst_w_i32(w, s.cdda_countdown) && w32(w, s.cdda_ended) && w32(w, s.data_end_pending) &&
             pst_w_u64(w, s.cdda_sectors);
    for (int i = 0; ok && i < 4; ++i) ok = pst_w_i32(w, s.xa_hist[i]);
    ok = ok && pst_w_u8(w, s.xa_file) && pst_w_u8(w, s.xa_channel) && pst_w_u8(w, s.xa_coding) &&
         w32(w, s.xa_active) && pst_w_i32(w, s.speed) && pst_w_i32(w, s.game_speed) && pst_w_i32(w, s.instant_rate) &&
         pst_w_u8(w, s.pending_cmd) && w32(w, s.pending_active) &&
         w32(w, s.pending_active != 0 ? gap(s.pending_due, now) : 0) && w32(w, s.pending_aux) &&
         pst_w_u8(w, s.queued_cmd) && pst_w_bytes(w, s.queued_params, 16) && pst_w_i32(w, s.queued_count) &&
         w32(w, s.busy) && pst_w_u8(w, s.held_ready) && pst_w_u8(w, s.held_status);

    ok = ok && w32(w, kMagicV1) && pst_w_i32(w, s.ring_read) && pst_w_i32(w, s.ring_write) &&
         pst_w_i32(w, s.held_slot) && w32(w, held_delay(s.held_due, now));
    for (int i = 0; ok && i < CD_RING_SLOTS; ++i) {
        ok = pst_w_bytes(w, s.ring[i].data, CD_SECTOR_BYTES) && pst_w_i32(w, s.ring[i].consumed) &&
             pst_w_i32(w, s.ring[i].length);
    }
    return ok && w32(w, kMagicV2) && pst_w_u8(w, static_cast<uint8_t>(s.setloc_pending)) && w32(w, kMagicV3) &&
           pst_w_u8(w, s.stream_delivered) && w32(w, kMagicV4) && pst_w_bytes(w, s.pending_volume, 4) &&
           pst_w_bytes(w, s.applied_volume, 4) && w32(w, kMagicV5) && w32(w, s.source.flags) &&
           pst_w_u8(w, s.paused);
}

// Every model but the explicit seek alone keeps state beyond the version-5 part.
bool has_tail(uint32_t flags) { return flags != 0 && flags != CD_SRC_EXPLICIT_SEEK; }

// The reference-model tail: absolute deadlines, lid state and the state of each active model.
int source_snapshot_emit(PstWriter* w, const CdromDriveState& s) {
    const CdSourceState& m = s.source;
    int ok = w32(w, kMagicTail) && w32(w, m.flags) && pst_w_u8(w, s.paused) && pst_w_i32(w, m.last_read_start_lba) &&
             pst_w_u64(w, s.held_due) && pst_w_u64(w, s.pending_due) && pst_w_u64(w, s.irq_due) &&
             pst_w_u64(w, s.next_sector_due) && pst_w_u64(w, s.lid_timer) && pst_w_u8(w, s.lid_open) &&
             pst_w_u8(w, s.shell_latch) && w32(w, s.lid_irq_pending);
    if (ok && (m.flags & CD_SRC_CLOCK) != 0) {
        const CdTape& tape = cd_tape();
        ok = pst_w_u64(w, m.clock.command_gate) && pst_w_u64(w, m.clock.ack_gate) && pst_w_u64(w, m.clock.reset_due) &&
             pst_w_bytes(w, tape.identity, 32) && w32(w, tape.count) && w32(w, tape.position) &&
             w32(w, m.clock.words_consumed) && pst_w_i32(w, m.clock.arg_phase) && pst_w_i32(w, m.clock.args_left);
    }
    if (ok && (m.flags & CD_SRC_CDDA) != 0) {
        const CdSourceCdda& a = m.cdda;
        ok = pst_w_i32(w, a.first_sector) && pst_w_i32(w, a.valid_q) && pst_w_i32(w, a.start_track) &&
             pst_w_i32(w, a.sectors_read) && pst_w_i32(w, a.fill) && pst_w_i32(w, a.slot) &&
             pst_w_i32(w, a.report_digit) && pst_w_bytes(w, a.delay_line, CD_SRC_DELAY_LINE_BYTES) &&
             pst_w_bytes(w, a.report, 8) && pst_w_i32(w, a.report_kind) && pst_w_i32(w, a.report_length);
    }
    if (ok && (m.flags & CD_SRC_DRIVE) != 0) {
        const CdSourceHead& h = m.head;
        ok = pst_w_i32(w, h.moving) && pst_w_i32(w, h.lba) && pst_w_i32(w, h.target) && pst_w_u64(w, h.next_step) &&
             pst_w_i32(w, h.settled) && pst_w_i32(w, h.startup_phase) && pst_w_i32(w, h.reported_lba);
    }
    ok = ok && pst_w_u8(w, m.lid_notice_pending) && pst_w_u8(w, m.lid_notice_byte);
    if (ok && (m.flags & CD_SRC_DMA) != 0) {
        const CdSourceDma& d = m.dma;
        ok = pst_w_bytes(w, d.fifo, CD_SRC_FIFO_BYTES) && pst_w_i32(w, d.position) && pst_w_i32(w, d.size) &&
             pst_w_bytes(w, d.staged, CD_SECTOR_BYTES) && pst_w_i32(w, d.staged_length);
    }
    return ok;
}

// The tail's size for the running flags.
uint32_t tail_bytes(uint32_t flags) {
    if (!has_tail(flags)) return 0;
    CdromDriveState none{};
    none.source.flags = flags;
    PstWriter sizer{nullptr, nullptr, 0};
    source_snapshot_emit(&sizer, none);
    return static_cast<uint32_t>(sizer.count);
}

int version_of(uint32_t size) {
    switch (size) {
    case CDROM_SNAPSHOT_V0_BYTES: return 0;
    case CDROM_SNAPSHOT_V1_BYTES: return 1;
    case CDROM_SNAPSHOT_V2_BYTES: return 2;
    case CDROM_SNAPSHOT_V3_BYTES: return 3;
    case CDROM_SNAPSHOT_V4_BYTES: return 4;
    case CDROM_SNAPSHOT_V5_BYTES: return 5;
    default: return -1;
    }
}

int r32(PstReader* r, uint32_t* v) { return pst_r_i32(r, reinterpret_cast<int32_t*>(v)); }
bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool flag_i32(PstReader* r, int32_t* v) { return pst_r_i32(r, v) && in_range(*v, 0, 1); }
bool lba_i32(PstReader* r, int32_t* v) { return pst_r_i32(r, v) && in_range(*v, kLbaLow, kLbaHigh); }
bool magic(PstReader* r, uint32_t want) {
    uint32_t v = 0;
    return r32(r, &v) && v == want;
}
bool flag_byte(PstReader* r, uint8_t* v) { return pst_r_u8(r, v) && *v <= 1; }
// A 32-bit field of the section that the drive keeps in a byte: refused outside lo..hi.
bool byte_of_i32(PstReader* r, uint8_t* v, int32_t lo, int32_t hi) {
    int32_t x = 0;
    if (!pst_r_i32(r, &x) || !in_range(x, lo, hi)) return false;
    *v = static_cast<uint8_t>(x);
    return true;
}

// Parses the base part into `s`, refusing any index or length outside its buffer. Returns the
// stored irq and pending gaps through `irq_gap` and `pending_gap`.
bool parse_base(PstReader* r, CdromDriveState* s, int32_t* irq_gap, int32_t* pending_gap) {
    int32_t not_empty = 0;
    bool ok = pst_r_u8(r, &s->index) && pst_r_u8(r, &s->status) && pst_r_u8(r, &s->request) &&
              pst_r_u8(r, &s->irq_enable) && pst_r_u8(r, &s->irq_flags) && r32(r, &s->irq_presented) &&
              r32(r, &s->irq_serial) && r32(r, &s->presented_serial) && pst_r_i32(r, irq_gap) &&
              pst_r_bytes(r, s->param_buf, 16) && byte_of_i32(r, &s->param_count, 0, 16) && pst_r_bytes(r, s->resp_buf, 16) &&
              byte_of_i32(r, &s->resp_pos, 0, 16) && byte_of_i32(r, &s->resp_len, 0, 16) &&
              pst_r_bytes(r, s->fifo.data, CD_SECTOR_BYTES) && pst_r_i32(r, &s->fifo.position) &&
              pst_r_i32(r, &not_empty) && pst_r_i32(r, &s->fifo.length) &&
              pst_r_bytes(r, s->last_sector_buffer, CD_SECTOR_BYTES) && pst_r_i32(r, &s->delivered_lba) &&
              pst_r_i32(r, &s->last_len) && pst_r_bytes(r, s->last_subq, 12) && r32(r, &s->last_subq_valid) &&
              pst_r_i32(r, &s->last_frame) && pst_r_u8(r, &s->last_mode) && pst_r_u8(r, &s->last_kind) &&
              pst_r_u8(r, &s->last_header_mode) && pst_r_bytes(r, s->last_subheader, 4) &&
              pst_r_u8(r, &s->setloc_minute) && pst_r_u8(r, &s->setloc_second) && pst_r_u8(r, &s->setloc_frame) &&
              pst_r_i32(r, &s->setloc_lba) && r32(r, &s->setloc_far) && byte_of_i32(r, &s->reading, 0, 1) &&
              pst_r_i32(r, &s->pos_minute) && pst_r_i32(r, &s->pos_second) && pst_r_i32(r, &s->pos_frame) &&
              pst_r_u8(r, &s->mode) && pst_r_u8(r, &s->read_cmd) && pst_r_i32(r, &s->read_delay) &&
              pst_r_u8(r, &s->filter_file) && pst_r_u8(r, &s->filter_channel) && pst_r_u8(r, &s->muted) &&
              r32(r, &s->cdda_playing) && pst_r_i32(r, &s->cdda_track) && pst_r_i32(r, &s->cdda_lba) &&
              pst_r_i32(r, &s->cdda_countdown) && r32(r, &s->cdda_ended) && r32(r, &s->data_end_pending) &&
              pst_r_u64(r, &s->cdda_sectors);
    for (int i = 0; ok && i < 4; ++i) ok = pst_r_i32(r, &s->xa_hist[i]);
    ok = ok && pst_r_u8(r, &s->xa_file) && pst_r_u8(r, &s->xa_channel) && pst_r_u8(r, &s->xa_coding) &&
         r32(r, &s->xa_active) && pst_r_i32(r, &s->speed) && pst_r_i32(r, &s->game_speed) &&
         pst_r_i32(r, &s->instant_rate) && pst_r_u8(r, &s->pending_cmd) && byte_of_i32(r, &s->pending_active, 0, 1) &&
         pst_r_i32(r, pending_gap) && r32(r, &s->pending_aux) && pst_r_u8(r, &s->queued_cmd) &&
         pst_r_bytes(r, s->queued_params, 16) && pst_r_i32(r, &s->queued_count) && r32(r, &s->busy) &&
         pst_r_u8(r, &s->held_ready) && pst_r_u8(r, &s->held_status);
    // The drive raises INT1..INT5 and the guest acknowledges bits of them: 6, 7 and the high bits
    // are never held.
    return ok && s->index <= 3 && s->irq_flags <= 5 && in_range(s->param_count, 0, 16) &&
           in_range(s->resp_len, 0, 16) && in_range(s->resp_pos, 0, s->resp_len) && in_range(s->fifo.length, 0, CD_SECTOR_BYTES) &&
           in_range(s->fifo.position, 0, s->fifo.length) && in_range(s->last_len, 0, CD_SECTOR_BYTES) &&
           in_range(s->queued_count, 0, 16);
}

// Parses the ring block of version 1 and later; `held` receives the stored held delay.
bool parse_ring(PstReader* r, CdromDriveState* s, uint32_t* held) {
    bool ok = magic(r, kMagicV1) && pst_r_i32(r, &s->ring_read) && pst_r_i32(r, &s->ring_write) &&
              pst_r_i32(r, &s->held_slot) && r32(r, held) && in_range(s->ring_read, 0, 7) &&
              in_range(s->ring_write, 0, 7) && in_range(s->held_slot, 0, 7) && *held <= kHeldDelayLimit;
    for (int i = 0; ok && i < CD_RING_SLOTS; ++i) {
        CdromSectorSlot& slot = s->ring[i];
        ok = pst_r_bytes(r, slot.data, CD_SECTOR_BYTES) && pst_r_i32(r, &slot.consumed) &&
             pst_r_i32(r, &slot.length) && in_range(slot.length, 0, CD_SECTOR_BYTES) &&
             in_range(slot.consumed, 0, slot.length);
    }
    return ok;
}

// Parses the reference tail into `s`, refusing any value outside its range; the tape position
// goes to `tape_position`. `paused` is the version-5 part's copy.
bool source_snapshot_parse(PstReader* r, CdromDriveState* s, uint8_t paused, uint32_t* tape_position) {
    CdSourceState& m = s->source;
    uint32_t flags = 0;
    uint8_t tail_paused = 0;
    bool ok = magic(r, kMagicTail) && r32(r, &flags) && flags == m.flags && flag_byte(r, &tail_paused) &&
              tail_paused == paused && lba_i32(r, &m.last_read_start_lba) && pst_r_u64(r, &s->held_due) &&
              pst_r_u64(r, &s->pending_due) && pst_r_u64(r, &s->irq_due) && pst_r_u64(r, &s->next_sector_due) &&
              pst_r_u64(r, &s->lid_timer) && flag_byte(r, &s->lid_open) && flag_byte(r, &s->shell_latch);
    int32_t lid_irq = 0;
    ok = ok && flag_i32(r, &lid_irq);
    s->lid_irq_pending = static_cast<uint32_t>(lid_irq);
    if (ok && (flags & CD_SRC_CLOCK) != 0) {
        uint8_t identity[32];
        int32_t length = 0, position = 0, consumed = 0;
        ok = pst_r_u64(r, &m.clock.command_gate) && pst_r_u64(r, &m.clock.ack_gate) &&
             pst_r_u64(r, &m.clock.reset_due) && pst_r_bytes(r, identity, 32) && pst_r_i32(r, &length) &&
             pst_r_i32(r, &position) && pst_r_i32(r, &consumed) && pst_r_i32(r, &m.clock.arg_phase) &&
             pst_r_i32(r, &m.clock.args_left) && in_range(position, 0, length) &&
             in_range(length, 0, static_cast<int32_t>(cd_tape().count)) &&
             cd_tape_identity_matches(identity, static_cast<uint32_t>(length)) != 0 &&
             in_range(m.clock.arg_phase, -1, 1) && in_range(m.clock.args_left, 0, 16);
        m.clock.words_consumed = static_cast<uint32_t>(consumed);
        *tape_position = static_cast<uint32_t>(position);
    }
    if (ok && (flags & CD_SRC_CDDA) != 0) {
        CdSourceCdda& a = m.cdda;
        ok = flag_i32(r, &a.first_sector) && flag_i32(r, &a.valid_q) && pst_r_i32(r, &a.start_track) &&
             pst_r_i32(r, &a.sectors_read) && pst_r_i32(r, &a.fill) && flag_i32(r, &a.slot) &&
             pst_r_i32(r, &a.report_digit) && pst_r_bytes(r, a.delay_line, CD_SRC_DELAY_LINE_BYTES) &&
             pst_r_bytes(r, a.report, 8) && pst_r_i32(r, &a.report_kind) && pst_r_i32(r, &a.report_length) &&
             in_range(a.start_track, -1, 255) && in_range(a.fill, 0, 2) &&
             (in_range(a.report_digit, 0, 15) || a.report_digit == 255) && in_range(a.report_kind, 0, 5) &&
             in_range(a.report_length, 0, 8);
    }
    if (ok && (flags & CD_SRC_DRIVE) != 0) {
        CdSourceHead& h = m.head;
        ok = flag_i32(r, &h.moving) && lba_i32(r, &h.lba) && lba_i32(r, &h.target) && pst_r_u64(r, &h.next_step) &&
             flag_i32(r, &h.settled) && pst_r_i32(r, &h.startup_phase) && lba_i32(r, &h.reported_lba) &&
             in_range(h.startup_phase, 0, 3);
    }
    ok = ok && pst_r_u8(r, &m.lid_notice_pending) && pst_r_u8(r, &m.lid_notice_byte);
    if (ok && (flags & CD_SRC_DMA) != 0) {
        CdSourceDma& d = m.dma;
        ok = pst_r_bytes(r, d.fifo, CD_SRC_FIFO_BYTES) && pst_r_i32(r, &d.position) && pst_r_i32(r, &d.size) &&
             pst_r_bytes(r, d.staged, CD_SECTOR_BYTES) && pst_r_i32(r, &d.staged_length) &&
             in_range(d.size, 0, CD_SRC_FIFO_BYTES) && in_range(d.position, 0, d.size) &&
             in_range(d.staged_length, 0, CD_SECTOR_BYTES);
    }
    return ok && r->cur == r->end;
}

void resync_deadlines(CdromDriveState* s, uint64_t now) {
    if (s->reading == 0) s->next_sector_due = 0;
    else s->next_sector_due = now + static_cast<uint64_t>(s->read_delay > 0 ? s->read_delay : 0);
    s->lid_timer = 0;
    s->lid_open = 0;
    s->shell_latch = 0;
    s->lid_irq_pending = 0;
}

// Parses a whole section into `s` (a copy of the live drive) and derives what a restore
// derives; false, with `s` in an unspecified state, when any part is refused.
bool parse_section(const uint8_t* data, uint32_t size, CdromDriveState* s, uint64_t now, uint32_t* tape_position) {
    if (data == nullptr) return false;
    *tape_position = cd_tape().position;
    const uint32_t flags = source_snapshot_flags();  // the running drive's models
    const uint32_t tail = tail_bytes(flags);
    if (tail != 0 && size != CDROM_SNAPSHOT_V5_BYTES + tail) return false;
    if (flags != 0 && tail == 0 && size != CDROM_SNAPSHOT_V5_BYTES) return false;
    const int version = tail != 0 ? 5 : version_of(size);
    if (version < 0) return false;
    PstReader r{data, data + size};

    if (version <= 3) {
        static const uint8_t kStraight[4] = {128, 0, 0, 128};
        std::memcpy(s->pending_volume, kStraight, 4);
        std::memcpy(s->applied_volume, kStraight, 4);
    }
    s->stream_delivered = 0;
    int32_t irq_gap = 0, pending_gap = 0;
    if (!parse_base(&r, s, &irq_gap, &pending_gap)) return false;
    std::memset(s->ring, 0, sizeof s->ring);
    std::memcpy(s->ring[0].data, s->fifo.data, CD_SECTOR_BYTES);
    s->ring[0].length = s->fifo.length;
    s->ring[0].consumed = s->fifo.length;
    s->ring_read = s->ring_write = s->held_slot = 0;
    s->held_due = 0;
    s->setloc_pending = 0;

    if (version >= 1) {
        uint32_t held = 0;
        if (!parse_ring(&r, s, &held)) return false;
        s->held_due = held < 1 ? 0 : now + held - 1;
    }
    uint8_t byte = 0;
    if (version >= 2) {
        if (!magic(&r, kMagicV2) || !flag_byte(&r, &byte)) return false;
        s->setloc_pending = byte;
    }
    if (version >= 3 && (!magic(&r, kMagicV3) || !flag_byte(&r, &s->stream_delivered))) return false;
    if (version >= 4 && (!magic(&r, kMagicV4) || !pst_r_bytes(&r, s->pending_volume, 4) ||
                         !pst_r_bytes(&r, s->applied_volume, 4))) {
        return false;
    }
    if (version >= 5) {
        uint32_t stored = 0;
        if (!magic(&r, kMagicV5) || !r32(&r, &stored) || stored != flags || !flag_byte(&r, &s->paused)) return false;
    } else {
        s->paused = s->reading == 0 && (s->status & 0x02) != 0 ? 1 : 0;
    }

    s->irq_due = irq_gap > 0 ? now + static_cast<uint64_t>(irq_gap) : 0;
    s->pending_due = s->pending_active != 0 ? now + static_cast<uint64_t>(pending_gap > 0 ? pending_gap : 0) : 0;
    resync_deadlines(s, now);
    s->source.lid_notice_pending = 0;
    s->source.lid_notice_byte = 0;
    if (tail != 0) return source_snapshot_parse(&r, s, s->paused, tape_position);
    if (s->disc != nullptr && (s->status & 0x11) == 0x11) {
        s->lid_timer = now + CD_LID_CYCLE;
        s->lid_open = 1;
        s->shell_latch = 1;
    } else if (s->disc != nullptr && (s->status & 0x10) != 0) {
        s->shell_latch = 1;
    }
    return true;
}


// The whole section: the version-5 part, then the reference tail when the models keep one.
int emit_section(PstWriter* w, const CdromDriveState& s, uint64_t now) {
    return emit(w, s, now) && (!has_tail(s.source.flags) || source_snapshot_emit(w, s));
}

}  // namespace

extern "C" uint32_t cdrom_snapshot_bytes(void) {
    PstWriter sizer{nullptr, nullptr, 0};
    emit_section(&sizer, g_cdrom, cd_now());
    return static_cast<uint32_t>(sizer.count);
}

extern "C" void cdrom_snapshot_write(uint8_t* buffer) {
    if (buffer == nullptr) return;
    PstWriter w{buffer, buffer + cdrom_snapshot_bytes(), 0};
    emit_section(&w, g_cdrom, cd_now());
}

extern "C" int cdrom_snapshot_validate(const uint8_t* data, uint32_t size) {
    s_stage = g_cdrom;
    return parse_section(data, size, &s_stage, cd_now(), &s_stage_tape_position) ? 1 : 0;
}

extern "C" int cdrom_snapshot_read(const uint8_t* data, uint32_t size) {
    s_stage = g_cdrom;
    if (!parse_section(data, size, &s_stage, cd_now(), &s_stage_tape_position)) return 0;
    g_cdrom = s_stage;
    cd_tape_set_position(s_stage_tape_position);
    return 1;
}

extern "C" void cdrom_resync_deadlines_after_restore(void) { resync_deadlines(&g_cdrom, cd_now()); }
