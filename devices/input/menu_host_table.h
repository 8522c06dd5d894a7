// The host table an in-game menu provider receives at attach: settings, discs, save states, exits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/input/host_video_settings.h"

struct ZorvLauncherCGameInfo;
struct ZorvLauncherCSettings;

extern "C" {

// Version 2: a version word, then 25 pointer-sized slots. Every slot may be null.
struct PsxMenuHost {
    uint32_t version;
    int (*set_paused)(int paused);
    int (*netplay_active)(void);
    void (*video_get)(PsxHostVideoSettings* out);
    int (*video_apply)(const PsxHostVideoSettings* settings);  // restart bits, bit 31 during netplay
    int (*mod_set)(const char* package, const char* feature, const char* option, const char* value);
    void (*reload_bindings)(void);
    void (*request_exit)(int kind);  // 0 quit, 1 launcher, 2 relaunch into the game
    int (*disc_count)(void);
    int (*disc_mounted)(void);
    const char* (*disc_path)(int n);
    int (*disc_insert)(int n);  // 0 posted, -1 out of range, 3 netplay
    void (*launcher_game_info)(ZorvLauncherCGameInfo* info);
    void (*launcher_settings_get)(ZorvLauncherCSettings* settings);
    int (*launcher_settings_apply)(const ZorvLauncherCSettings* settings);
    const char* assets_dir;
    int32_t default_selection;  // 1 for the built-in provider
    int (*state_slot_count)(void);
    int (*state_available)(void);
    int (*state_info)(int slot, int64_t* modified);
    int (*state_thumb)(int slot, uint32_t* pixels, int width, int height);
    int (*state_save)(int slot);
    int (*state_load)(int slot);
    int (*session_get)(int code, int* out);
    int (*session_set)(int code, int value);  // 0 refused, 1 done, 2 at the next start
    int (*session_enabled)(int code);
};

}  // extern "C"

static_assert(offsetof(PsxMenuHost, set_paused) == sizeof(void*), "the version word, then pointer-sized slots");
static_assert(offsetof(PsxMenuHost, default_selection) == 16 * sizeof(void*), "slot 15");
static_assert(offsetof(PsxMenuHost, session_enabled) == 25 * sizeof(void*), "slot 24");
static_assert(sizeof(PsxMenuHost) == 26 * sizeof(void*), "the version word and 25 slots");
