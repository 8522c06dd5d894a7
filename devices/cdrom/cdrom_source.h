// CD-ROM drive: the reference timing models (behaviour of named reference cores, for replaying
// and comparing recorded runs): their flags, the random-word tape of the reference clock, the
// clock's command gate, the simulated head, the seek timings, the lid models, the DMA FIFO and
// reference CD-audio playback.
#pragma once

#include <cstdint>

// Reference-model flags; the word is stored in savestates and compared on restore.
enum CdSourceFlag : uint32_t {
    CD_SRC_FIRMWARE = 1u << 0,
    CD_SRC_COLD_STATUS = 1u << 1,
    CD_SRC_TOC_SEEK = 1u << 2,
    CD_SRC_EXPLICIT_SEEK = 1u << 3,
    CD_SRC_PIPELINE = 1u << 4,
    CD_SRC_CLOCK = 1u << 5,
    CD_SRC_DRIVE = 1u << 6,
    CD_SRC_CDDA = 1u << 7,
    CD_SRC_JITTER_FIRST = 1u << 8,
    CD_SRC_XA_EOF = 1u << 9,
    CD_SRC_DMA = 1u << 10,
    CD_SRC_OCTOSHOCK_262 = 1u << 11,
    CD_SRC_OCTOSHOCK_242 = 1u << 12,
    CD_SRC_OCTOSHOCK_27 = 1u << 13,
    CD_SRC_LID_NOTICE = 1u << 14,
};

enum {
    CD_TAPE_HEADER_BYTES = 20,
    CD_TAPE_MAX_WORDS = 1048576,
    CD_SRC_FIFO_BYTES = 4096,
    CD_SRC_DELAY_LINE_BYTES = 2 * 2352,
};

// Reference clock: the command and acknowledgement gates and the command-argument walk.
struct CdSourceClock {
    uint64_t command_gate, ack_gate, reset_due;
    uint32_t words_consumed;
    int32_t arg_phase;      // -1 queued, 0 walking the arguments, 1 ready to execute
    int32_t args_left;
};

// Simulated head of the reference drive model.
struct CdSourceHead {
    int32_t moving, lba, target, settled, startup_phase;
    uint64_t next_step;     // ~0 while stalled
    int32_t reported_lba;   // head LBA before the last step, -1 none
};

// Reference CD audio: playback position, two-sector delay line and the queued report.
struct CdSourceCdda {
    int32_t first_sector, valid_q, start_track, sectors_read, fill, slot, report_digit;
    uint8_t delay_line[CD_SRC_DELAY_LINE_BYTES];
    uint8_t report[8];
    int32_t report_kind, report_length;
};

// Reference DMA: the data FIFO and the staged copy of the last stored sector.
struct CdSourceDma {
    uint8_t fifo[CD_SRC_FIFO_BYTES];
    int32_t position, size;
    uint8_t staged[2340];
    int32_t staged_length;
};

// The models' dynamic state, kept inside the drive record so that a savestate restores it whole.
struct CdSourceState {
    uint32_t flags;
    CdSourceClock clock;
    CdSourceHead head;
    int32_t last_read_start_lba;
    uint8_t lid_notice_pending, lid_notice_byte;  // byte 0x14 or 0x16
    CdSourceCdda cdda;
    CdSourceDma dma;
};

// Reads the model switches (ending the process on an unsupported value), loads the tape and
// returns the flags word; resets the tape, clock and head.
uint32_t cd_source_read_settings(void);
// The flags word of the running drive.
uint32_t source_snapshot_flags(void);

// Tape of the reference clock: its words, the position of the next draw and its identity (SHA-256
// of the 20-byte header followed by the words).
struct CdTape {
    uint32_t* words;
    uint32_t count;
    uint32_t position;
    uint8_t identity[32];
};

// Loads the tape of the reference clock (PSX_CD_SOURCE_CLOCK_TAPE), its position at the start.
// Answers 0 when the file is not a tape: a wrong magic, a
// word count outside 1..1,048,576, or any byte after the words.
int cd_tape_load(const char* path);
// 1 when the loaded tape's first `length` words, behind their header, hash to `identity`.
int cd_tape_identity_matches(const uint8_t identity[32], uint32_t length);
// The loaded tape (no words when the clock is off).
const CdTape& cd_tape(void);
// Moves the draw position (savestate restore); the caller has checked it against the length.
void cd_tape_set_position(uint32_t position);
// The next tape word whose masked value is at most `bound`, masked; ends the process when the
// tape runs out.
uint32_t cd_tape_draw(uint32_t mask, uint32_t bound);

// Reference clock: the command write, the argument refusal, the acknowledgement, the release of
// the queued command and the next gate for the scheduler.
void source_clock_queue_command(uint8_t cmd);
void source_clock_parameter_write(void);
void source_clock_acknowledged(void);
void source_clock_release(void);
// Cycles until the clock has work (0xFFFFFFFF when none).
uint32_t source_clock_cycles_to_event(uint64_t now);

// Walks the simulated head towards its target up to now.
void source_drive_head_update(void);

// The reference seek time from LBA `from` to `target`, with the clock's jitter when it runs (the
// draw goes to `jitter` when given, 0 without the clock).
int32_t source_seek_cycles(int32_t from, int32_t target, uint32_t* jitter = nullptr);
// SeekL / SeekP under the explicit-seek model.
void source_explicit_seek(uint8_t cmd);
// Completes a due reference explicit seek before a new command runs.
void source_drive_complete_explicit_seek(void);
// The drive model's head placement when a seek's second response, due at `due`, is given.
void source_drive_complete_seek(uint8_t cmd, uint64_t due);
// ReadTOC under the TOC-seek model.
void source_toc_seek(void);
// The Pause delay of the reference read-start models; also moves the head where it pauses.
int32_t source_pause_complete_delay_cycles(void);
// Ends the process for a command the clock's pending reset does not cover.
void source_clock_check_command(uint8_t cmd);
// Init under the clock without the drive model, and under the drive model.
void source_clock_init_command(void);
void source_drive_init_command(void);
// Completes the pending reference reset once it is due.
void source_clock_reset_step(void);
// The drive model's reported LBA (the head's before its last step), -1 when there is none.
int32_t source_drive_last_decoded(void);
// The position GetlocP reports under the reference models, outside reference CD audio.
int32_t source_getlocp_lba(void);

// Lid models. A replayed tray open under the lid-notice or a compatibility lid model: true when
// the model took it. The tray close and the spin-up after it; true from the spin-up timer while it
// runs (it also completes it). A command the spin-up answers with an error: true when answered.
bool source_lid_open(void);
void source_lid_close(void);
bool source_lid_spin_up_due(void);
bool source_lid_spin_up_answer(uint8_t cmd);
// Takes a pending lid notice (at the next register access or advance).
void process_source_lid_notice(void);

// Reference DMA FIFO: every stored sector is staged; a request write loads, skips or empties the
// FIFO; status bit 6, the data port and DMA read from it.
void source_dma_stage(const uint8_t* bytes, int32_t length);
void source_dma_request(uint8_t value);
int32_t source_dma_remaining(void);
uint8_t source_dma_read_byte(void);

// Reference CD audio (devices/cdrom/source/cdrom_source_cdda.cpp). Play: the track, the seek to
// it and the Q prefetch; ends the process while reading or at double speed.
void source_cdda_play(void);
// The due sectors of the playback: the Q search, the reports and the two-sector delay line.
void source_cdda_step(uint32_t elapsed);
// Presents a queued report once no interrupt is pending and the acknowledgement gate has passed.
void source_cdda_present(void);
// Cycles until the playback or a queued report needs the drive (0xFFFFFFFF when neither).
uint32_t source_cdda_cycles_to_event(uint64_t now);
// GetlocP during playback: the last valid Q block's eight bytes; false when there is none.
bool source_cdda_getlocp(void);
// Stop and MotorOn take the model's second-response delays (`fallback` otherwise); Setmode with
// double speed while audio plays ends the process.
int32_t source_cdda_second_delay(uint8_t cmd, int32_t fallback);
void source_cdda_check_mode(uint8_t mode);
