// CD-ROM drive: the one state record and the operations the drive's files share.
#pragma once

#include <cstdint>

#include "devices/cdrom/cdrom_debug.h"
#include "devices/cdrom/cdrom_source.h"
#include "runtime/clock/host_frame.h"
#include "runtime/cpu_state.h"

enum {
    CD_SECTOR_BYTES = 2340,
    CD_RING_SLOTS = 8,
    CD_WARM_ROUTES = 16,
    CD_WARM_ROUTE_ENTRIES = 64,
    CD_SECTOR_1X = 451584,
    CD_SECTOR_2X = 225792,
    CD_FRAME_BUDGET = 564480,  // cycles of one 60 Hz frame: the base of instant and route delays
    CD_IRQ_DELAY = 5000,
    CD_HELD_RELEASE = 2000,
    CD_DELAY_FLOOR = 500,
    CD_LID_CYCLE = 67737600,  // two seconds
};

// Command bytes the drive answers; any other byte gets the invalid-command error.
enum CdromCommand : uint8_t {
    CD_CMD_GETSTAT = 0x01,
    CD_CMD_SETLOC = 0x02,
    CD_CMD_PLAY = 0x03,
    CD_CMD_READN = 0x06,
    CD_CMD_MOTOR_ON = 0x07,
    CD_CMD_STOP = 0x08,
    CD_CMD_PAUSE = 0x09,
    CD_CMD_INIT = 0x0A,
    CD_CMD_MUTE = 0x0B,
    CD_CMD_DEMUTE = 0x0C,
    CD_CMD_SETFILTER = 0x0D,
    CD_CMD_SETMODE = 0x0E,
    CD_CMD_GETPARAM = 0x0F,
    CD_CMD_GETLOCL = 0x10,
    CD_CMD_GETLOCP = 0x11,
    CD_CMD_GETTN = 0x13,
    CD_CMD_GETTD = 0x14,
    CD_CMD_SEEKL = 0x15,
    CD_CMD_SEEKP = 0x16,
    CD_CMD_TEST = 0x19,
    CD_CMD_GETID = 0x1A,
    CD_CMD_READS = 0x1B,
    CD_CMD_READTOC = 0x1E,
};

struct CdromSectorSlot {
    uint8_t data[CD_SECTOR_BYTES];
    int32_t length;
    int32_t consumed;  // bytes already moved into the data FIFO
};

struct CdromDataFifo {
    uint8_t data[CD_SECTOR_BYTES];
    int32_t position;
    int32_t length;
};

struct CdromWarmRoute {
    int32_t arm_lba;
    uint32_t lbas[CD_WARM_ROUTE_ENTRIES];
    int32_t count;
    int32_t speed;  // sectors per 564,480-cycle frame
};

struct CdromWarmTracker {
    int32_t route_count;
    uint32_t configured, enabled, armed, active;
    int32_t arm_lba;       // -1 none
    int32_t active_route;  // -1 none
    int32_t next_entry;
    int32_t last_lba;      // -1 none
    uint64_t matches, mismatches, sectors, consumer_waits, consumer_wait_cycles;
};

// The whole drive: registers, FIFOs, head and stream, CD audio and XA, lid and host settings.
struct CdromDriveState {
    // Registers, FIFO positions and command and read flags. These bytes lie in the order of the
    // trace record, which copies them whole (its FIFO flag lies between resp_len and request).
    uint8_t index, status, irq_enable, irq_flags, param_count, resp_pos, resp_len;
    uint8_t request, mode, pending_cmd, pending_active, reading, read_cmd;
    uint8_t param_buf[16];
    uint8_t resp_buf[16];

    // Interrupt delivery.
    uint64_t irq_due;
    uint32_t irq_presented, irq_serial, presented_serial;
    int (*exception_probe)(void);

    // Command sequencing.
    uint32_t pending_aux;
    uint64_t pending_due;
    uint8_t queued_cmd;
    uint8_t queued_params[16];
    int32_t queued_count;
    uint32_t busy;

    // Head position and reading.
    int32_t pos_minute, pos_second, pos_frame;
    uint8_t setloc_minute, setloc_second, setloc_frame;
    int32_t setloc_lba;
    uint32_t setloc_pending, setloc_far;
    uint8_t paused;
    uint8_t stream_delivered;
    int32_t read_delay;
    uint64_t next_sector_due;
    int32_t consumer_stall;
    uint8_t held_ready, held_status;
    int32_t held_slot;
    uint64_t held_due;
    uint32_t data_end_pending;
    uint64_t held_timing;  // timing record of the held sector

    // Last delivered sector.
    int32_t delivered_lba, last_len, last_frame;
    uint8_t last_mode, last_kind, last_header_mode;
    uint8_t last_subheader[4];
    uint8_t last_subq[12];  // the reference CD-audio model's last Q block; kept for the savestate
    uint32_t last_subq_valid;

    // CD audio and XA.
    uint32_t cdda_playing;
    int32_t cdda_countdown, cdda_track, cdda_lba;
    uint32_t cdda_ended;
    uint64_t cdda_sectors;
    uint8_t filter_file, filter_channel, muted;
    uint32_t xa_active;
    uint8_t xa_file, xa_channel, xa_coding;
    int32_t xa_hist[4];

    // Disc and host settings.
    void* disc;
    uint8_t lid_open, shell_latch;
    uint32_t lid_irq_pending;
    uint64_t lid_timer;
    int32_t speed = 1, game_speed = 1, instant_rate = 32;
    uint8_t pending_volume[4] = {128, 0, 0, 128};
    uint8_t applied_volume[4] = {128, 0, 0, 128};
    uint64_t stream_generation = 1;

    // Buffers.
    CdromDataFifo fifo;
    CdromSectorSlot ring[CD_RING_SLOTS];
    int32_t ring_read, ring_write;
    uint8_t last_sector_buffer[CD_SECTOR_BYTES];

    // Load acceleration.
    CdromWarmRoute warm_routes[CD_WARM_ROUTES];
    CdromWarmTracker warm;
    int32_t boost_vblanks;

    // Reference timing models (all off by default).
    CdSourceState source;
};

extern CdromDriveState g_cdrom;

// True while the data FIFO holds unread bytes.
inline bool cd_fifo_not_empty(void) { return g_cdrom.fifo.length > 0 && g_cdrom.fifo.position < g_cdrom.fifo.length; }

static inline uint8_t cd_bcd(int v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }
static inline int cd_unbcd(uint8_t b) { return b - 6 * (b >> 4); }
static inline int32_t cd_msf_lba(int m, int s, int f) { return m * 4500 + s * 75 + f - 150; }
static inline int32_t cd_head_lba(void) { return cd_msf_lba(g_cdrom.pos_minute, g_cdrom.pos_second, g_cdrom.pos_frame); }
uint64_t cd_now(void);
void cd_set_head_lba(int32_t lba);

// Registers and interrupts.
void set_irq(uint8_t kind);
void fire_cdrom_irq(void);
void present_cdrom_irq(void);
void load_data_fifo(int force);
void cd_resp_push(uint8_t byte);
void cd_resp_set(const uint8_t* bytes, int count);
void cd_run_queued_command(void);

// Command set.
void exec_command(uint8_t cmd);
void process_pending(void);
void cd_reset_xa(void);

// Read and CD-audio streaming.
int32_t sector_period(void);
int32_t cd_scale_delay(int32_t base);
int32_t sector_delay_cycles(void);
int32_t implicit_read_seek_cycles(void);
void start_read_stream(uint8_t cmd);
int read_sector_at_with_raw(int minute, int second, int frame, const uint8_t* raw);
int deliver_read_sector_with_raw(const uint8_t* raw, uint64_t timing_id);
void advance_msf(void);
void stop_read_stream(void);
void stop_cdda_playback(void);
void clear_sector_buffer(void);
void clear_held_sector(void);
int start_cdda_playback(int track);
void deliver_cdda_data_end(void);
void cd_release_held_sector(void);
void cd_read_countdown(uint32_t elapsed);
void cd_cdda_step(uint32_t elapsed);
// The CD volume matrix on stereo frames, saturated to 16 bits; nothing at the identity matrix.
void cd_apply_volume(int16_t* frames, uint32_t count);

// XA-ADPCM.
void cd_xa_decode_sector(const uint8_t* raw, int32_t lba, int rate, int stereo);

// Load acceleration.
int cd_warm_route_counts(void);
int32_t cd_warm_route_speed(void);
void warm_route_on_setloc(int32_t lba);
void cd_warm_tracker_reset(void);

// Tray.
void process_lid_state(void);
void present_lid_open_irq_if_ready(void);

// Diagnostics.
void trace_cdrom(char kind, int32_t a, int32_t value, uint8_t extra);
// The register read's record ('R', the address and the value); answers the value.
uint32_t trace_cdrom_read(uint32_t address, uint8_t value);
// For the poll skip: whether the newest two records are reads of `address` answering `value` one
// pass of `cycles_apart` apart, whose next would be the same but for its cycle; and the records of
// `count` more such reads, each a pass after the one before.
bool trace_cdrom_read_repeats(uint32_t address, uint8_t value, uint32_t cycles_apart);
void trace_cdrom_repeat_read(uint64_t count, uint32_t cycles_apart);
void record_command_history(char kind, uint8_t cmd, const uint8_t* params, int count);
// Keeps the Play scheduling of this cycle for the command record of the Play command issued now.
void note_play_diagnostics(const CdromPlayDiagnostics& play);
void record_sector_history(int32_t lba, int32_t length, uint8_t mode, int resident, const uint8_t* data,
                           const uint8_t* header, int stored, int decoded, int consumed);
void cd_bisect_cmd_log(const char* label, uint8_t cmd, const uint8_t* params, int count);
uint64_t cd_timing_open(int32_t lba, uint64_t due);
void cd_timing_flag(uint64_t id, uint8_t flags);
void cd_timing_mark_armed(uint64_t id);
void cd_timing_mark_presented(void);
void cd_timing_note_delay(int which, int32_t cycles);  // 0 read start, 1 pause, 2 seek, 3 motor, 4 stop
void cd_silent_read_open(void);
void cd_silent_read_close(void);
void cd_note_burst_sector(void);
void cd_diag_reset_rings(void);
// True when the newest read burst ended at most `frames` host frames ago.
bool cd_recent_burst_within(int frames);

// Counters of the drive (diagnostics).
struct CdromCounters {
    uint64_t dataready_fires, held, lost, empty_fifo_reads, ring_overruns, consumer_stalls, stall_cycles;
    uint64_t stream_starts, silent_reads, silent_run, silent_longest;
};
extern CdromCounters g_cdrom_counters;

// The host frame number (0 while the frame loop has registered no counter).
inline uint32_t cd_host_frame(void) { return static_cast<uint32_t>(psx_host_frame_count()); }

// Host services (registered by the areas above; absent answers 0).
int cd_netplay_active(void);
int cd_resimulating(void);
int cd_bisect_active(void);
uint32_t cd_sim_tick(void);
void cd_set_disc_scope(uint32_t scope);
void cd_audio_trace(uint32_t kind, uint32_t lba, uint32_t word);
// The guest's return address as the debug server sees it (debug_guest_ra): 0 without its CPU.
uint32_t cd_guest_ra(void);
