// Front-end state that the card, audio, movie and disc commands use: the card read summary, the
// card data-write ring, the host audio output, the movie-skip settings, the disc tray, the load
// transitions, the runtime menu and the turbo-load switches. The front end registers them;
// the debug area cannot call up.
#pragma once

#include <cstdint>

struct DebugCardRead {
    uint64_t seq;
    uint64_t cyc;
    uint32_t current_func;
    uint32_t last_store_pc;
    uint32_t dest_ram;
    uint16_t sector;
    uint8_t slot;
    uint8_t cmd;
    uint8_t checksum;
    uint8_t data_idx;
    uint8_t data_peek[16];
};

struct DebugCardWrite {
    uint64_t seq;
    uint64_t cyc;
    uint32_t addr;
    uint32_t value;
    uint32_t store_pc;
    uint32_t func;
    uint16_t mc_state;
    uint8_t mc_idx;
    uint8_t width;
    uint8_t slot;
};

struct DebugLoadTransition {
    uint32_t frame;
    uint32_t host_ms;
    uint16_t load_run;
    uint8_t read;
    uint8_t load;
    uint8_t turbo;
};

// One disc-tray change, as the tray logs it: origin 1 menu .. 6 auto; the disc asked for, the
// mounted disc before and after, a DISC_TRAY_ result and the rewind entries dropped.
struct DebugTrayEvent {
    uint64_t seq;
    uint64_t cycle;
    int32_t origin;
    int32_t requested;
    int32_t from;
    int32_t to;
    int32_t result;
    int32_t rewind_dropped;
};

enum { DEBUG_TRAY_EVENTS = 32 };

enum { DEBUG_CARD_READS = 32, DEBUG_CARD_WRITES = 4096 };

struct DebugMachineHooks {
    // Copies the summary's entries in table order into DEBUG_CARD_READS records; returns their count.
    uint32_t (*card_read_summary)(DebugCardRead* entries);
    void (*card_read_summary_reset)(void);
    // Copies the DEBUG_CARD_WRITES-record ring in slot order, the total written and the next write
    // slot; returns the records held.
    uint32_t (*card_data_writes)(DebugCardWrite* ring, uint64_t* total, uint32_t* position);
    void (*card_data_writes_reset)(void);
    // The host audio output: fill and target (ms), underruns, overflow drops, rate correction, the
    // legacy-queue flag and the host rate; 1 while output is active.
    int (*audio_out)(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflow_drops,
                     double* correction, int* legacy, int32_t* host_rate);
    // The automatic movie skip, the no-XA hold, the movie-total table, the movie id and the active
    // configuration file path ("(null)" without one).
    void (*fmv_config)(int32_t* auto_skip, uint32_t* no_xa_hold, uint32_t* total_table, uint32_t* movie_id,
                       const char** config_path);
    // Changes to disc n of the roster (0 re-inserts the mounted one) for an origin; 0 on success.
    int (*disc_tray_cycle)(int disc, int origin);
    // The load-transition total, and record n while it is still held (1, else 0).
    uint64_t (*load_transition_total)(void);
    int (*load_transition_get)(uint64_t n, DebugLoadTransition* out);
    // The tray's DEBUG_TRAY_EVENTS-record log ring (event s at slot s mod 32) and its total; the names
    // of an origin and of a result code.
    uint64_t (*disc_tray_log)(DebugTrayEvent* ring);
    const char* (*disc_tray_origin_name)(int origin);
    const char* (*disc_tray_result_name)(int result);
    int (*disc_tray_mounted_disc)(void);
    // The runtime menu.
    int (*menu_open)(void);
    void (*menu_close)(void);
    int (*menu_select_disc)(int n);
    int (*menu_insert)(void);
    void (*menu_input)(int button, int repeat);
    int (*menu_is_open)(void);
    int (*menu_selected_disc)(void);
    // Turbo loads: the switch, its setter and the frames accelerated so far.
    int (*turbo_loads_enabled)(void);
    void (*set_turbo_loads)(int on);
    uint64_t (*turbo_loads_frames)(void);
    // The turbo audio sink: the switch, its setter, whether it sinks now and the SPU frames discarded.
    int (*turbo_audio_sink_enabled)(void);
    void (*set_turbo_audio_sink)(int on);
    int (*turbo_audio_sink_active)(void);
    uint64_t (*turbo_audio_sink_frames)(void);
};

// Copies the table (null clears it); a command whose hook is not registered replies "not available".
void debug_set_machine_hooks(const DebugMachineHooks* hooks);
// The registered table, all null until the front end registers it.
const DebugMachineHooks& debug_machine_hooks();
