// CD-ROM drive: the data read stream (sector countdown, ring, held sectors, end of file) and
// CD-audio playback with its reports.
#include "devices/cdrom/cdrom_drive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/disc_access.h"
#include "devices/spu/spu_cd_audio.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/env_switch.h"
#include "runtime/trace/event_ring.h"

static inline bool real_speed_stream(void) { return g_cdrom.xa_active != 0 || (g_cdrom.mode & 0x48) != 0; }

int32_t sector_period(void) { return (g_cdrom.mode & 0x80) != 0 ? CD_SECTOR_2X : CD_SECTOR_1X; }

// The load-acceleration divisor applied to `base`, at least the 500-cycle floor.
static int32_t scaled(int32_t base) {
    int32_t d = CD_DELAY_FLOOR;
    if (g_cdrom.speed > 0) d = base / g_cdrom.speed;
    else if (g_cdrom.speed == 0) d = CD_FRAME_BUDGET / (g_cdrom.instant_rate > 0 ? g_cdrom.instant_rate : 1);
    return d < CD_DELAY_FLOOR ? CD_DELAY_FLOOR : d;
}

int32_t cd_scale_delay(int32_t base) { return g_cdrom.xa_active != 0 ? base : scaled(base); }

// Sector and first-sector delays: real time for XA streams, a warm route's own rate, else scaled.
static int32_t stream_delay(int32_t base) {
    if (real_speed_stream()) return base;
    if (g_cdrom.warm.active != 0) {
        const int32_t d = CD_FRAME_BUDGET / cd_warm_route_speed();
        return d < CD_DELAY_FLOOR ? CD_DELAY_FLOOR : d;
    }
    return scaled(base);
}

int32_t sector_delay_cycles(void) { return stream_delay(sector_period()); }

int32_t implicit_read_seek_cycles(void) {
    if (g_cdrom.setloc_pending == 0) return 0;
    const int32_t head = cd_head_lba();
    const int64_t from = (g_cdrom.status & 0x02) != 0 && head >= 0 ? head : 0;
    const int64_t n = g_cdrom.setloc_lba > from ? g_cdrom.setloc_lba - from : from - g_cdrom.setloc_lba;
    int64_t t = n * 1568 / 15;
    if (t < 20000) t = 20000;
    if ((g_cdrom.status & 0x02) == 0) t += 33868800;
    if (n < 2250) {
        if (g_cdrom.paused != 0) t += (g_cdrom.mode & 0x80) != 0 ? 1237952 : 2475904;
    } else {
        t += 10160640;
    }
    if (t > 0x7FFFFFFF) t = 0x7FFFFFFF;
    if (g_cdrom.xa_active != 0) return static_cast<int32_t>(t);
    return scaled(static_cast<int32_t>(t));
}

void clear_held_sector(void) {
    g_cdrom.held_ready = 0;
    g_cdrom.held_status = 0;
    g_cdrom.held_due = 0;
}

void clear_sector_buffer(void) {
    g_cdrom.fifo.length = 0;
    g_cdrom.fifo.position = 0;
    std::memset(g_cdrom.ring, 0, sizeof g_cdrom.ring);
    g_cdrom.ring_read = 0;
    g_cdrom.ring_write = 0;
    g_cdrom.request &= 0x7F;
}

void stop_read_stream(void) {
    cd_silent_read_close();
    g_cdrom.reading = 0;
    g_cdrom.read_delay = 0;
    g_cdrom.stream_delivered = 0;
    g_cdrom.read_cmd = 0;
    g_cdrom.next_sector_due = 0;
    clear_held_sector();
}

void stop_cdda_playback(void) {
    g_cdrom.cdda_playing = 0;
    g_cdrom.cdda_countdown = 0;
    g_cdrom.cdda_track = 0;
    g_cdrom.cdda_ended = 0;
    g_cdrom.status &= 0x7F;
}

void advance_msf(void) {
    if (++g_cdrom.pos_frame < 75) return;
    g_cdrom.pos_frame = 0;
    if (++g_cdrom.pos_second < 60) return;
    g_cdrom.pos_second = 0;
    ++g_cdrom.pos_minute;
}

static bool bisect_env(void) {
    static int cached = -1;
    if (cached < 0) {
        const char* v = env_switch_text("PSX_RB_CD_BISECT");
        cached = v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0 ? 1 : 0;
    }
    return cached == 1;
}

// Models whose read start is the reference one: the TOC and explicit seeks, the pipeline and the clock.
constexpr uint32_t kReferenceReadStart = CD_SRC_TOC_SEEK | CD_SRC_EXPLICIT_SEEK | CD_SRC_PIPELINE | CD_SRC_CLOCK;

// The reference read start: the seek to the Setloc target or the head position, from two sectors
// past the head position while reading, else from the simulated head while the drive model walks
// it, else from the head position; then the first sector after the pipeline's or the drive's delay.
static int32_t source_start_read_stream(void) {
    const uint32_t flags = g_cdrom.source.flags;
    source_drive_head_update();
    const CdSourceHead& walking = g_cdrom.source.head;
    const int32_t head = cd_head_lba();
    const int32_t start = g_cdrom.setloc_pending != 0 ? g_cdrom.setloc_lba : head;
    const bool simulated = (flags & CD_SRC_DRIVE) != 0 && walking.moving != 0;
    const int32_t from = g_cdrom.reading != 0 ? head + 2 : (simulated ? walking.lba : head);
    const int32_t seek = source_seek_cycles(from, start);
    if ((flags & CD_SRC_CLOCK) != 0) g_cdrom.source.last_read_start_lba = start;
    if ((flags & CD_SRC_DRIVE) != 0) g_cdrom.source.head.settled = 1;
    const bool pipeline = (flags & CD_SRC_PIPELINE) != 0;
    const bool fast = (g_cdrom.mode & 0x80) != 0;
    const int32_t first = pipeline ? (fast ? 677376 : 1354752) : (fast ? 451584 : 903168);
    const int64_t d = static_cast<int64_t>(stream_delay(first)) + seek;
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(d);
}

void start_read_stream(uint8_t cmd) {
    const bool reference = (g_cdrom.source.flags & kReferenceReadStart) != 0;
    const int32_t reference_delay = reference ? source_start_read_stream() : 0;
    const int32_t seek = reference ? 1 : implicit_read_seek_cycles();
    g_cdrom.last_kind = 255;
    cd_silent_read_close();
    g_cdrom.stream_delivered = 0;
    stop_cdda_playback();
    clear_sector_buffer();
    clear_held_sector();
    if ((g_cdrom.mode & 0x40) != 0) {
        cd_reset_xa();
        spu_cd_audio_reset();
    }
    if (g_cdrom.setloc_pending != 0) {
        g_cdrom.pos_minute = g_cdrom.setloc_minute;
        g_cdrom.pos_second = g_cdrom.setloc_second;
        g_cdrom.pos_frame = g_cdrom.setloc_frame;
    }
    g_cdrom.setloc_pending = 0;
    g_cdrom.read_cmd = cmd;
    const int32_t first = (g_cdrom.mode & 0x80) != 0 ? 451584 : 903168;
    const int64_t d64 = reference ? reference_delay : static_cast<int64_t>(stream_delay(first)) + seek;
    const int32_t d = d64 > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(d64);
    cd_timing_note_delay(0, d);
    g_cdrom.next_sector_due = cd_now() + static_cast<uint64_t>(d);
    cd_silent_read_open();
    g_cdrom.reading = 1;
    g_cdrom.read_delay = d;
    g_cdrom.paused = 0;
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x1F) | (seek > 0 ? 0x42 : 0x22));
    event_ring_record_aux(9, 18, static_cast<uint32_t>(d));
    if (bisect_env()) {
        const int64_t due = static_cast<int64_t>(g_cdrom.irq_due) - static_cast<int64_t>(cd_now());
        std::fprintf(stderr,
                     "psxzorv: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
                     "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
                     static_cast<unsigned long long>(cd_now()), interrupts_get_cycles_since_vblank(), g_cdrom.read_delay,
                     g_cdrom.mode, g_cdrom.speed, cmd, cd_head_lba(), g_cdrom.pos_minute, g_cdrom.pos_second,
                     g_cdrom.pos_frame, g_cdrom.irq_flags, g_cdrom.irq_due != 0 ? static_cast<int>(due) : 0);
    }
}

// Fills ring slot `slot` per the whole-sector mode; returns the stored length.
static int32_t fill_slot(CdromSectorSlot& slot, const uint8_t* raw, const uint8_t* user, int32_t lba) {
    std::memset(slot.data, 0, CD_SECTOR_BYTES);
    if ((g_cdrom.mode & 0x20) == 0) {
        std::memcpy(slot.data, user, 2048);
        return 2048;
    }
    if (raw != nullptr) {
        std::memcpy(slot.data, raw + 12, CD_SECTOR_BYTES);
        return CD_SECTOR_BYTES;
    }
    const int32_t a = lba + 150;
    slot.data[0] = cd_bcd(a / 4500);
    slot.data[1] = cd_bcd((a % 4500) / 75);
    slot.data[2] = cd_bcd(a % 75);
    slot.data[3] = 0x02;
    std::memcpy(slot.data + 12, user, 2048);
    return 2060;
}

int read_sector_at_with_raw(int minute, int second, int frame, const uint8_t* supplied) {
    const int32_t lba = cd_msf_lba(minute, second, frame);
    uint8_t raw_buf[2352];
    uint8_t cooked[2048];
    const uint8_t* raw = supplied;
    if (raw == nullptr && lba >= 0 && iso_read_raw_sector(g_cdrom.disc, static_cast<uint32_t>(lba), raw_buf, 2352) == 1) {
        raw = raw_buf;
    }
    const uint8_t* user = cooked;
    uint8_t header_mode = 0;
    uint8_t sub[4] = {0, 0, 0, 0};
    if (raw != nullptr) {
        header_mode = raw[15];
        // A mode 1 sector keeps its user data right after the header.
        user = raw + (header_mode == 1 ? 16 : 24);
        if (header_mode == 2) std::memcpy(sub, raw + 16, 4);
    } else if (lba < 0 || iso_read_sector(g_cdrom.disc, static_cast<uint32_t>(lba), cooked, 2048) != 1) {
        std::memset(cooked, 0, sizeof cooked);
    }
    const uint8_t kind = raw != nullptr ? 1 : 0;
    const bool filter_match = (g_cdrom.mode & 0x08) == 0 || (sub[0] == g_cdrom.filter_file && sub[1] == g_cdrom.filter_channel);

    bool consumed = false;
    bool decoded = false;
    // Mute silences the decoder's output; the sectors still go to the decoder, never to the guest.
    if (header_mode == 2 && (g_cdrom.mode & 0x40) != 0 && (sub[2] & 0x44) == 0x44) {
        if (filter_match) {
            const int coding = sub[3];
            const int rate = (coding >> 2) & 3;
            if (((coding >> 4) & 3) == 0 && rate <= 1) {
                cd_xa_decode_sector(raw, lba, rate == 0 ? 37800 : 18900, coding & 1);
                decoded = true;
                consumed = true;
            } else {
                trace_cdrom('X', lba, coding, 0);
            }
        } else {
            trace_cdrom('a', lba, (sub[0] << 8) | sub[1], 0);
        }
        if ((g_cdrom.mode & 0x08) != 0) consumed = true;
    }
    // The XA end-of-file and reference drive models raise no INT4 for an end-of-file sector.
    const bool eof_ends = (g_cdrom.source.flags & (CD_SRC_XA_EOF | CD_SRC_DRIVE)) == 0;
    if ((sub[2] & 0x84) == 0x84 && filter_match && eof_ends) {
        g_cdrom.data_end_pending = 1;
        if ((g_cdrom.mode & 0x02) != 0) stop_read_stream();
    }

    int32_t length = 2048;
    if (consumed) {
        std::memset(g_cdrom.last_sector_buffer, 0, CD_SECTOR_BYTES);
        std::memcpy(g_cdrom.last_sector_buffer, user, 2048);
    } else {
        const int32_t k = (g_cdrom.ring_write + 1) & 7;
        CdromSectorSlot& slot = g_cdrom.ring[k];
        if (slot.length > 0 && slot.consumed < slot.length) ++g_cdrom_counters.ring_overruns;
        length = fill_slot(slot, raw, user, lba);
        slot.length = length;
        slot.consumed = 0;
        g_cdrom.ring_write = k;
        std::memcpy(g_cdrom.last_sector_buffer, slot.data, CD_SECTOR_BYTES);
        source_dma_stage(slot.data, length);
        cd_note_burst_sector();
        if (g_cdrom.warm.active != 0) ++g_cdrom.warm.sectors;
    }
    g_cdrom.delivered_lba = lba;
    if (g_cdrom.reading != 0) g_cdrom.stream_delivered = 1;
    g_cdrom.last_len = length;
    g_cdrom.last_frame = static_cast<int32_t>(cd_host_frame());
    g_cdrom.last_mode = g_cdrom.mode;
    g_cdrom.last_kind = kind;
    g_cdrom.last_header_mode = header_mode;
    std::memcpy(g_cdrom.last_subheader, sub, 4);
    record_sector_history(lba, length, g_cdrom.mode, 0, g_cdrom.last_sector_buffer, sub, consumed ? 0 : 1,
                          decoded ? 1 : 0, consumed ? 1 : 0);
    trace_cdrom('S', lba, length, kind);
    if (consumed) trace_cdrom('s', lba, (sub[0] << 24) | (sub[1] << 16) | (sub[2] << 8) | sub[3], 0);
    return consumed ? 0 : 1;
}

int deliver_read_sector_with_raw(const uint8_t* raw, uint64_t timing_id) {
    const int stored = read_sector_at_with_raw(g_cdrom.pos_minute, g_cdrom.pos_second, g_cdrom.pos_frame, raw);
    advance_msf();
    if (g_cdrom.data_end_pending != 0) {
        g_cdrom.data_end_pending = 0;
        cd_resp_set(&g_cdrom.status, 1);
        set_irq(4);
        present_cdrom_irq();
        return 1;
    }
    if (!stored) return 0;
    cd_resp_set(&g_cdrom.status, 1);
    g_cdrom.ring_read = g_cdrom.ring_write;
    load_data_fifo(0);
    set_irq(1);
    cd_timing_mark_armed(timing_id);
    present_cdrom_irq();
    ++g_cdrom_counters.dataready_fires;
    return 1;
}

// Under the reference clock a sector waits for the acknowledgement gate.
static bool before_ack_gate(uint64_t now) {
    return (g_cdrom.source.flags & CD_SRC_CLOCK) != 0 && now < g_cdrom.source.clock.ack_gate;
}

void cd_release_held_sector(void) {
    if (g_cdrom.held_due == 0 || cd_now() < g_cdrom.held_due || before_ack_gate(cd_now())) return;
    g_cdrom.held_due = 0;
    if (g_cdrom.held_ready == 0 || g_cdrom.irq_flags != 0) return;
    g_cdrom.held_ready = 0;
    cd_resp_set(&g_cdrom.held_status, 1);
    g_cdrom.ring_read = g_cdrom.held_slot;
    load_data_fifo(0);
    set_irq(1);
    cd_timing_mark_armed(g_cdrom.held_timing);
    present_cdrom_irq();
    ++g_cdrom_counters.dataready_fires;
}

// True while the guest has not taken the last sector: one is held, or an interrupt waits with DMA idle.
static bool consumer_behind(void) {
    return g_cdrom.held_ready != 0 || (g_cdrom.irq_flags != 0 && dma_cdrom_transfer_active() == 0);
}

void cd_read_countdown(uint32_t elapsed) {
    if (g_cdrom.reading == 0) return;
    const int32_t e = elapsed > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(elapsed);
    if (g_cdrom.warm.active != 0 && consumer_behind()) {
        ++g_cdrom.warm.consumer_waits;
        g_cdrom.warm.consumer_wait_cycles += static_cast<uint64_t>(e);
        return;
    }
    if (g_cdrom.xa_active == 0 && (g_cdrom.mode & 0x68) == 0 && g_cdrom.speed != 1 && consumer_behind() &&
        g_cdrom.consumer_stall < sector_period()) {
        g_cdrom.consumer_stall += e;
        ++g_cdrom_counters.consumer_stalls;
        g_cdrom_counters.stall_cycles += static_cast<uint64_t>(e);
        return;
    }
    g_cdrom.read_delay -= e;
    if (g_cdrom.read_delay >= 1) return;

    const uint64_t now = cd_now();
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x9F) | 0x20);
    g_cdrom.paused = 0;
    const uint64_t id = cd_timing_open(cd_head_lba(), g_cdrom.next_sector_due != 0 ? g_cdrom.next_sector_due : now);
    // The reference clock holds every sector that meets a pending interrupt, and one that comes
    // before its acknowledgement gate until that gate.
    const bool clock = (g_cdrom.source.flags & CD_SRC_CLOCK) != 0;
    if (g_cdrom.irq_flags != 0 || before_ack_gate(now)) {
        const int stored = read_sector_at_with_raw(g_cdrom.pos_minute, g_cdrom.pos_second, g_cdrom.pos_frame, nullptr);
        advance_msf();
        if (stored && !clock && dma_cdrom_transfer_active() != 0) {
            g_cdrom.ring_read = g_cdrom.ring_write;
            load_data_fifo(0);
            cd_timing_flag(id, 1 | 2);
        } else if (stored) {
            cd_timing_flag(id, 1 | 4);
            if (g_cdrom.held_ready != 0) {
                ++g_cdrom_counters.lost;
                trace_cdrom('P', g_cdrom.delivered_lba, 0, 0);
                cd_timing_flag(g_cdrom.held_timing, 8);
            }
            g_cdrom.held_ready = 1;
            g_cdrom.held_status = g_cdrom.status;
            g_cdrom.held_slot = g_cdrom.ring_write;
            g_cdrom.held_timing = id;
            if (g_cdrom.irq_flags == 0) g_cdrom.held_due = g_cdrom.source.clock.ack_gate;
            ++g_cdrom_counters.held;
        }
    } else {
        if (cd_fifo_not_empty()) trace_cdrom('O', cd_head_lba(), g_cdrom.fifo.length - g_cdrom.fifo.position, 0);
        if (deliver_read_sector_with_raw(nullptr, id)) cd_timing_flag(id, 1);
    }
    if (g_cdrom.reading == 0) return;
    g_cdrom.consumer_stall = 0;
    const int32_t r = sector_delay_cycles();
    g_cdrom.read_delay += r;
    if (g_cdrom.read_delay < 1) g_cdrom.read_delay = r;
    g_cdrom.next_sector_due = now + static_cast<uint64_t>(g_cdrom.read_delay);
}

int start_cdda_playback(int track) {
    void* disc = g_cdrom.disc;
    const int count = iso_cdda_track_count(disc);
    if (disc == nullptr || count < 1 || track > count) return 0;
    int32_t start = 0;
    if (track == 0) {
        // A pending Setloc chooses the place; otherwise play resumes where the head stands.
        start = g_cdrom.setloc_pending != 0 && g_cdrom.setloc_lba >= 0 ? g_cdrom.setloc_lba : cd_head_lba();
        if (start < 0) start = 0;
        if (static_cast<uint32_t>(start) < iso_cdda_track_pregap_lba(disc, 1)) return 0;
        track = 1;
        for (int t = 1; t <= count; ++t) {
            if (iso_cdda_track_pregap_lba(disc, t) <= static_cast<uint32_t>(start)) track = t;
        }
    } else {
        start = static_cast<int32_t>(iso_cdda_track_start_lba(disc, track));
    }
    if (iso_cdda_track_is_audio(disc, track) == 0) return 0;
    stop_read_stream();
    clear_held_sector();
    spu_cd_audio_reset();
    g_cdrom.cdda_ended = 0;
    g_cdrom.cdda_playing = 1;
    g_cdrom.cdda_countdown = CD_SECTOR_1X;
    g_cdrom.cdda_track = track;
    g_cdrom.cdda_lba = start;
    g_cdrom.setloc_pending = 0;
    cd_set_head_lba(start);
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x1F) | 0x82);
    return 1;
}

static void cdda_report(const int16_t* frames) {
    const int32_t f = (g_cdrom.cdda_lba + 150) % 75;
    if ((g_cdrom.mode & 0x04) == 0 || g_cdrom.irq_flags != 0 || f % 10 != 0) return;
    const int32_t start = static_cast<int32_t>(iso_cdda_track_start_lba(g_cdrom.disc, g_cdrom.cdda_track));
    int peak = 0;
    for (int i = 0; i < 588; ++i) {
        const int v = frames[2 * i] < 0 ? -frames[2 * i] : frames[2 * i];
        if (v > peak) peak = v;
    }
    if (peak > 0x7FFF) peak = 0x7FFF;
    uint8_t r[8];
    r[0] = g_cdrom.status;
    r[1] = cd_bcd(g_cdrom.cdda_track);
    r[2] = g_cdrom.cdda_lba >= start ? 1 : 0;
    if (((f / 10) & 1) != 0) {
        const int32_t rel = g_cdrom.cdda_lba > start ? g_cdrom.cdda_lba - start : start - g_cdrom.cdda_lba;
        r[3] = cd_bcd(rel / 4500);
        r[4] = static_cast<uint8_t>(cd_bcd((rel % 4500) / 75) | 0x80);
        r[5] = cd_bcd(rel % 75);
    } else {
        const int32_t a = g_cdrom.cdda_lba + 150;
        r[3] = cd_bcd(a / 4500);
        r[4] = cd_bcd((a % 4500) / 75);
        r[5] = cd_bcd(a % 75);
    }
    r[6] = static_cast<uint8_t>(peak & 0xFF);
    r[7] = static_cast<uint8_t>(peak >> 8);
    cd_resp_set(r, 8);
    set_irq(1);
    present_cdrom_irq();
}

static inline int16_t sat16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

void cd_apply_volume(int16_t* frames, uint32_t count) {
    const uint8_t* v = g_cdrom.applied_volume;
    if (v[0] == 128 && v[1] == 0 && v[2] == 0 && v[3] == 128) return;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t l = frames[2 * i];
        const int32_t r = frames[2 * i + 1];
        frames[2 * i] = sat16(((l * v[0]) >> 7) + ((r * v[2]) >> 7));
        frames[2 * i + 1] = sat16(((l * v[1]) >> 7) + ((r * v[3]) >> 7));
    }
}

void cd_cdda_step(uint32_t elapsed) {
    if (g_cdrom.cdda_playing == 0) return;
    if ((g_cdrom.source.flags & CD_SRC_CDDA) != 0) {
        source_cdda_step(elapsed);
        return;
    }
    g_cdrom.cdda_countdown -= elapsed > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(elapsed);
    int produced = 0;
    while (g_cdrom.cdda_playing != 0 && g_cdrom.cdda_countdown <= 0 && produced < 16) {
        uint8_t raw[2352];
        if (g_cdrom.cdda_lba < 0 || iso_read_cdda_sector(g_cdrom.disc, static_cast<uint32_t>(g_cdrom.cdda_lba), raw, 2352) != 1) {
            std::memset(raw, 0, sizeof raw);
        }
        int16_t frames[588 * 2];
        for (int i = 0; i < 588 * 2; ++i) frames[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        cdda_report(frames);
        if (g_cdrom.muted != 0) std::memset(frames, 0, sizeof frames);
        cd_apply_volume(frames, 588);
        spu_cd_audio_push(frames, 588);
        ++g_cdrom.cdda_sectors;
        trace_cdrom('d', g_cdrom.cdda_lba, g_cdrom.cdda_track, 0);
        ++g_cdrom.cdda_lba;
        g_cdrom.cdda_countdown += CD_SECTOR_1X;
        ++produced;

        const int count = iso_cdda_track_count(g_cdrom.disc);
        const int track = g_cdrom.cdda_track;
        const uint32_t end = track > 0 && track < count ? iso_cdda_track_pregap_lba(g_cdrom.disc, track + 1)
                                                        : iso_cdda_sector_count(g_cdrom.disc);
        if (end != 0 && static_cast<uint32_t>(g_cdrom.cdda_lba) < end) continue;
        if ((g_cdrom.mode & 0x02) != 0 || track >= count || iso_cdda_track_is_audio(g_cdrom.disc, track + 1) == 0) {
            g_cdrom.cdda_playing = 0;
            g_cdrom.cdda_track = 0;
            g_cdrom.status &= 0x7F;
            g_cdrom.cdda_ended = 1;
        } else {
            g_cdrom.cdda_track = track + 1;
        }
    }
    if (produced == 16 && g_cdrom.cdda_countdown <= 0) g_cdrom.cdda_countdown = CD_SECTOR_1X;
}

void deliver_cdda_data_end(void) {
    if (g_cdrom.cdda_ended == 0 || g_cdrom.irq_flags != 0) return;
    g_cdrom.cdda_ended = 0;
    cd_resp_set(&g_cdrom.status, 1);
    set_irq(4);
    fire_cdrom_irq();
}
