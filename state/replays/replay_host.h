// Replay host: what the replay session asks of the game run (recording possible, identity and
// product text, anchors, settings, cards, RAM, cycles, digests, thumbnail, title, frame rate).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"
#include "state/input_routes/input_route_v3.h"

extern "C" {

// What only the front end knows; each entry may be null (its answer is given beside it).
struct ReplayHostHooks {
    void (*show)(const char* text, int milliseconds);  // on-screen message
    uint64_t (*vblanks)(void);                          // vertical blanks of this run (0)
    const char* (*game_title)(void);                    // ""
    int (*pal)(void);                                   // 0
    int (*rewind_open)(void);                           // 0
    int (*recording_from_environment)(void);            // 0
    const char* (*renderer)(void);                      // "software"
    const char* (*mods_fingerprint)(void);              // ""
    int (*turbo_loads)(void);
    void (*set_turbo_loads)(int on);
    int (*turbo_load_wall)(void);
    void (*set_turbo_load_wall)(int value);
    int (*auto_skip_fmv)(void);
    void (*set_auto_skip_fmv)(int on);
};
void replay_host_set_hooks(const ReplayHostHooks* hooks);
// The game's CPU state once the run hands it over (null takes it back).
void replay_host_set_cpu(const CPUState* cpu);
// The files the product hash reads; a changed BIOS path asks for a new computation.
void replay_host_set_product_files(const char* exe_path, const char* bios_path);

void replay_host_osd(const char* text, int milliseconds);
int replay_host_can_record(char* reason, size_t size);
int replay_host_identity(InputRouteIdentity* out, char* reason, size_t size);
int replay_host_request_anchor(void);
int replay_host_take_anchor(uint8_t** blob, size_t* size);
int replay_host_load_anchor(const uint8_t* blob, size_t size);
int replay_host_take_load_result(void);
void replay_host_settings_capture(char* buffer, size_t size);
void replay_host_settings_apply(const char* text, char* differences, size_t size);
void replay_host_settings_restore(void);
void replay_settings_apply_text(const char* text, char* differences, size_t size);
int replay_host_thumb(uint32_t* pixels);
const char* replay_host_game_title(void);
int replay_host_frame_rate(void);
const uint8_t* replay_host_ram(void);
uint64_t replay_host_cycle(void);
int replay_host_state_digest(uint32_t out[4]);
int replay_host_at_power_on(void);
void replay_host_power_on_begin(void);
int replay_host_cards_capture(uint8_t* cards, uint32_t* mask);
int replay_host_cards_install(const uint8_t* cards, uint32_t mask);
void replay_host_cards_restore(void);
void replay_host_product(char* buffer, size_t size);
void replay_overlay_unpin_if_idle(void);

int tas_checkpoint_start(void);
void tas_checkpoint_on_frame(void);

// Tests only: hooks, CPU, files, switches and the product hash back to their start values.
void replay_host_reset_for_test(void);

}  // extern "C"
