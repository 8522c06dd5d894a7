// CD-ROM drive: the reference timing models. Their switches and flags, the tape of random words
// that drives the reference clock, the clock's gated command queue and reset, the simulated head,
// the reference seek, TOC-seek and Pause timings, the lid models and the reference DMA FIFO.
#include "devices/cdrom/cdrom_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom_drive.h"
#include "devices/spu/spu_cd_audio.h"
#include "runtime/env_switch.h"
#include "runtime/sha256.h"

namespace {

constexpr char kTapeMagic[16] = {'P', 'S', 'X', '-', 'C', 'D', '-', 'R', 'N', 'G', '1', 0, 0, 0, 0, 0};
constexpr uint32_t kCommandArrival = 12315;
constexpr uint32_t kArgumentStep = 1815;
constexpr uint32_t kExecuteStep = 8500;
constexpr uint32_t kAckGate = 2000;

std::vector<uint32_t> s_words;
CdTape s_tape;

[[noreturn]] void refuse(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::exit(2);
}

[[noreturn]] void refuse_value(const char* format, const char* a, const char* b = nullptr) {
    char message[512];
    if (b != nullptr) std::snprintf(message, sizeof message, format, a, b);
    else std::snprintf(message, sizeof message, format, a);
    refuse(message);
}

bool is_one_of(const char* v, std::initializer_list<const char*> values) {
    for (const char* candidate : values) {
        if (std::strcmp(v, candidate) == 0) return true;
    }
    return false;
}

// "default" or unset: off; the reference value: on; anything else ends the process.
bool read_two_way_model(const char* name) {
    const char* v = env_switch_value(name);
    if (v == nullptr || std::strcmp(v, "default") == 0) return false;
    if (std::strcmp(v, "octoshock-2.2.2") == 0) return true;
    refuse_value("[CDROM] Unsupported %s=%s", name, v);
}

bool is_exactly(const char* name, const char* value) {
    const char* v = env_switch_value(name);
    return v != nullptr && std::strcmp(v, value) == 0;
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// SHA-256 of the header a tape of `count` words carries, followed by those words.
void tape_identity(const uint32_t* words, uint32_t count, uint8_t out[32]) {
    uint8_t header[CD_TAPE_HEADER_BYTES];
    std::memcpy(header, kTapeMagic, 16);
    put_u32(header + 16, count);
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, header, sizeof header);
    uint8_t word[4];
    for (uint32_t i = 0; i < count; ++i) {
        put_u32(word, words[i]);
        psx_sha256_update(&ctx, word, 4);
    }
    psx_sha256_final(&ctx, out);
}

// Loads a tape file into `words`; false when it is not a tape.
bool load_words(const char* path, std::vector<uint32_t>* words) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < CD_TAPE_HEADER_BYTES || std::memcmp(bytes.data(), kTapeMagic, 16) != 0) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t count = p[16] | (p[17] << 8) | (p[18] << 16) | (static_cast<uint32_t>(p[19]) << 24);
    if (count < 1 || count > CD_TAPE_MAX_WORDS) return false;
    if (bytes.size() != CD_TAPE_HEADER_BYTES + static_cast<size_t>(count) * 4) return false;
    words->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* w = p + CD_TAPE_HEADER_BYTES + 4 * i;
        (*words)[i] = w[0] | (w[1] << 8) | (w[2] << 16) | (static_cast<uint32_t>(w[3]) << 24);
    }
    return true;
}

void install_tape(std::vector<uint32_t>&& words, uint32_t position) {
    s_words = std::move(words);
    s_tape.words = s_words.data();
    s_tape.count = static_cast<uint32_t>(s_words.size());
    s_tape.position = position;
    tape_identity(s_tape.words, s_tape.count, s_tape.identity);
}

void drop_tape(void) {
    s_words.clear();
    s_tape = CdTape{};
}

// The drive model and its variants; 0 when PSX_CD_DRIVE_MODEL is unset.
uint32_t read_drive_model(bool clock) {
    const char* drive = env_switch_value("PSX_CD_DRIVE_MODEL");
    if (drive == nullptr) {
        if (env_switch_value("PSX_CD_INIT_DRAW_ORDER") != nullptr) {
            refuse("[CDROM] PSX_CD_INIT_DRAW_ORDER needs PSX_CD_DRIVE_MODEL");
        }
        return 0;
    }
    if (!is_one_of(drive, {"octoshock-2.7", "octoshock-2.4.2", "octoshock-2.6.2", "nymashock-1.29.0",
                           "nymashock-1.32.1"})) {
        refuse_value("[CDROM] Unsupported PSX_CD_DRIVE_MODEL=%s", drive);
    }
    if (!clock) refuse("[CDROM] PSX_CD_DRIVE_MODEL needs the source clock tape");
    uint32_t flags = CD_SRC_DRIVE;
    if (std::strcmp(drive, "octoshock-2.6.2") == 0) flags |= CD_SRC_OCTOSHOCK_262;
    if (std::strcmp(drive, "octoshock-2.4.2") == 0) flags |= CD_SRC_OCTOSHOCK_242;
    if (std::strcmp(drive, "octoshock-2.7") == 0) flags |= CD_SRC_OCTOSHOCK_27;
    bool jitter_first = std::strncmp(drive, "octoshock-", 10) == 0;
    if (const char* order = env_switch_value("PSX_CD_INIT_DRAW_ORDER")) {
        if (!is_one_of(order, {"jitter-first", "floor-first"})) {
            refuse_value("[CDROM] Unsupported PSX_CD_INIT_DRAW_ORDER=%s", order);
        }
        jitter_first = std::strcmp(order, "jitter-first") == 0;
    }
    if (jitter_first) flags |= CD_SRC_JITTER_FIRST;
    if ((flags & CD_SRC_OCTOSHOCK_27) != 0 && is_exactly("PSX_CD_TRAY_MODEL", "octoshock-2.10")) {
        flags |= CD_SRC_LID_NOTICE;
    }
    return flags;
}

uint64_t later(uint64_t a, uint64_t b) { return a > b ? a : b; }

uint32_t gap(uint64_t due, uint64_t now) {
    if (due <= now) return 0;
    const uint64_t d = due - now;
    return d > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(d);
}

}  // namespace

int cd_tape_load(const char* path) {
    std::vector<uint32_t> words;
    if (path == nullptr || !load_words(path, &words)) return 0;
    install_tape(std::move(words), 0);
    return 1;
}

int cd_tape_identity_matches(const uint8_t identity[32], uint32_t length) {
    if (length > s_tape.count) return 0;
    uint8_t digest[32];
    tape_identity(s_tape.words, length, digest);
    return std::memcmp(digest, identity, 32) == 0 ? 1 : 0;
}

const CdTape& cd_tape(void) { return s_tape; }

void cd_tape_set_position(uint32_t position) { s_tape.position = position; }

uint32_t cd_tape_draw(uint32_t mask, uint32_t bound) {
    for (;;) {
        if (s_tape.position >= s_tape.count) {
            char message[96];
            std::snprintf(message, sizeof message, "[CDROM] Source clock random tape exhausted at word %u",
                          s_tape.position);
            refuse(message);
        }
        const uint32_t value = s_tape.words[s_tape.position++] & mask;
        if (value <= bound) {
            ++g_cdrom.source.clock.words_consumed;
            return value;
        }
    }
}

uint32_t cd_source_read_settings(void) {
    uint32_t flags = 0;
    if (read_two_way_model("PSX_CD_FIRMWARE_MODEL")) flags |= CD_SRC_FIRMWARE;
    if (read_two_way_model("PSX_CD_XA_EOF_MODEL")) flags |= CD_SRC_XA_EOF;
    if (read_two_way_model("PSX_CD_COLD_STATUS_MODEL")) flags |= CD_SRC_COLD_STATUS;
    if (read_two_way_model("PSX_CD_TOC_SEEK_MODEL")) flags |= CD_SRC_TOC_SEEK;
    if (read_two_way_model("PSX_CD_EXPLICIT_SEEK_MODEL")) flags |= CD_SRC_EXPLICIT_SEEK;
    if (is_exactly("PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline")) flags |= CD_SRC_PIPELINE;

    drop_tape();
    if (const char* path = env_switch_value("PSX_CD_SOURCE_CLOCK_TAPE")) {
        const uint32_t needed = CD_SRC_TOC_SEEK | CD_SRC_EXPLICIT_SEEK | CD_SRC_PIPELINE;
        if ((flags & needed) != needed || cd_tape_load(path) == 0) {
            refuse("[CDROM] Source clock needs a valid tape, source seek models and source pipeline");
        }
        flags |= CD_SRC_CLOCK;
    }
    if (const char* path = env_switch_value("PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION")) {
        std::vector<uint32_t> longer;
        bool ok = (flags & CD_SRC_CLOCK) != 0 && load_words(path, &longer) && longer.size() > s_tape.count;
        if (ok) {
            uint8_t prefix[32];
            tape_identity(longer.data(), s_tape.count, prefix);
            ok = std::memcmp(prefix, s_tape.identity, 32) == 0;
        }
        if (!ok) refuse("[CDROM] Source clock extension must preserve the entire original tape prefix");
        install_tape(std::move(longer), s_tape.position);
    }
    flags |= read_drive_model((flags & CD_SRC_CLOCK) != 0);
    if (const char* cdda = env_switch_value("PSX_CD_CDDA_MODEL")) {
        if (std::strcmp(cdda, "octoshock-2.3") != 0 || (flags & CD_SRC_CLOCK) == 0) {
            refuse("[CDROM] Invalid source CDDA model or missing clock");
        }
        flags |= CD_SRC_CDDA;
    }
    if (is_exactly("PSX_CD_DMA_MODEL", "octoshock-2.2.2")) flags |= CD_SRC_DMA;
    return flags;
}

uint32_t source_snapshot_flags(void) { return g_cdrom.source.flags; }

void source_clock_queue_command(uint8_t cmd) {
    const uint32_t flags = g_cdrom.source.flags;
    if ((flags & CD_SRC_CDDA) != 0 && (cmd == 0x04 || cmd == 0x05)) {
        refuse("[CDROM] Source CDDA scan commands unqualified");
    }
    if (cmd == CD_CMD_PLAY && (flags & CD_SRC_CDDA) == 0) refuse("[CDROM] Source clock CDDA Play seek is not qualified");
    CdSourceClock& clock = g_cdrom.source.clock;
    clock.arg_phase = -1;
    clock.args_left = g_cdrom.param_count;
    clock.command_gate = cd_now() + kCommandArrival + cd_tape_draw(0xFFF, 3000);
    g_cdrom.queued_cmd = cmd;
    g_cdrom.queued_count = g_cdrom.param_count;
    std::memcpy(g_cdrom.queued_params, g_cdrom.param_buf, 16);
    g_cdrom.busy = 1;
    g_cdrom.pending_active = 0;
    g_cdrom.pending_due = 0;
    g_cdrom.param_count = 0;
    trace_cdrom('Q', cmd, g_cdrom.queued_count, 0);
    record_command_history('Q', cmd, g_cdrom.queued_params, g_cdrom.queued_count);
}

void source_clock_parameter_write(void) {
    if (g_cdrom.busy != 0) refuse("[CDROM] Source argument after command write is unqualified");
}

void source_clock_acknowledged(void) { g_cdrom.source.clock.ack_gate = cd_now() + kAckGate; }

void source_clock_release(void) {
    const uint64_t now = cd_now();
    CdSourceClock& clock = g_cdrom.source.clock;
    if (g_cdrom.busy == 0 || g_cdrom.irq_flags != 0 || now < clock.command_gate || now < clock.ack_gate) return;
    if (clock.arg_phase < 1 && clock.args_left > 0) {
        --clock.args_left;
        clock.arg_phase = 0;
        clock.command_gate = now + kArgumentStep;
    } else if (clock.arg_phase < 1) {
        clock.arg_phase = 1;
        clock.command_gate = now + kExecuteStep;
    } else {
        cd_run_queued_command();
    }
}

uint32_t source_clock_cycles_to_event(uint64_t now) {
    const CdSourceClock& clock = g_cdrom.source.clock;
    uint32_t m = 0xFFFFFFFFu;
    if (g_cdrom.busy != 0 && g_cdrom.irq_flags == 0) m = gap(later(clock.command_gate, clock.ack_gate), now);
    // The drive model's reset goes on by itself; the clock's own waits for the acknowledgement.
    if (clock.reset_due != 0 && ((g_cdrom.source.flags & CD_SRC_DRIVE) != 0 || g_cdrom.irq_flags == 0)) {
        const bool drive = (g_cdrom.source.flags & CD_SRC_DRIVE) != 0;
        const uint32_t r = gap(drive ? clock.reset_due : later(clock.reset_due, clock.ack_gate), now);
        if (r < m) m = r;
    }
    return m;
}

void source_drive_head_update(void) {
    if ((g_cdrom.source.flags & CD_SRC_DRIVE) == 0) return;
    CdSourceHead& head = g_cdrom.source.head;
    const uint64_t now = cd_now();
    while (head.moving != 0 && head.next_step != ~0ull && now >= head.next_step) {
        head.next_step += (g_cdrom.mode & 0x80) != 0 ? CD_SECTOR_2X : CD_SECTOR_1X;
        head.reported_lba = head.lba;
        const int32_t limit = head.settled != 0 ? head.target + 1 : head.target - 1;
        head.lba = head.lba < limit ? head.lba + 1 : head.lba - 8;
        if (head.lba < -150) head.lba = -150;
    }
}

namespace {

constexpr int64_t kMotorSpinUp = 33868800;
constexpr int64_t kLongSeek = 10160640;
constexpr uint32_t kClockResetDelay = 1136000;
constexpr uint32_t kDriveInitSecond = 4100000;
constexpr uint32_t kPhaseStep = 451584;

bool motor_on(void) { return (g_cdrom.status & 0x02) != 0; }
bool fast(void) { return (g_cdrom.mode & 0x80) != 0; }
uint32_t flags_now(void) { return g_cdrom.source.flags; }

int32_t clamp31(int64_t v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(v); }

// The seek jitter of the clock added to `t`, clamped again; the draw goes to `jitter` when given.
int32_t with_seek_jitter(int32_t t, uint32_t* jitter = nullptr) {
    if ((flags_now() & CD_SRC_CLOCK) == 0) return t;
    const uint32_t j = cd_tape_draw(0x7FFF, 25000);
    if (jitter != nullptr) *jitter = j;
    return clamp31(static_cast<int64_t>(t) + j);
}

// The head's LBA for a seek: the moving head's under the drive model, else the head position.
int32_t seek_origin(void) {
    const CdSourceHead& head = g_cdrom.source.head;
    if ((flags_now() & CD_SRC_DRIVE) != 0 && head.moving != 0) return head.lba;
    return cd_head_lba() + (g_cdrom.reading != 0 ? 2 : 0);
}

void stop_everything(void) {
    stop_read_stream();
    stop_cdda_playback();
    cd_reset_xa();
    spu_cd_audio_reset();
}

void answer_now(uint8_t kind, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) cd_resp_push(b);
    set_irq(kind);
}

void schedule(uint8_t cmd, int32_t delay) {
    g_cdrom.pending_cmd = cmd;
    g_cdrom.pending_active = 1;
    g_cdrom.pending_aux = 1;
    g_cdrom.pending_due = cd_now() + static_cast<uint64_t>(delay);
}

void place_head_at_target_msf(void) {
    g_cdrom.pos_minute = 0;
    g_cdrom.pos_second = 2;
    g_cdrom.pos_frame = 0;
    g_cdrom.setloc_minute = 0;
    g_cdrom.setloc_second = 2;
    g_cdrom.setloc_frame = 0;
}

// The reference seek time from `from` to `target` before the clock's jitter.
int32_t seek_before_jitter(int32_t from, int32_t target) {
    const int64_t a = motor_on() ? from : 0;
    const int64_t n = target > a ? target - a : a - target;
    int64_t t = n * 1568 / 15;
    if (t < 20000) t = 20000;
    if (!motor_on()) t += kMotorSpinUp;
    if (n >= 2250) {
        t += kLongSeek;
    } else if (g_cdrom.paused != 0) {
        t += fast() ? 1237952 : 2475904;
    } else if ((flags_now() & CD_SRC_DRIVE) != 0 && n >= 3 && n <= 11) {
        t += fast() ? 903168 : 1806336;
    }
    return clamp31(t);
}

}  // namespace

int32_t source_seek_cycles(int32_t from, int32_t target, uint32_t* jitter) {
    if (jitter != nullptr) *jitter = 0;
    return with_seek_jitter(seek_before_jitter(from, target), jitter);
}

void source_explicit_seek(uint8_t cmd) {
    if (g_cdrom.disc == nullptr || g_cdrom.lid_open != 0) {
        answer_now(5, {static_cast<uint8_t>(g_cdrom.status | 0x05)});
        return;
    }
    const int32_t periods = cmd == CD_CMD_SEEKL ? ((flags_now() & CD_SRC_DRIVE) != 0 ? 2 : 1) : 0;
    const int32_t delay = clamp31(static_cast<int64_t>(source_seek_cycles(seek_origin(), g_cdrom.setloc_lba)) +
                                  static_cast<int64_t>(periods) * sector_period());
    answer_now(3, {g_cdrom.status});
    ++g_cdrom.stream_generation;
    stop_everything();
    clear_held_sector();
    g_cdrom.source.head.moving = 0;
    g_cdrom.paused = 0;
    g_cdrom.pos_minute = g_cdrom.setloc_minute;
    g_cdrom.pos_second = g_cdrom.setloc_second;
    g_cdrom.pos_frame = g_cdrom.setloc_frame;
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x1F) | 0x42);
    schedule(cmd, delay);
    cd_timing_note_delay(2, delay);
}

void source_drive_complete_seek(uint8_t cmd, uint64_t due) {
    if ((flags_now() & CD_SRC_DRIVE) == 0) return;
    CdSourceHead& head = g_cdrom.source.head;
    if (head.moving != 0 && cmd == CD_CMD_SEEKP) return;
    const int32_t target = g_cdrom.setloc_lba;
    head.moving = 1;
    head.target = target;
    if (cmd == CD_CMD_SEEKP) {
        head.lba = target - 8 < -150 ? -150 : target - 8;
        head.reported_lba = target - 9;
        head.settled = 0;
        head.next_step = due + 2ull * sector_period();
        g_cdrom.status &= 0x1F;
    } else {
        head.lba = target - 6;
        head.settled = 1;
        head.next_step = due + static_cast<uint64_t>(sector_period());
    }
    source_drive_head_update();
}

void source_toc_seek(void) {
    const uint32_t flags = flags_now();
    const CdSourceHead& head = g_cdrom.source.head;
    answer_now(3, {g_cdrom.status});
    int64_t from = g_cdrom.delivered_lba;
    if ((flags & CD_SRC_CLOCK) != 0 && g_cdrom.reading == 0 && g_cdrom.paused != 0) from = cd_head_lba();
    if ((flags & CD_SRC_DRIVE) != 0 && head.moving != 0) from = head.lba;
    if (!motor_on()) from = 0;
    const int64_t n = from < 0 ? -from : from;
    int64_t t = n * 1568 / 15;
    if (t < 20000) t = 20000;
    if (!motor_on()) t += kMotorSpinUp;
    if (n >= 2250) {
        t += kLongSeek;
    } else if (motor_on() && g_cdrom.reading == 0 && g_cdrom.status < 0x20) {
        t += fast() ? 1237952 : 2475904;
    } else if ((flags & CD_SRC_DRIVE) != 0 && n >= 3 && n <= 11) {
        t += fast() ? 903168 : 1806336;
    }
    const int32_t seek = with_seek_jitter(clamp31(t));
    schedule(CD_CMD_READTOC, clamp31(static_cast<int64_t>(seek) + 30000000));
    if ((flags & CD_SRC_DRIVE) != 0) {
        g_cdrom.source.head.target = 0;
        g_cdrom.source.head.settled = 0;
    }
    g_cdrom.paused = 1;
}

int32_t source_pause_complete_delay_cycles(void) {
    const uint32_t flags = flags_now();
    CdSourceHead& head = g_cdrom.source.head;
    const bool drive = (flags & CD_SRC_DRIVE) != 0;
    const bool idle_head = drive && motor_on() && g_cdrom.reading == 0 && g_cdrom.cdda_playing == 0 && g_cdrom.paused == 0;
    if (g_cdrom.reading == 0 && g_cdrom.cdda_playing == 0 && !idle_head && (g_cdrom.status & 0xA0) == 0) {
        return CD_IRQ_DELAY;
    }
    int32_t lba = g_cdrom.delivered_lba;
    if (g_cdrom.reading != 0) {
        lba = cd_head_lba();
        if ((flags & CD_SRC_CLOCK) != 0) {
            lba -= 2;
            if (lba < g_cdrom.source.last_read_start_lba) lba = g_cdrom.source.last_read_start_lba;
        }
    } else if (idle_head) {
        lba = head.moving != 0 ? (head.settled != 0 ? head.lba - 2 : head.lba) : cd_head_lba();
    } else if ((flags & CD_SRC_CDDA) != 0 && g_cdrom.cdda_playing != 0) {
        // Reference CD audio pauses up to four sectors back, where the sectors read still were.
        const int32_t read = g_cdrom.source.cdda.sectors_read;
        g_cdrom.cdda_lba -= read < 4 ? read : 4;
        lba = g_cdrom.cdda_lba;
    }
    cd_set_head_lba(lba);
    if (drive) head = CdSourceHead{1, lba, lba, head.settled, head.startup_phase,
                                   cd_now() + static_cast<uint64_t>(sector_period()), head.reported_lba};
    const int64_t l = lba < 0 && !drive ? 0 : lba;
    int64_t d = l * 42596 / 4500 + 1124584;
    if (!fast()) d *= 2;
    if ((flags & CD_SRC_CLOCK) != 0 && drive) d += cd_tape_draw(0x1FFFF, 100000);
    return clamp31(d);
}

void source_clock_check_command(uint8_t cmd) {
    const uint32_t flags = flags_now();
    if ((flags & CD_SRC_CLOCK) != 0 && (flags & CD_SRC_DRIVE) == 0 && g_cdrom.source.clock.reset_due != 0 &&
        cmd != CD_CMD_GETSTAT && cmd != CD_CMD_INIT) {
        refuse("[CDROM] Source command during drive reset is unqualified");
    }
}

void source_clock_init_command(void) {
    answer_now(3, {g_cdrom.status});
    CdSourceClock& clock = g_cdrom.source.clock;
    if (clock.reset_due != 0) return;
    stop_read_stream();
    stop_cdda_playback();
    clock.reset_due = cd_now() + kClockResetDelay;
    g_cdrom.status = g_cdrom.disc != nullptr ? 0x02 : 0x10;
}

void source_drive_init_command(void) {
    if (g_cdrom.cdda_playing != 0 || (g_cdrom.reading != 0 && (g_cdrom.status & 0x40) != 0)) {
        refuse("[CDROM] Init during CD-DA or an unfinished read seek is outside the qualified drive profile");
    }
    answer_now(3, {g_cdrom.status});
    g_cdrom.muted = 0;
    g_cdrom.mode = 0x20;
    g_cdrom.setloc_pending = 0;
    g_cdrom.setloc_lba = 0;
    CdSourceHead& head = g_cdrom.source.head;
    if (head.startup_phase == 1 || g_cdrom.disc == nullptr || g_cdrom.lid_open != 0) {
        schedule(CD_CMD_INIT, head.startup_phase == 1 ? 256 : 70000);
        return;
    }
    const int32_t from = g_cdrom.reading != 0 ? cd_head_lba() + 2 : (head.moving != 0 ? head.lba : cd_head_lba());
    stop_everything();
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x1F) | 0x42);
    g_cdrom.paused = 0;
    // The seek's jitter and the spin-up floor are drawn in the order the model names.
    const int64_t seek = seek_before_jitter(from, 0);
    uint32_t jitter = 0, spin = 0;
    if ((flags_now() & CD_SRC_JITTER_FIRST) != 0) {
        jitter = cd_tape_draw(0x7FFF, 25000);
        spin = cd_tape_draw(0x3FFFFF, 3250000);
    } else {
        spin = cd_tape_draw(0x3FFFFF, 3250000);
        jitter = cd_tape_draw(0x7FFF, 25000);
    }
    const int64_t wait = seek + jitter > spin ? seek + jitter : spin;
    g_cdrom.source.clock.reset_due = cd_now() + static_cast<uint64_t>(wait);
    head = CdSourceHead{1, 0, 0, head.settled, 1, ~0ull, head.reported_lba};
    schedule(CD_CMD_INIT, kDriveInitSecond);
}

void source_clock_reset_step(void) {
    CdSourceClock& clock = g_cdrom.source.clock;
    const uint64_t now = cd_now();
    if (clock.reset_due == 0 || now < clock.reset_due) return;
    if ((flags_now() & CD_SRC_DRIVE) != 0) {
        CdSourceHead& head = g_cdrom.source.head;
        if (head.settled != 0 && head.startup_phase < 3) {
            // The settled drive spins up in phases, one per 451,584 cycles.
            ++head.startup_phase;
            head.lba = head.startup_phase;
            clock.reset_due += kPhaseStep;
            return;
        }
        const bool phased = head.settled != 0;
        head.lba = phased ? 250 : 248;
        head.next_step = clock.reset_due + (phased ? kPhaseStep : 2 * kPhaseStep);
        head.moving = 1;
        place_head_at_target_msf();
        g_cdrom.status &= static_cast<uint8_t>(~0x40);
        g_cdrom.paused = 1;
        head.startup_phase = 0;
        clock.reset_due = 0;
        source_drive_head_update();
        return;
    }
    if (g_cdrom.irq_flags != 0 || now < clock.ack_gate) return;
    clock.reset_due = 0;
    g_cdrom.resp_pos = 0;
    g_cdrom.resp_len = 0;
    answer_now(2, {g_cdrom.status});
    fire_cdrom_irq();
    g_cdrom.muted = 0;
    cd_reset_xa();
    spu_cd_audio_reset();
    g_cdrom.mode = 0x20;
    g_cdrom.paused = 1;
    place_head_at_target_msf();
    g_cdrom.setloc_lba = 0;
}

int32_t source_drive_last_decoded(void) {
    const int32_t reported = g_cdrom.source.head.reported_lba;
    return (g_cdrom.source.flags & CD_SRC_DRIVE) != 0 && reported >= 0 ? reported : -1;
}

int32_t source_getlocp_lba(void) {
    const uint32_t flags = flags_now();
    const int32_t head = cd_head_lba();
    if (g_cdrom.reading != 0) {
        const bool seeking = (g_cdrom.status & 0x40) != 0;
        int32_t lba = head;
        if ((flags & (CD_SRC_DRIVE | CD_SRC_PIPELINE)) != 0 && !seeking) ++lba;
        if ((flags & CD_SRC_CLOCK) != 0 && seeking && g_cdrom.read_delay <= sector_delay_cycles()) ++lba;
        return lba;
    }
    source_drive_head_update();
    const int32_t decoded = source_drive_last_decoded();
    if (decoded >= 0) return decoded;
    if (g_cdrom.last_kind == 254) return head;
    return g_cdrom.delivered_lba >= 0 ? g_cdrom.delivered_lba : head;
}

namespace {

constexpr uint32_t kCompatibilityLids = CD_SRC_OCTOSHOCK_262 | CD_SRC_OCTOSHOCK_242 | CD_SRC_OCTOSHOCK_27;

// The halt of a lid change: reading, CD audio, the held sector, XA and the SPU's CD-audio input.
void halt_for_lid(void) {
    stop_everything();
    clear_held_sector();
}

}  // namespace

bool source_lid_open(void) {
    const uint32_t flags = flags_now();
    if ((flags & (CD_SRC_LID_NOTICE | kCompatibilityLids)) == 0) return false;
    source_drive_head_update();
    g_cdrom.lid_open = 1;
    g_cdrom.shell_latch = 1;
    g_cdrom.lid_timer = ~0ull;
    if ((flags & CD_SRC_LID_NOTICE) != 0) {
        g_cdrom.source.lid_notice_pending = 1;
        return true;
    }
    halt_for_lid();
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x02) | ((flags & CD_SRC_OCTOSHOCK_27) != 0 ? 0x10 : 0x14));
    if ((flags & (CD_SRC_OCTOSHOCK_242 | CD_SRC_OCTOSHOCK_27)) != 0) {
        g_cdrom.pending_active = 0;
        g_cdrom.pending_due = 0;
    }
    g_cdrom.lid_irq_pending = (flags & CD_SRC_OCTOSHOCK_27) != 0 ? 0 : 1;
    present_lid_open_irq_if_ready();
    return true;
}

void source_lid_close(void) {
    if ((flags_now() & kCompatibilityLids) == 0) return;
    g_cdrom.status = static_cast<uint8_t>((g_cdrom.status & 0x08) | 0x10);
    g_cdrom.lid_timer = cd_now() + kMotorSpinUp;
}

bool source_lid_spin_up_due(void) {
    if ((flags_now() & kCompatibilityLids) == 0 || g_cdrom.lid_open != 0 || g_cdrom.lid_timer == 0) return false;
    if (cd_now() < g_cdrom.lid_timer) return true;
    g_cdrom.lid_timer = 0;
    g_cdrom.status |= 0x02;
    clear_sector_buffer();
    g_cdrom.delivered_lba = -1;
    CdSourceHead& head = g_cdrom.source.head;
    head.settled = 0;
    head.next_step = ~0ull;
    head.lba = head.target;
    return true;
}

bool source_lid_spin_up_answer(uint8_t cmd) {
    const uint32_t flags = flags_now();
    if ((flags & kCompatibilityLids) == 0 || g_cdrom.lid_open != 0 || g_cdrom.lid_timer == 0) return false;
    const uint8_t stat = static_cast<uint8_t>(g_cdrom.status | 1);
    if ((flags & CD_SRC_OCTOSHOCK_262) != 0) {
        if (cmd != CD_CMD_STOP) return false;
        answer_now(5, {stat, 0x80});
        return true;
    }
    switch (cmd) {
    case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
    case 0x10: case 0x11: case 0x13: case 0x14: case 0x15: case 0x16: case 0x1A: case 0x1B:
        answer_now(5, {stat, 0x80});
        return true;
    case 0x12: case 0x17: case 0x18: case 0x1C: case 0x1D:
        answer_now(5, {stat});
        return true;
    default: return false;
    }
}

void process_source_lid_notice(void) {
    if (g_cdrom.source.lid_notice_pending == 0) return;
    g_cdrom.source.lid_notice_pending = 0;
    const bool busy = g_cdrom.reading != 0 || g_cdrom.cdda_playing != 0 || (g_cdrom.status & 0x40) != 0 ||
                      g_cdrom.paused != 0;
    source_drive_head_update();
    g_cdrom.source.head.moving = 0;
    halt_for_lid();
    g_cdrom.status = 0x10;
    g_cdrom.paused = 0;
    if (g_cdrom.pending_active != 0 || busy) {
        g_cdrom.source.lid_notice_byte = busy ? 0x16 : 0x14;
        g_cdrom.lid_irq_pending = 1;
    }
}

void source_dma_stage(const uint8_t* bytes, int32_t length) {
    if ((flags_now() & CD_SRC_DMA) == 0) return;
    CdSourceDma& d = g_cdrom.source.dma;
    const int32_t n = length < 0 ? 0 : (length > CD_SECTOR_BYTES ? CD_SECTOR_BYTES : length);
    std::memcpy(d.staged, bytes, static_cast<size_t>(n));
    d.staged_length = n;
}

void source_dma_request(uint8_t value) {
    CdSourceDma& d = g_cdrom.source.dma;
    if ((value & 0x80) != 0) {
        if (d.position < d.size) return;
        if (d.staged_length > 0) {
            std::memcpy(d.fifo, d.staged, static_cast<size_t>(d.staged_length));
            d.size = d.staged_length;
            d.staged_length = 0;
            CdromSectorSlot& slot = g_cdrom.ring[g_cdrom.ring_write & 7];
            slot.consumed = slot.length;
        } else {
            // Nothing new: the last staged bytes again, padded with zeros to the whole FIFO.
            std::memcpy(d.fifo, d.staged, sizeof d.staged);
            std::memset(d.fifo + sizeof d.staged, 0, sizeof d.fifo - sizeof d.staged);
            d.size = CD_SRC_FIFO_BYTES;
        }
        d.position = 0;
    } else if ((value & 0x40) != 0) {
        const int32_t left = d.size - d.position;
        d.position += left < 4 ? left : 4;
    } else {
        d.position = 0;
        d.size = 0;
    }
}

int32_t source_dma_remaining(void) { return g_cdrom.source.dma.size - g_cdrom.source.dma.position; }

uint8_t source_dma_read_byte(void) {
    CdSourceDma& d = g_cdrom.source.dma;
    return d.position < d.size ? d.fifo[d.position++] : 0;
}

void source_drive_complete_explicit_seek(void) {
    if ((flags_now() & CD_SRC_EXPLICIT_SEEK) == 0 || g_cdrom.pending_active == 0) return;
    const uint8_t cmd = g_cdrom.pending_cmd;
    if ((cmd != CD_CMD_SEEKL && cmd != CD_CMD_SEEKP) || cd_now() < g_cdrom.pending_due) return;
    // The seek reached its target before this command: its state holds, its INT2 is not given.
    const uint64_t due = g_cdrom.pending_due;
    g_cdrom.pending_active = 0;
    g_cdrom.pending_due = 0;
    g_cdrom.status &= 0x1F;
    g_cdrom.last_kind = 254;
    g_cdrom.setloc_far = 0;
    g_cdrom.setloc_pending = 0;
    source_drive_complete_seek(cmd, due);
}
