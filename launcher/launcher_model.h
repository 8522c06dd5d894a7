// The launcher's state model: one per launcher window, initialised from the two records, changed by
// the launcher_model_* operations and committed back into the settings on PLAY.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_records.h"

struct LauncherModel {
    const ZorvLauncherCGameInfo* game;  // null: no game record
    char title[128];
    int32_t player_count;
    int32_t roster_count;      // leading roster entries with a default path, at most 8
    int32_t boot_disc_index;   // -1 without a roster
    int32_t fastforward_min;
    int32_t fastforward_max;

    ZorvLauncherCSettings settings;  // the working copy
    ZorvLauncherCSettings defaults;
    bool defaults_present;

    // The selected image and what its check said.
    char image_path[1024];
    char image_size_text[32];  // "--" when the image cannot be read
    ZorvLauncherCDiscVerify disc;

    // BIOS status.
    bool bios_ready;
    bool bios_retail;
    bool bios_needs_regen;
    bool open_bios_offered;
    bool bios_is_open;
    bool bios_rejected;
    char bios_status_text[256];
    bool bios_confirm_pending;
    char bios_pending_path[512];
    bool bios_uncommitted;
    char bios_previous_path[512];
    bool bios_step_requested;

    // Memory cards: block i in use at bit i - 1.
    uint16_t card_used_mask[2];
    bool card_valid[2];
    bool card_inspected[2];

    // Background job and launch.
    bool job_busy;
    float spinner;
    float progress;  // -1 unknown
    char job_title[128];
    char progress_text[256];
    char job_error[640];
    char job_error_seen[640];
    int32_t job_error_reveal;
    bool prepared_ok;
    char rebuilt_program_path[512];
    bool pgo_prompt;
    bool fmv_timing_prompt;
    int32_t launch_state;  // 0 idle .. 3 launching
    int32_t exit_request;  // 0 none, 1 play, 2 close, 3 play after rebuild
    bool quit_flag;

    // First-run setup.
    bool setup_open;
    int32_t setup_stage;  // 0 build tools, 1 BIOS and discs
    bool toolchain_ready;
    bool toolchain_update_available;
    bool toolchain_keep_current;
    bool toolchain_auto_download;
    char toolchain_zip[512];
};

extern "C" {

void launcher_model_init(LauncherModel* m, const ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* game,
                         const char* image_hint);
void launcher_model_commit(LauncherModel* m, ZorvLauncherCSettings* settings);

// The PLAY hand-shake.
void launcher_model_launch_request(LauncherModel* m);
int launcher_model_launch_announced(const LauncherModel* m);
int launcher_model_launch_due(LauncherModel* m);
void launcher_model_launch_finish(LauncherModel* m, int ok);

// Selects the image to start and runs its check.
void launcher_model_set_rom(LauncherModel* m, const char* path);

void launcher_model_refresh_bios_status(LauncherModel* m);
void launcher_model_request_bios_path(LauncherModel* m, const char* path);

void launcher_model_toggle_memcard(LauncherModel* m, int slot);
int launcher_model_memcard_enabled(const LauncherModel* m, int slot);
void launcher_model_inspect_memcard(LauncherModel* m, int slot);
uint16_t launcher_model_memcard_blocks_used(const LauncherModel* m, int slot);

// Bounded copy: at most capacity - 1 bytes, always terminated; a null source gives "".
char* copy_str(char* destination, size_t capacity, const char* source);
// 1 on the two frames after the watched text changed to a non-empty one.
int launcher_model_setup_error_reveal(LauncherModel* m);

}  // extern "C"

// Validates a settings record as the model takes it over.
void launcher_settings_validate(LauncherModel* m, ZorvLauncherCSettings* s);
