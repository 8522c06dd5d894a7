// CD-ROM drive: the entry points the machine core, the front end and the tools call.
#pragma once

#include <cstdint>

extern "C" {

// Registers (0x1F801800..0x1F801803; other addresses read 0 and write nothing).
uint32_t cdrom_read(uint32_t address);
// The poll skip's questions about the drive's registers (device_service.h).
uint32_t cdrom_poll_steady(uint32_t address, uint32_t answer, uint32_t cycles_apart);
void cdrom_polls_skipped(uint32_t address, uint64_t loads, uint32_t cycles_apart);
void cdrom_write(uint32_t address, uint32_t value);
// Cycles until the drive needs service (0 now, 0xFFFFFFFF never); nothing while mask bit 2 is clear.
uint32_t cdrom_cycles_to_irq(uint32_t mask);
void cdrom_advance(uint32_t cycles);
// Advances the drive by one millisecond of guest time.
void cdrom_tick(void);
// The probe answers non-zero while the guest runs its exception handler.
void cdrom_set_exception_probe(int (*probe)(void));
// Registers the entry points above and the DMA channel 3 port with the machine core.
void cdrom_register_runtime_hooks(void);
void cdrom_register_dma_port(void);

// Power-on state from the environment's model settings, then mounts `path` (null: no disc).
// An invalid model setting ends the process with status 2.
void cdrom_init(const char* path);

// DMA channel 3.
int cdrom_dma_ready(void);
uint32_t cdrom_dma_read(void);
uint32_t cdrom_dma_read_padded(void);
uint32_t cdrom_dma_sector_word_count(void);

// Load acceleration.
int cdrom_get_speed(void);
void cdrom_set_speed(int n);
int cdrom_get_game_speed(void);
void cdrom_set_game_speed(int n);
void cdrom_notify_game_started(void);
void cdrom_set_instant_rate(int n);
int cdrom_get_instant_rate(void);
int cdrom_register_warm_route(int arm_lba, const uint32_t* lbas, int count, int rate);
void cdrom_warm_route_set_enabled(int on);
int cdrom_warm_route_stats_json(char* buf, int size);
// After a savestate load or a rewind step: arms the 180-vblank boost while the drive runs faster
// than real speed (divisor other than 1); at real speed it arms nothing, so the restored drive
// keeps its own timing and the run goes on exactly as the run the state came from.
void cdrom_accelerate_after_savestate(void);
void cdrom_apply_savestate_delay_caps(int verbose);
void cdrom_savestate_boost_vblank(void);
int cdrom_savestate_cd_wait_active(void);
int cdrom_savestate_boost_vblanks_remaining(void);
typedef int (*CdromResidentCallback)(void* user);
int cdrom_resident_complete_read(int lba, int count, const uint8_t* last_sector_data, CdromResidentCallback callback,
                                 void* user);
int cdrom_resident_feed_sector(int lba, const uint8_t* data);
int cdrom_load_in_progress(void);
int cdrom_data_load_read_now(void);
int cdrom_data_read_active(void);
int cdrom_xa_mode_enabled(void);

// The frame loop's turbo-loads gate.
struct TurboLoadsGate {
    uint64_t window;
    uint32_t engaged;
    int32_t hold;
};
void turbo_loads_gate_reset(TurboLoadsGate* gate);
int turbo_loads_gate_allowed(int enabled, int netplay, int resimulating, int route_armed);
int turbo_loads_gate_window_reads(const TurboLoadsGate* gate);
int turbo_loads_gate_step(TurboLoadsGate* gate, int read_now, int force, int hold_frames);

// Tray, disc roster and disc swap.
void cdrom_disc_roster_set(const char* const* paths, int count, int selected);
int cdrom_disc_roster_count(void);
const char* cdrom_disc_roster_path(int n);
int cdrom_disc_selected(void);
void cdrom_disc_scope_tokens_set(const uint32_t* tokens, int count);
int cdrom_disc_select(int n);
int cdrom_replace_disc(const char* path);
void debug_force_cd_reinsert(void);
int cdrom_has_disc(void);
uint32_t cdrom_mounted_sector_count(void);
int cdrom_mounted_track_count(void);
struct CdromRouteObservation {
    int32_t lid_open;
    int32_t disc_present;
    int32_t sector_count;
    int32_t track_count;
};
void cdrom_route_observe(CdromRouteObservation* out);
void* cdrom_route_media_handle(void);
int cdrom_route_tray_open(void);
int cdrom_route_tray_close(void);
int cdrom_route_disc_select(const char* path);
int cdrom_route_apply_event(int type, const char* path, char* error, int error_size);
int cdrom_restore_mount_begin(const char* path);
void cdrom_restore_mount_end(int ok);

// Services of the areas above the drive; the record is copied, null clears it, and an absent
// entry answers 0 (no netplay, no savestate scope, no audio trace, no guest return address).
struct CdromHostHooks {
    int (*netplay_active)(void);                              // psx_netplay_active
    int (*resimulating)(void);                                // netplay or self-check resimulation
    int (*cd_bisect_active)(void);                            // psx_netplay_cd_bisect_active
    uint32_t (*sim_tick)(void);                               // psx_netplay_sim_tick
    void (*savestate_set_disc_scope)(uint32_t scope);         // savestate_set_disc_scope
    void (*audio_trace_event)(uint32_t kind, uint32_t lba, uint32_t word);
    uint32_t (*guest_ra)(void);                               // debug_guest_ra, for the trace records
};
void cdrom_set_host_hooks(const CdromHostHooks* hooks);

}  // extern "C"
