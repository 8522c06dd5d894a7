// CD-ROM drive: the command set, with first responses, scheduled second responses and errors.
#include "devices/cdrom/cdrom_drive.h"

#include <cstring>
#include <initializer_list>

#include "devices/cdrom/disc_access.h"
#include "devices/spu/spu_cd_audio.h"
#include "runtime/trace/event_ring.h"

enum { CMD_GETID_DELAY = 33868, CMD_MOTOR_DELAY = 30000, CMD_INIT_DELAY = 131072, CMD_TOC_DELAY = 30000000 };

static bool disc_ready(void) { return g_cdrom.disc != nullptr && g_cdrom.lid_open == 0; }

static void answer(uint8_t kind, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) cd_resp_push(b);
    set_irq(kind);
}

static void schedule_second(uint8_t cmd, int32_t delay) {
    g_cdrom.pending_cmd = cmd;
    g_cdrom.pending_active = 1;
    g_cdrom.pending_aux = 1;
    g_cdrom.pending_due = cd_now() + static_cast<uint64_t>(delay);
}

void cd_reset_xa(void) {
    std::memset(g_cdrom.xa_hist, 0, sizeof g_cdrom.xa_hist);
    g_cdrom.xa_file = 0xFF;
    g_cdrom.xa_channel = 0xFF;
    g_cdrom.xa_coding = 0xFF;
    g_cdrom.xa_active = 0;
}

void cd_set_head_lba(int32_t lba) {
    const int32_t a = lba + 150 < 0 ? 0 : lba + 150;
    g_cdrom.pos_minute = a / 4500;
    g_cdrom.pos_second = (a % 4500) / 75;
    g_cdrom.pos_frame = a % 75;
}

// Appends the BCD minute, second and frame of `lba` (00:00:00 below -150).
static void push_msf(int32_t lba, bool with_frame = true) {
    const int32_t a = lba + 150 < 0 ? 0 : lba + 150;
    cd_resp_push(cd_bcd(a / 4500));
    cd_resp_push(cd_bcd((a % 4500) / 75));
    if (with_frame) cd_resp_push(cd_bcd(a % 75));
}

static bool valid_bcd(uint8_t b, uint8_t max) { return b <= max && (b & 0x0F) <= 9; }

static void cmd_setloc(void) {
    // The console refuses a short parameter list with the wrong-count error.
    if (g_cdrom.param_count < 3) {
        answer(5, {static_cast<uint8_t>(g_cdrom.status | 1), 0x20});
        return;
    }
    const uint8_t* p = g_cdrom.param_buf;
    if (!valid_bcd(p[0], 0x99) || !valid_bcd(p[1], 0x59) || !valid_bcd(p[2], 0x74)) {
        answer(5, {static_cast<uint8_t>(g_cdrom.status | 1), 0x10});
        return;
    }
    const int32_t previous = g_cdrom.setloc_lba;
    g_cdrom.setloc_minute = static_cast<uint8_t>(cd_unbcd(p[0]));
    g_cdrom.setloc_second = static_cast<uint8_t>(cd_unbcd(p[1]));
    g_cdrom.setloc_frame = static_cast<uint8_t>(cd_unbcd(p[2]));
    g_cdrom.setloc_lba = cd_msf_lba(g_cdrom.setloc_minute, g_cdrom.setloc_second, g_cdrom.setloc_frame);
    ++g_cdrom.stream_generation;
    g_cdrom.setloc_pending = 1;
    const int32_t reference = g_cdrom.delivered_lba >= 0 ? g_cdrom.delivered_lba : previous;
    const int32_t gap = reference > g_cdrom.setloc_lba ? reference - g_cdrom.setloc_lba : g_cdrom.setloc_lba - reference;
    g_cdrom.setloc_far = gap > 16 ? 1 : 0;
    warm_route_on_setloc(g_cdrom.setloc_lba);
    answer(3, {g_cdrom.status});
}

static void cmd_play(void) {
    if (g_cdrom.last_kind == 254) g_cdrom.last_kind = 255;
    if (!disc_ready()) {
        answer(5, {static_cast<uint8_t>(g_cdrom.status | 1)});
        return;
    }
    if ((g_cdrom.source.flags & CD_SRC_CDDA) != 0) {
        source_cdda_play();
        return;
    }
    const int track = g_cdrom.param_count >= 1 ? cd_unbcd(g_cdrom.param_buf[0]) : 0;
    CdromPlayDiagnostics note{};
    note.issue_cycle = cd_now();
    note.seek_from_lba = cd_head_lba();
    note.head_target = g_cdrom.setloc_lba;
    note.track = static_cast<uint8_t>(track);
    note.motor_on = (g_cdrom.status & 0x02) != 0 ? 1 : 0;
    note.paused = g_cdrom.reading == 0 && g_cdrom.cdda_playing == 0 ? 1 : 0;
    note.mode = g_cdrom.mode;
    note.was_playing = g_cdrom.cdda_playing != 0 ? 1 : 0;
    note.setloc_pending = g_cdrom.setloc_pending != 0 ? 1 : 0;
    const int started = start_cdda_playback(track);
    note.valid = 1;
    note.started = static_cast<uint8_t>(started);
    note.start_lba = started ? g_cdrom.cdda_lba : -1;
    note.head_lba = cd_head_lba();
    if (started) {
        // This drive model starts playback one 1x sector time after the command, without a seek.
        note.total_delay = static_cast<uint32_t>(g_cdrom.cdda_countdown);
        note.due_cycle = note.issue_cycle + note.total_delay;
        note.first_sector = 1;
    }
    note_play_diagnostics(note);
    if (!started) {
        if (track != 0) {
            answer(5, {static_cast<uint8_t>(g_cdrom.status | 1), 0x10});
            return;
        }
        stop_read_stream();
        g_cdrom.cdda_ended = 0;
        g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x1F) | 0x82);
    }
    answer(3, {g_cdrom.status});
}

static bool reject_audio_disc_data_read(void) {
    const int tracks = iso_track_count(g_cdrom.disc);
    for (int t = 1; t <= tracks; ++t) {
        if (iso_track_is_audio(g_cdrom.disc, t) == 0) return false;
    }
    return true;
}

static bool read_continues_current_stream(void) {
    if (g_cdrom.reading == 0) return false;
    if (g_cdrom.setloc_pending == 0) return true;
    return g_cdrom.setloc_minute == g_cdrom.pos_minute && g_cdrom.setloc_second == g_cdrom.pos_second &&
           g_cdrom.setloc_frame == g_cdrom.pos_frame;
}

static void cmd_read(uint8_t cmd) {
    if (!disc_ready()) {
        answer(5, {static_cast<uint8_t>(g_cdrom.status | 1)});
        return;
    }
    if (reject_audio_disc_data_read()) {
        answer(5, {static_cast<uint8_t>(g_cdrom.status | 1), 0x40});
        return;
    }
    if (read_continues_current_stream()) {
        g_cdrom.setloc_pending = 0;
        answer(3, {g_cdrom.status});
        return;
    }
    cd_resp_push(static_cast<uint8_t>(g_cdrom.status | 0x02));
    start_read_stream(cmd);
    set_irq(3);
}

static void stop_streams_and_xa(void) {
    stop_read_stream();
    stop_cdda_playback();
    cd_reset_xa();
    spu_cd_audio_reset();
}

static int32_t pause_delay_for(int32_t lba) {
    const int64_t n = lba < 0 ? 0 : lba;
    const int64_t d = n * 42596 / 4500 + 1124584;
    return static_cast<int32_t>((g_cdrom.mode & 0x80) != 0 ? d : 2 * d);
}

static int32_t pause_complete_delay_cycles(void) {
    if (g_cdrom.reading != 0) return pause_delay_for(cd_head_lba());
    if ((g_cdrom.status & 0xA0) != 0) return pause_delay_for(g_cdrom.delivered_lba);
    return CD_IRQ_DELAY;
}

// The reference read-start models: the TOC and explicit seeks, the pipeline and the clock.
static bool reference_read_start(void) {
    return (g_cdrom.source.flags & (CD_SRC_TOC_SEEK | CD_SRC_EXPLICIT_SEEK | CD_SRC_PIPELINE | CD_SRC_CLOCK)) != 0;
}

static void cmd_pause(void) {
    source_drive_head_update();
    const bool reference = reference_read_start();
    const int32_t delay = reference ? source_pause_complete_delay_cycles() : pause_complete_delay_cycles();
    g_cdrom.paused = 1;
    if (!reference && g_cdrom.reading != 0 && g_cdrom.cdda_playing == 0 && g_cdrom.stream_delivered != 0 &&
        g_cdrom.delivered_lba >= 0) {
        cd_set_head_lba(g_cdrom.delivered_lba);
    }
    // Paused audio leaves the head at the next sector, where a Play without a track resumes.
    if (!reference && g_cdrom.cdda_playing != 0) cd_set_head_lba(g_cdrom.cdda_lba);
    stop_streams_and_xa();
    g_cdrom.status &= 0x1F;
    answer(3, {g_cdrom.status});
    schedule_second(CD_CMD_PAUSE, delay);
    cd_timing_note_delay(1, delay);
}

static void cmd_seek(uint8_t cmd) {
    if ((g_cdrom.source.flags & CD_SRC_EXPLICIT_SEEK) != 0) {
        source_explicit_seek(cmd);
        return;
    }
    if (!disc_ready()) {
        answer(5, {static_cast<uint8_t>(g_cdrom.status | 0x05)});
        return;
    }
    const int32_t delay = cd_scale_delay(g_cdrom.setloc_far != 0 ? 1806336 : 2048);
    answer(3, {g_cdrom.status});
    ++g_cdrom.stream_generation;
    stop_streams_and_xa();
    g_cdrom.pos_minute = g_cdrom.setloc_minute;
    g_cdrom.pos_second = g_cdrom.setloc_second;
    g_cdrom.pos_frame = g_cdrom.setloc_frame;
    if (g_cdrom.last_kind == 254) g_cdrom.last_kind = 255;
    g_cdrom.paused = 0;
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x1F) | 0x42);
    schedule_second(cmd, delay);
    cd_timing_note_delay(2, delay);
}

static void cmd_getlocl(void) {
    if ((g_cdrom.status & 0x40) != 0 || g_cdrom.cdda_playing != 0 || g_cdrom.last_kind >= 254) {
        answer(5, {static_cast<uint8_t>(g_cdrom.status | 1), 0x80});
        return;
    }
    push_msf(g_cdrom.delivered_lba >= 0 ? g_cdrom.delivered_lba : cd_head_lba());
    cd_resp_push(g_cdrom.last_header_mode != 0 ? g_cdrom.last_header_mode : 2);
    for (uint8_t b : g_cdrom.last_subheader) cd_resp_push(b);
    set_irq(3);
}

// The models under which GetlocP reports the reference position: the seeks, the pipeline, the
// clock, the drive model and reference CD audio.
constexpr uint32_t kReferencePosition = CD_SRC_TOC_SEEK | CD_SRC_EXPLICIT_SEEK | CD_SRC_PIPELINE | CD_SRC_CLOCK |
                                        CD_SRC_DRIVE | CD_SRC_CDDA;

static void cmd_getlocp(void) {
    if (source_cdda_getlocp()) return;
    int32_t lba = 0;
    int track = 1;
    int32_t start = 0;
    if (g_cdrom.cdda_playing != 0) {
        lba = g_cdrom.cdda_lba;
        track = g_cdrom.cdda_track;
        start = static_cast<int32_t>(iso_cdda_track_start_lba(g_cdrom.disc, track));
    } else if ((g_cdrom.source.flags & kReferencePosition) != 0) {
        lba = source_getlocp_lba();
    } else if (g_cdrom.reading != 0) {
        lba = cd_head_lba();
    } else if ((g_cdrom.stream_delivered != 0 && g_cdrom.paused == 0) || g_cdrom.last_kind == 254) {
        lba = cd_head_lba();
    } else {
        lba = g_cdrom.delivered_lba;
    }
    cd_resp_push(cd_bcd(track));
    cd_resp_push(0x01);
    const int32_t rel = lba - start > 0 ? lba - start : 0;
    cd_resp_push(cd_bcd(rel / 4500));
    cd_resp_push(cd_bcd((rel % 4500) / 75));
    cd_resp_push(cd_bcd(rel % 75));
    push_msf(lba);
    set_irq(3);
}

static void cmd_gettd(void) {
    if (!disc_ready()) {
        answer(5, {static_cast<uint8_t>(g_cdrom.status | 1), 0x80});
        return;
    }
    const uint8_t raw = g_cdrom.param_count >= 1 ? g_cdrom.param_buf[0] : 0;
    const int track = cd_unbcd(raw);
    const uint32_t lba = raw == 0xAA || track == 0 ? iso_cdda_sector_count(g_cdrom.disc)
                                                   : iso_cdda_track_start_lba(g_cdrom.disc, track);
    cd_resp_push(g_cdrom.status);
    push_msf(static_cast<int32_t>(lba), false);
    set_irq(3);
}

static void cmd_test(void) {
    static const uint8_t kVersions[2][4] = {{0x94, 0x09, 0x19, 0xC0}, {0x97, 0x01, 0x10, 0xC2}};
    if ((g_cdrom.source.flags & CD_SRC_CLOCK) != 0 && g_cdrom.param_count >= 1 && g_cdrom.param_buf[0] == 0x05) {
        answer(3, {0x00, 0x00});
        return;
    }
    if (g_cdrom.param_count >= 1 && g_cdrom.param_buf[0] == 0x20) {
        cd_resp_set(kVersions[(g_cdrom.source.flags & CD_SRC_FIRMWARE) != 0 ? 1 : 0], 4);
        set_irq(3);
        return;
    }
    answer(3, {g_cdrom.status});
}

static void run_command(uint8_t cmd) {
    const uint8_t stat = g_cdrom.status;
    source_clock_check_command(cmd);
    if (source_lid_spin_up_answer(cmd)) return;
    switch (cmd) {
    case CD_CMD_GETSTAT: {
        if ((g_cdrom.source.flags & CD_SRC_COLD_STATUS) != 0) {
            // The cold-status model reports the shell as open until a disc is ready, then clears it.
            answer(3, {disc_ready() ? stat : static_cast<uint8_t>(stat | 0x10)});
            if (disc_ready()) g_cdrom.status &= static_cast<uint8_t>(~0x10);
            break;
        }
        // The reference drive model leaves the motor bit as it is.
        const uint8_t motor = (g_cdrom.source.flags & CD_SRC_DRIVE) != 0 ? 0 : 0x02;
        answer(3, {static_cast<uint8_t>(stat | (disc_ready() ? motor : 0x10))});
        if (g_cdrom.lid_open == 0 && g_cdrom.shell_latch != 0) {
            g_cdrom.shell_latch = 0;
            g_cdrom.status &= static_cast<uint8_t>(~0x10);
        }
        break;
    }
    case CD_CMD_SETLOC: cmd_setloc(); break;
    case CD_CMD_PLAY: cmd_play(); break;
    case CD_CMD_READN:
    case CD_CMD_READS: cmd_read(cmd); break;
    case CD_CMD_MOTOR_ON:
        if ((stat & 0x02) != 0) {
            answer(5, {static_cast<uint8_t>(stat | 1), 0x20});
        } else {
            const int32_t delay = source_cdda_second_delay(CD_CMD_MOTOR_ON, cd_scale_delay(CMD_MOTOR_DELAY));
            answer(3, {stat});
            schedule_second(CD_CMD_MOTOR_ON, delay);
            cd_timing_note_delay(3, delay);
        }
        break;
    case CD_CMD_STOP: {
        const int32_t delay = source_cdda_second_delay(CD_CMD_STOP, cd_scale_delay(CMD_MOTOR_DELAY));
        g_cdrom.paused = 0;
        stop_streams_and_xa();
        g_cdrom.status &= 0x1F;
        answer(3, {g_cdrom.status});
        schedule_second(CD_CMD_STOP, delay);
        cd_timing_note_delay(4, delay);
        break;
    }
    case CD_CMD_PAUSE: cmd_pause(); break;
    case CD_CMD_INIT:
        if ((g_cdrom.source.flags & CD_SRC_CLOCK) != 0) {
            if ((g_cdrom.source.flags & CD_SRC_DRIVE) != 0) source_drive_init_command();
            else source_clock_init_command();
            break;
        }
        g_cdrom.paused = disc_ready() ? 1 : 0;
        stop_streams_and_xa();
        g_cdrom.status = disc_ready() ? 0x02 : 0x10;
        g_cdrom.mode = 0x20;  // the console's Init resets the mode to whole-sector reads
        answer(3, {g_cdrom.status});
        schedule_second(CD_CMD_INIT, CMD_INIT_DELAY);
        break;
    case CD_CMD_MUTE:
    case CD_CMD_DEMUTE:
        g_cdrom.muted = cmd == CD_CMD_MUTE ? 1 : 0;
        answer(3, {stat});
        break;
    case CD_CMD_SETFILTER:
        if (g_cdrom.param_count >= 2) {
            g_cdrom.filter_file = g_cdrom.param_buf[0];
            g_cdrom.filter_channel = g_cdrom.param_buf[1];
            cd_reset_xa();
        }
        answer(3, {stat});
        break;
    case CD_CMD_SETMODE:
        if (g_cdrom.param_count >= 1) {
            source_cdda_check_mode(g_cdrom.param_buf[0]);
            g_cdrom.mode = g_cdrom.param_buf[0];
            if ((g_cdrom.mode & 0x40) == 0) {
                cd_reset_xa();
                spu_cd_audio_reset();
            }
        }
        answer(3, {stat});
        break;
    case CD_CMD_GETPARAM: answer(3, {stat, g_cdrom.mode, 0x00, g_cdrom.filter_file, g_cdrom.filter_channel}); break;
    case CD_CMD_GETLOCL: cmd_getlocl(); break;
    case CD_CMD_GETLOCP: cmd_getlocp(); break;
    case CD_CMD_GETTN: {
        const int tracks = g_cdrom.disc != nullptr ? iso_cdda_track_count(g_cdrom.disc) : 1;
        answer(3, {stat, 0x01, cd_bcd(tracks < 1 ? 1 : tracks)});
        break;
    }
    case CD_CMD_GETTD: cmd_gettd(); break;
    case CD_CMD_SEEKL:
    case CD_CMD_SEEKP: cmd_seek(cmd); break;
    case CD_CMD_TEST: cmd_test(); break;
    case CD_CMD_GETID:
        answer(3, {stat});
        schedule_second(CD_CMD_GETID, CMD_GETID_DELAY);
        break;
    case CD_CMD_READTOC:
        if (g_cdrom.last_kind == 254) g_cdrom.last_kind = 255;
        if ((g_cdrom.source.flags & CD_SRC_TOC_SEEK) != 0) {
            source_toc_seek();
            break;
        }
        answer(3, {stat});
        schedule_second(CD_CMD_READTOC, CMD_TOC_DELAY);
        break;
    default: answer(5, {static_cast<uint8_t>(stat | 1), 0x40}); break;  // the console's invalid-command code
    }
}

// Commands that only report: on the console they leave a seek, pause or read in progress alone,
// so a guest polling the status still gets that command's second response.
static bool status_query(uint8_t cmd) {
    switch (cmd) {
    case CD_CMD_GETSTAT:
    case CD_CMD_GETPARAM:
    case CD_CMD_GETLOCL:
    case CD_CMD_GETLOCP:
    case CD_CMD_GETTN:
    case CD_CMD_GETTD:
    case CD_CMD_TEST:
        return true;
    default: return false;
    }
}

void exec_command(uint8_t cmd) {
    source_drive_complete_explicit_seek();
    source_drive_head_update();
    trace_cdrom('C', cmd, g_cdrom.param_count, 0);
    event_ring_record_aux(9, 17, cmd);
    if (g_cdrom.pending_active != 0 && !status_query(cmd)) {
        trace_cdrom('X', g_cdrom.pending_cmd, 0, 0);
        g_cdrom.pending_active = 0;
    }
    uint8_t params[16];
    const int count = g_cdrom.param_count > 16 ? 16 : g_cdrom.param_count;
    std::memcpy(params, g_cdrom.param_buf, 16);
    g_cdrom.resp_pos = 0;
    g_cdrom.resp_len = 0;
    run_command(cmd);
    g_cdrom.param_count = 0;
    fire_cdrom_irq();
    record_command_history('C', cmd, params, count);
    cd_bisect_cmd_log("ISSUE", cmd, params, count);
}

void process_pending(void) {
    if (g_cdrom.pending_active == 0 || cd_now() < g_cdrom.pending_due || g_cdrom.irq_flags != 0) return;
    if ((g_cdrom.source.flags & CD_SRC_CLOCK) != 0 && cd_now() < g_cdrom.source.clock.ack_gate) return;
    const uint8_t cmd = g_cdrom.pending_cmd;
    const uint64_t due = g_cdrom.pending_due;
    g_cdrom.pending_active = 0;
    g_cdrom.pending_due = 0;
    g_cdrom.resp_pos = 0;
    g_cdrom.resp_len = 0;
    uint8_t kind = 2;
    switch (cmd) {
    case CD_CMD_MOTOR_ON: g_cdrom.status |= 0x02; break;
    case CD_CMD_STOP: g_cdrom.status &= 0x1D; break;
    case CD_CMD_PAUSE: g_cdrom.status &= 0xDF; break;
    case CD_CMD_INIT: g_cdrom.last_kind = 255; break;
    case CD_CMD_SEEKL:
    case CD_CMD_SEEKP:
        g_cdrom.status &= 0x1F;
        g_cdrom.last_kind = 254;
        g_cdrom.setloc_far = 0;
        g_cdrom.setloc_pending = 0;
        source_drive_complete_seek(cmd, due);
        break;
    case CD_CMD_GETID:
        if (!disc_ready()) {
            answer(5, {static_cast<uint8_t>(g_cdrom.status | 0x08), 0x80});
            fire_cdrom_irq();
            cd_bisect_cmd_log("DONE", cmd, nullptr, 0);
            return;
        }
        for (uint8_t b : {g_cdrom.status, uint8_t(0x00), uint8_t(0x20), uint8_t(0x00), uint8_t('S'), uint8_t('C'),
                          uint8_t('E'), uint8_t('A')}) {
            cd_resp_push(b);
        }
        set_irq(2);
        fire_cdrom_irq();
        cd_bisect_cmd_log("DONE", cmd, nullptr, 0);
        return;
    case CD_CMD_READTOC: break;
    case CD_CMD_READN:
    case CD_CMD_READS: {
        if (g_cdrom.reading == 0) return;
        const int stored = read_sector_at_with_raw(g_cdrom.pos_minute, g_cdrom.pos_second, g_cdrom.pos_frame, nullptr);
        advance_msf();
        if (!stored) return;
        g_cdrom.ring_read = g_cdrom.ring_write;
        load_data_fifo(0);
        kind = 1;
        break;
    }
    default: return;
    }
    cd_resp_push(g_cdrom.status);
    set_irq(kind);
    fire_cdrom_irq();
    cd_bisect_cmd_log("DONE", cmd, nullptr, 0);
}
