// CD-ROM drive: reference CD-audio playback. Play seeks to its track with the reference seek time
// and prefetches subchannel Q; each due sector reads its audio and Q block, queues the report of
// report mode and plays through a two-sector delay line; queued reports wait for the clock's
// acknowledgement gate. Also the model's command rules for Stop, MotorOn and Setmode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/disc_access.h"
#include "devices/spu/spu_cd_audio.h"

namespace {

constexpr int kAudioBytes = 2352;
constexpr int kAudioFrames = 588;
constexpr int kSectorsPerAdvance = 64;  // the 64th sector due in one advance is outside the model
constexpr int kPrefetchSectors = 32;
constexpr int kSearchBackSectors = 16;
constexpr uint8_t kLeadOut = 0xAA;

// A situation the model does not cover: the process ends without a message.
[[noreturn]] void end_uncovered(void) {
    std::fflush(stderr);
    std::exit(2);
}

[[noreturn]] void refuse(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::exit(2);
}

bool model_on(void) { return (g_cdrom.source.flags & CD_SRC_CDDA) != 0; }
bool motor_on(void) { return (g_cdrom.status & 0x02) != 0; }

// The Q block of `lba`; false when the disc has none there. Past the disc's last sector it is the
// lead-out's (track 0xAA).
bool read_q(int32_t lba, uint8_t q[12]) {
    int valid = 0;
    if (lba < 0 || iso_read_cdda_subq(g_cdrom.disc, static_cast<uint32_t>(lba), q, 12, &valid) != 1 || valid == 0) {
        return false;
    }
    const uint32_t end = iso_cdda_sector_count(g_cdrom.disc);
    if (end != 0 && static_cast<uint32_t>(lba) >= end) {
        q[1] = kLeadOut;
        q[2] = 0x01;
    }
    return true;
}

void keep_q(const uint8_t q[12]) {
    std::memcpy(g_cdrom.last_subq, q, 12);
    g_cdrom.last_subq_valid = 1;
    g_cdrom.source.cdda.valid_q = 1;
}

// The first valid Q block of `count` sectors from `lba` on, stepping by `step`; true when found.
bool find_q(int32_t lba, int count, int step) {
    uint8_t q[12];
    for (int i = 0; i < count; ++i) {
        if (read_q(lba + i * step, q)) {
            keep_q(q);
            return true;
        }
    }
    return false;
}

// The track that holds `lba`: the last one whose pregap has begun.
int track_holding(int32_t lba, int count) {
    int track = 1;
    for (int t = 1; t <= count; ++t) {
        if (static_cast<int64_t>(iso_cdda_track_pregap_lba(g_cdrom.disc, t)) <= lba) track = t;
    }
    return track;
}

// Playback's end: the delay line emptied, paused, and a one-byte INT4 report queued.
void end_playback(void) {
    CdSourceCdda& a = g_cdrom.source.cdda;
    stop_cdda_playback();
    g_cdrom.paused = 1;
    a.fill = 0;
    a.slot = 0;
    std::memset(a.delay_line, 0, sizeof a.delay_line);
    a.report[0] = g_cdrom.status;
    a.report_kind = 4;
    a.report_length = 1;
}

int16_t sample_at(const uint8_t* bytes, int index) {
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

// Report mode: a report whenever the tens digit of the absolute frame changes, with the relative
// time at odd digits and the absolute time at even ones, and the peak of the channel that the
// absolute seconds' lowest bit names.
void queue_report(const uint8_t q[12], const uint8_t* audio) {
    CdSourceCdda& a = g_cdrom.source.cdda;
    const int32_t digit = q[9] >> 4;
    if (digit == a.report_digit) return;
    a.report_digit = digit;
    const bool relative = (digit & 1) != 0;
    const int right = q[8] & 1;
    int32_t peak = 0;
    for (int i = 0; i < kAudioFrames; ++i) {
        const int32_t v = sample_at(audio, 2 * i + right);
        const int32_t magnitude = v < 0 ? -v : v;
        if (magnitude > peak) peak = magnitude;
    }
    if (peak > 0x7FFF) peak = 0x7FFF;
    peak |= right << 15;
    const uint8_t report[8] = {g_cdrom.status,
                               q[1],
                               q[2],
                               relative ? q[3] : q[7],
                               relative ? static_cast<uint8_t>(q[4] | 0x80) : q[8],
                               relative ? q[5] : q[9],
                               static_cast<uint8_t>(peak & 0xFF),
                               static_cast<uint8_t>(peak >> 8)};
    std::memcpy(a.report, report, 8);
    a.report_kind = 1;
    a.report_length = 8;
}

// Plays the sector stored two steps earlier (nothing while the Q block marks data), and stores the
// new one in its slot.
void through_delay_line(const uint8_t q[12], const uint8_t* audio) {
    CdSourceCdda& a = g_cdrom.source.cdda;
    uint8_t* store = nullptr;
    if (a.fill < 2) {
        store = a.delay_line + ((a.slot + a.fill) & 1) * kAudioBytes;
        ++a.fill;
    } else {
        store = a.delay_line + a.slot * kAudioBytes;
        if ((q[0] & 0x40) == 0) {
            int16_t frames[2 * kAudioFrames];
            for (int i = 0; i < 2 * kAudioFrames; ++i) frames[i] = g_cdrom.muted != 0 ? 0 : sample_at(store, i);
            cd_apply_volume(frames, kAudioFrames);
            spu_cd_audio_push(frames, kAudioFrames);
        }
        a.slot ^= 1;
    }
    std::memcpy(store, audio, kAudioBytes);
}

// One due sector. The first after the seek only finds the Q block behind it and reports playing.
void play_sector(void) {
    CdSourceCdda& a = g_cdrom.source.cdda;
    g_cdrom.cdda_countdown += CD_SECTOR_1X;
    if (a.first_sector != 0) {
        a.first_sector = 0;
        find_q(g_cdrom.cdda_lba, kSearchBackSectors, -1);
        g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x3F) | 0x80);
        return;
    }
    uint8_t q[12];
    const uint8_t track_before = g_cdrom.last_subq[1];
    if (read_q(g_cdrom.cdda_lba, q)) keep_q(q);
    else if (a.valid_q == 0) end_uncovered();
    const uint8_t* current = g_cdrom.last_subq;
    if (current[1] == kLeadOut || ((g_cdrom.mode & 0x02) != 0 && current[1] != track_before)) {
        end_playback();
        return;
    }
    uint8_t audio[kAudioBytes];
    if (iso_read_cdda_sector(g_cdrom.disc, static_cast<uint32_t>(g_cdrom.cdda_lba), audio, kAudioBytes) != 1) {
        end_uncovered();
    }
    if ((g_cdrom.mode & 0x04) != 0) queue_report(current, audio);
    through_delay_line(current, audio);
    g_cdrom.cdda_track = cd_unbcd(current[1]);
    ++g_cdrom.cdda_sectors;
    trace_cdrom('d', g_cdrom.cdda_lba, g_cdrom.cdda_track, 0);
    ++g_cdrom.cdda_lba;
    ++a.sectors_read;
}

uint32_t gap(uint64_t due, uint64_t now) {
    if (due <= now) return 0;
    const uint64_t d = due - now;
    return d > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(d);
}

}  // namespace

void source_cdda_play(void) {
    // Play while reading or at double speed is outside the model.
    if (g_cdrom.reading != 0 || (g_cdrom.mode & 0x80) != 0) end_uncovered();
    CdSourceCdda& a = g_cdrom.source.cdda;
    const CdSourceHead& head = g_cdrom.source.head;
    const bool drive = (g_cdrom.source.flags & CD_SRC_DRIVE) != 0;
    const bool numbered = g_cdrom.param_count >= 1 && g_cdrom.param_buf[0] != 0;
    CdromPlayDiagnostics note{};
    note.valid = 1;
    note.issue_cycle = cd_now();
    note.track = g_cdrom.param_count >= 1 ? g_cdrom.param_buf[0] : 0;
    note.motor_on = motor_on() ? 1 : 0;
    note.paused = g_cdrom.paused;
    note.mode = g_cdrom.mode;
    note.was_playing = g_cdrom.cdda_playing != 0 ? 1 : 0;
    note.setloc_pending = g_cdrom.setloc_pending != 0 ? 1 : 0;
    note.head_moving = static_cast<uint8_t>(head.moving);
    note.tape_before = note.tape_after = cd_tape().position;
    note.words_before = note.words_after = g_cdrom.source.clock.words_consumed;
    cd_resp_push(g_cdrom.status);
    set_irq(3);
    if (g_cdrom.cdda_playing != 0 && !numbered && g_cdrom.setloc_pending == 0) {
        // Already playing from where this Play would start: it goes on.
        note.head_lba = cd_head_lba();
        note.start_lba = g_cdrom.cdda_lba;
        note.first_sector = static_cast<uint8_t>(a.first_sector);
        note_play_diagnostics(note);
        return;
    }
    const int count = iso_cdda_track_count(g_cdrom.disc);
    if (count < 1) end_uncovered();
    int track = 0;
    int32_t start = 0;
    if (numbered) {
        track = cd_unbcd(g_cdrom.param_buf[0]);
        if (track > count) track = count;
        start = static_cast<int32_t>(iso_cdda_track_start_lba(g_cdrom.disc, track));
    } else {
        start = g_cdrom.setloc_pending != 0 ? g_cdrom.setloc_lba : cd_head_lba();
        if (start < static_cast<int64_t>(iso_cdda_track_pregap_lba(g_cdrom.disc, 1))) end_uncovered();
        track = track_holding(start, count);
    }
    const int32_t from = drive && head.moving != 0 ? head.lba : cd_head_lba();
    uint32_t jitter = 0;
    const int32_t seek = source_seek_cycles(from, start, &jitter);
    a.valid_q = 0;
    g_cdrom.last_subq_valid = 0;
    find_q(start, kPrefetchSectors, 1);
    g_cdrom.cdda_playing = 1;
    g_cdrom.cdda_ended = 0;
    g_cdrom.cdda_track = track;
    g_cdrom.cdda_lba = start;
    g_cdrom.cdda_countdown = seek;
    g_cdrom.setloc_pending = 0;
    g_cdrom.paused = 0;
    cd_set_head_lba(start);
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x1F) | 0x42);
    a.first_sector = 1;
    a.start_track = numbered ? track : -1;
    a.sectors_read = 0;
    a.fill = 0;
    a.slot = 0;
    a.report_digit = 255;

    note.started = 1;
    note.seek_from_lba = from;
    note.start_lba = start;
    note.head_lba = cd_head_lba();
    note.head_target = drive ? head.target : start;
    note.head_step_cycle = drive ? head.next_step : 0;
    note.jitter = jitter;
    note.total_delay = static_cast<uint32_t>(seek);
    note.seek_cycles = static_cast<uint32_t>(seek) - jitter;
    note.due_cycle = note.issue_cycle + static_cast<uint64_t>(seek);
    note.first_sector = 1;
    note.tape_after = cd_tape().position;
    note.words_after = g_cdrom.source.clock.words_consumed;
    note_play_diagnostics(note);
}

void source_cdda_step(uint32_t elapsed) {
    if (g_cdrom.cdda_playing == 0) return;
    g_cdrom.cdda_countdown -= elapsed > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(elapsed);
    int due = 0;
    while (g_cdrom.cdda_playing != 0 && g_cdrom.cdda_countdown <= 0) {
        if (++due >= kSectorsPerAdvance) end_uncovered();
        play_sector();
        source_cdda_present();
    }
}

void source_cdda_present(void) {
    CdSourceCdda& a = g_cdrom.source.cdda;
    if (a.report_length == 0 || g_cdrom.irq_flags != 0 || cd_now() < g_cdrom.source.clock.ack_gate) return;
    cd_resp_set(a.report, a.report_length);
    a.report_length = 0;
    set_irq(static_cast<uint8_t>(a.report_kind));
    a.report_kind = 0;
    fire_cdrom_irq();
}

uint32_t source_cdda_cycles_to_event(uint64_t now) {
    uint32_t m = 0xFFFFFFFFu;
    if (g_cdrom.cdda_playing != 0) m = g_cdrom.cdda_countdown > 0 ? static_cast<uint32_t>(g_cdrom.cdda_countdown) : 0;
    if (g_cdrom.source.cdda.report_length != 0 && g_cdrom.irq_flags == 0) {
        const uint32_t r = gap(g_cdrom.source.clock.ack_gate, now);
        if (r < m) m = r;
    }
    return m;
}

bool source_cdda_getlocp(void) {
    if (!model_on() || g_cdrom.cdda_playing == 0 || g_cdrom.last_subq_valid == 0) return false;
    const uint8_t* q = g_cdrom.last_subq;
    for (int i : {1, 2, 3, 4, 5, 7, 8, 9}) cd_resp_push(q[i]);
    set_irq(3);
    return true;
}

int32_t source_cdda_second_delay(uint8_t cmd, int32_t fallback) {
    if (!model_on()) return fallback;
    if (cmd == CD_CMD_MOTOR_ON) return 3386880;
    return motor_on() ? 33868 : CD_IRQ_DELAY;
}

void source_cdda_check_mode(uint8_t mode) {
    if (model_on() && (mode & 0x80) != 0 && g_cdrom.cdda_playing != 0) {
        refuse("[CDROM] Source CDDA double speed unqualified");
    }
}
