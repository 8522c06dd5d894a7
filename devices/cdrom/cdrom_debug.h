// CD-ROM drive diagnostics: the records of the trace, command, sector, timing and burst rings and
// the functions that read them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum {
    CDROM_TRACE_CAPACITY = 65536,
    CDROM_COMMAND_HISTORY_CAPACITY = 8192,
    CDROM_SECTOR_HISTORY_CAPACITY = 8192,
    CDROM_TIMING_CAPACITY = 4096,
    CDROM_BURST_CAPACITY = 128,
};

struct CdromTraceRecord {
    uint64_t sequence;
    uint64_t cycle;
    uint32_t guest_ra;
    int32_t a;
    int32_t value;
    uint32_t function;
    uint32_t store_pc;
    uint32_t frame;
    uint32_t istat;
    uint8_t kind, extra, index, status, irq_enable, irq_flags, param_count, resp_pos, resp_len, fifo_not_empty, request,
        mode, pending_cmd, pending_active, reading, read_cmd;
    int32_t fifo_position;
    int32_t fifo_length;
    int32_t pending_in;
    int32_t read_delay;
};

// CD-audio Play scheduling, kept in the command record of the Play command it belongs to.
struct CdromPlayDiagnostics {
    uint64_t issue_cycle;
    uint64_t due_cycle;        // playback is due to start
    uint64_t head_step_cycle;  // next head step (0: no head model)
    int32_t seek_from_lba, start_lba, head_lba, head_target;
    uint32_t seek_cycles, jitter, total_delay;
    uint32_t tape_before, tape_after, words_before, words_after;
    uint8_t valid, started, track, motor_on, paused, mode, was_playing, first_sector, setloc_pending, head_moving;
    uint8_t reserved[2];
};
static_assert(sizeof(CdromPlayDiagnostics) == 80);
static_assert(offsetof(CdromPlayDiagnostics, seek_from_lba) == 24);
static_assert(offsetof(CdromPlayDiagnostics, seek_cycles) == 40);
static_assert(offsetof(CdromPlayDiagnostics, tape_before) == 52);
static_assert(offsetof(CdromPlayDiagnostics, valid) == 68);

struct CdromCommandRecord {
    uint64_t sequence;
    uint64_t cycle;
    uint32_t frame;
    uint32_t function;
    uint32_t store_pc;
    uint32_t istat;
    uint8_t kind;
    uint8_t cmd;
    uint8_t param_count;
    uint8_t params[16];
    uint8_t status, request, irq_enable, irq_flags, mode;
    uint8_t setloc[3];
    uint8_t head[3];
    uint8_t read_cmd;
    uint8_t reading;
    uint8_t pending_cmd;
    uint8_t pending_scheduled;
    uint8_t queued_cmd;
    uint8_t busy;
    uint8_t clock_active;
    int32_t tape_position;
    int32_t tape_consumed;
    CdromPlayDiagnostics play;  // valid only in the record of a Play command
    uint8_t resp_len;
    uint8_t resp[16];
};

struct CdromSectorRecord {
    uint64_t sequence;
    int32_t lba;
    int32_t length;
    int32_t frame;
    uint8_t mode, last_kind, header_mode, file, channel, submode, coding, stored, decoded, consumed;
    uint16_t captured;
    uint8_t bytes[128];
};

struct CdromTimingRecord {
    uint64_t sequence;
    uint64_t due;
    uint64_t actual;
    uint64_t armed;
    uint64_t presented;
    int32_t frame;
    int32_t lba;
    uint8_t flags;  // 1 delivered, 2 DMA refill, 4 held, 8 lost, 0x10 armed, 0x20 presented
};

struct CdromBurstRecord {
    int32_t first_frame;
    int32_t last_frame;
    int64_t first_ms;
    int64_t last_ms;
    int32_t sectors;
    int32_t rate;
    int32_t speed;
};

struct CdromDebugSnapshot {
    uint64_t trace_total;
    uint8_t index, status, request, irq_enable, irq_flags, mode, setloc_minute, setloc_second, setloc_frame,
        pending_cmd, queued_cmd, busy, queued_count;
    int32_t disc_present;
    int32_t param_count, resp_pos, resp_len, fifo_position, fifo_not_empty, fifo_length;
    int32_t reading, head_minute, head_second, head_frame;
    uint8_t read_cmd, filter_file, filter_channel, muted;
    int32_t read_delay, irq_due_in, pending_active, pending_due_in, pending_aux, speed, istat, delivered_lba, last_len,
        last_frame;
    uint8_t last_mode, last_kind;
    uint32_t reserved[2];
    uint64_t held, lost, empty_fifo_reads, ring_overruns, consumer_stalls, stall_cycles;
    uint8_t held_ready;
};

struct CdromLastSectorInfo {
    int32_t fifo_not_empty;
    int32_t fifo_position;
    int32_t fifo_length;
    int32_t delivered_lba;
    int32_t last_len;
    int32_t last_frame;
    uint8_t last_mode;
    uint8_t last_kind;
};

uint64_t cdrom_debug_get_trace(const CdromTraceRecord** out);
uint64_t cdrom_debug_get_command_history(const CdromCommandRecord** out);
uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord** out);
void cdrom_debug_clear_trace(void);
void cdrom_debug_clear_command_history(void);
void cdrom_debug_clear_sector_history(void);
void cdrom_debug_snapshot(CdromDebugSnapshot* out);
int cdrom_debug_copy_last_sector(int offset, int max, uint8_t* dst, CdromLastSectorInfo* info);

uint64_t cdrom_timing_total(void);
int cdrom_timing_record(uint64_t sequence, CdromTimingRecord* out);
void cdrom_timing_reset(void);
int cdrom_timing_stats_json(char* buf, int size);

int cdrom_get_bursts(CdromBurstRecord* out, int max);
uint64_t cdrom_get_burst_total(void);
void cdrom_silent_read_stats(uint64_t* stream_starts, uint64_t* silent_reads, uint64_t* longest_run);
uint64_t cdrom_get_dataready_fires(void);

int cdrom_get_setloc_lba(void);
int cdrom_get_stream_start_lba(void);
int cdrom_get_delivered_lba(void);
uint64_t cdrom_get_stream_generation(void);
int cdrom_xa_stream_active(void);
int cdrom_fmv_stream_pending(void);

// Interrupt codes overwritten before the game read them: the count and the first and last case.
// Written by translated code through these names only.
extern uint32_t g_cd_overwrite_count;
extern uint8_t g_cd_overwrite_first_prev;
extern uint8_t g_cd_overwrite_first_new;
extern uint32_t g_cd_overwrite_first_frame;
extern uint8_t g_cd_overwrite_last_prev;
extern uint8_t g_cd_overwrite_last_new;
extern uint32_t g_cd_overwrite_last_frame;

}  // extern "C"

static_assert(offsetof(CdromTraceRecord, kind) == 44);
static_assert(offsetof(CdromTraceRecord, fifo_position) == 60);
static_assert(offsetof(CdromTraceRecord, read_delay) == 72);
static_assert(offsetof(CdromCommandRecord, kind) == 32);
static_assert(offsetof(CdromCommandRecord, params) == 35);
static_assert(offsetof(CdromCommandRecord, status) == 51);
static_assert(offsetof(CdromCommandRecord, setloc) == 56);
static_assert(offsetof(CdromCommandRecord, tape_position) == 72);
static_assert(offsetof(CdromCommandRecord, play) == 80);
static_assert(offsetof(CdromCommandRecord, resp_len) == 160);
static_assert(offsetof(CdromCommandRecord, resp) == 161);
