// The launcher's state model: one per launcher window, initialised from the two records, changed by
// the launcher_model_* operations and committed back into the settings on PLAY.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/model/launcher_records.h"
#include "launcher/model/start_list.h"

struct LauncherSystemProfile;

// The launcher's hotkeys, 0..27 (27 is the game run's screenshot key).
constexpr int kLauncherHotkeyCount = 28;

struct LauncherModel {
    const ZorvLauncherCGameInfo* game;  // null: no game record
    const LauncherSystemProfile* profile;
    char title[128];
    int32_t player_count;
    int32_t roster_count;      // leading roster entries with a default path, at most 8
    int32_t boot_disc_index;   // -1 without a roster
    int32_t fastforward_min;
    int32_t fastforward_max;

    ZorvLauncherCSettings settings;  // the working copy
    ZorvLauncherCSettings defaults;
    bool defaults_present;
    char user_dir[512];  // folder of the settings file, with its trailing separator
    int32_t view;        // 0 dashboard .. 9
    bool netplay_screen;
    int32_t netplay_room_size;  // seats of a hosted room, 2..8
    bool netplay_room_flag;     // the netplay table's default room setting was read
    bool restore_defaults_prompt;
    bool skip_prompt;
    bool config_ini_supported;  // the game's system keeps its settings in config.ini
    int32_t assist_key_defaults[16];  // what an assist reset restores
    int32_t assist_pad_defaults[16];

    // Controllers: each player's gamepad, the open controller tab and the binding capture.
    char gamepad_name[8][64];
    int32_t gamepad_device[8];
    int32_t controller_tab;
    int32_t config_player;  // the player the controller page edits, 0..7
    bool capture_active;
    int32_t capture_button;  // the assist action for an assist capture
    bool capture_second_slot;
    bool capture_pad;
    bool capture_assist;
    bool capture_fresh;
    bool capture_mouse_ok;  // a key capture may take a mouse button (not for assist shortcuts)
    bool map_all;
    bool map_all_pad;
    int32_t map_all_index;
    bool hotkey_capture;
    int32_t hotkey_index;
    bool camera_capture;
    int32_t camera_index;
    char bind_labels[8][24][4][32];  // per player and button: key, pad, second key, second pad
    char hotkey_labels[kLauncherHotkeyCount][32];
    char camera_labels[12][32];  // the nes 3D camera keys

    // The selected image and what its check said.
    char image_path[1024];
    char image_size_text[32];  // "--" when the image cannot be read
    char image_file_name[128];  // "(none)" without an image
    int32_t fingerprint_verdict;  // 0 none, 1 verified, 2 not verified, 3 wrong dump, 4 unknown, 5 archive, 6 unreadable
    char sha256_hex[65];  // digests of a cartridge image, empty until hashed
    char sha1_hex[41];
    char crc32_hex[9];
    bool crc_match;
    bool sha256_match;
    bool sha1_match;
    char identified_as[128];
    char image_note[1024];
    bool image_missing;  // the selected image names no file
    bool msu1_offer;       // the enhanced-audio patch is offered for this image
    bool msu1_offer_done;  // the offer was used or dismissed
    ZorvLauncherCDiscVerify disc;
    char prepared_image_path[512];  // the patched image to boot instead; empty without one
    char patch_status[256];
    bool disc_selection_locked;  // the image chosen at start-up cannot be changed
    bool disc_refused_by_setup;  // the setup refused this disc and it was selected again
    char disc_user_path[8][512];  // the player's file per roster entry
    char disc_label_buffer[4][64];
    char disc_note_seen[256];
    int32_t disc_note_reveal;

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
    bool bios_play_prompt;

    // Memory cards: block i in use at bit i - 1.
    uint16_t card_used_mask[2];
    bool card_valid[2];
    bool card_inspected[2];
    bool card_new[2];
    char card_note[2][256];  // why the last new card was not created, or why the game cannot use the card; else empty
    int32_t card_tab;
    char password[128];  // the sibling title's password save
    uint8_t tpak_info[4][152];  // what the game's inspection says about each port's transfer accessory
    bool tpak_info_valid[4];
    bool zapper_mouse;  // the light gun is played with the mouse
    bool zapper_crosshair;

    // Start-from list: save states and replays, the choice (-1 "Power on") and the scan's status.
    bool start_offered;
    LauncherStartEntry start_entries[48];
    int32_t start_count;
    int32_t start_index;
    LauncherStartStatus start_status;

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
    char mod_status[256];     // the Mods page's status line
    int32_t mod_feature_index;  // the selected feature of the Mods page
    int32_t mod_package_index;  // the selected package of the Mods page
    uint8_t mod_view;           // the Mods page: 0 features, 1 installed packages
    char mod_search[96];        // the Mods page's search text, shared by both views
    bool mod_import_pending;  // a mod import waits for its thread to start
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
    char toolchain_current[64];  // the update check's version texts
    char toolchain_latest[64];
};

extern "C" {

void launcher_model_init(LauncherModel* m, const ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* game,
                         const char* image_hint);
void launcher_model_commit(LauncherModel* m, ZorvLauncherCSettings* settings);
// 1 when this build offers netplay for the game (its switch and its operations table), else 0.
int launcher_model_netplay_offered(const LauncherModel* m);

// The PLAY hand-shake.
void launcher_model_launch_request(LauncherModel* m);
int launcher_model_launch_announced(const LauncherModel* m);
int launcher_model_launch_due(LauncherModel* m);
void launcher_model_launch_finish(LauncherModel* m, int ok);

// Selects the image to start and runs its check.
void launcher_model_set_rom(LauncherModel* m, const char* path);

void launcher_model_refresh_bios_status(LauncherModel* m);
void launcher_model_request_bios_path(LauncherModel* m, const char* path);
// Adopts a BIOS path without checking it (empty: the open BIOS) and drops any pending change.
void launcher_model_set_bios_path(LauncherModel* m, const char* path);
void launcher_model_bios_confirm_cancel(LauncherModel* m);

void launcher_model_toggle_memcard(LauncherModel* m, int slot);
int launcher_model_memcard_enabled(const LauncherModel* m, int slot);
void launcher_model_inspect_memcard(LauncherModel* m, int slot);
uint16_t launcher_model_memcard_blocks_used(const LauncherModel* m, int slot);
void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path);
// Creates a formatted card at `path` (never over an existing file) and puts it in the slot; 1 on
// success. A refusal leaves its reason in card_note[slot].
int launcher_model_new_memcard(LauncherModel* m, int slot, const char* path);
int launcher_model_memcard_slot_count(const LauncherModel* m, int max);
int launcher_model_dashboard_tabbed(const LauncherModel* m);
int launcher_model_card_tabs(const LauncherModel* m);
int launcher_model_card_tab(const LauncherModel* m);
void launcher_model_set_card_tab(LauncherModel* m, int tab);

// Screens and prompts.
void launcher_model_set_view(LauncherModel* m, int view);
const char* launcher_view_name(int view);
void launcher_model_open_config(LauncherModel* m, int tab);
int launcher_model_can_restore_defaults(const LauncherModel* m);
void launcher_model_request_restore_defaults(LauncherModel* m);
void launcher_model_cancel_restore_defaults(LauncherModel* m);
void launcher_model_restore_defaults(LauncherModel* m);
void launcher_model_request_skip_toggle(LauncherModel* m);
void launcher_model_skip_confirm(LauncherModel* m);
void launcher_model_skip_cancel(LauncherModel* m);
const char* launcher_model_user_dir(const LauncherModel* m);
// Why nothing can be kept in the data folder ("Read-only file system", "Permission denied" ...), or
// "" when files can be written there. Looked at once per folder.
const char* launcher_model_data_folder_problem(const LauncherModel* m);
const char* launcher_button_name(int index);
const char* launcher_hotkey_name(int index);
// The scroll that brings an item (with a margin) into the view.
float launcher_model_scroll_into_view(float item_top, float item_bottom, float view_top, float view_bottom,
                                      float margin);
// The player's text for a relay error code, or null for an unknown code.
const char* launcher_model_relay_error_text(const char* code, int guest_unconnected);
int lps_streq_ci(const char* a, const char* b);

// Bounded copy: at most capacity - 1 bytes, always terminated; a null source gives "".
char* copy_str(char* destination, size_t capacity, const char* source);
// 1 on the two frames after the watched text changed to a non-empty one.
int launcher_model_setup_error_reveal(LauncherModel* m);

}  // extern "C"

// Validates a settings record as the model takes it over.
void launcher_settings_validate(LauncherModel* m, ZorvLauncherCSettings* s);
