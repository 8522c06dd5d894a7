// The launcher's records: the player's settings (both ways), what it is told about the game, a disc
// of the roster, a known dump and what the disc, BIOS and memory-card checks report. Plain C layouts
// in a fixed field order; the static_asserts pin them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZorvLauncherCModProvider;
struct ZorvLauncherCNetplayCallbacks;  // pointer-sized slots; slot 0 is the user value
struct ZorvLauncherCCardView;
struct ZorvLauncherCCardRequest;

// The game's memory-card service; used only when version is 1.
struct ZorvLauncherCCardService {
    uint32_t version;
    void* (*create)(void);  // null: the service could not start
    void (*destroy)(void* instance);
    const ZorvLauncherCCardView* (*view)(void* instance, int32_t card);
    int32_t (*command)(void* instance, const ZorvLauncherCCardRequest* request, char* error, size_t size);
    const char* (*backup_folder)(void* instance, int32_t which);
};
static_assert(sizeof(ZorvLauncherCCardService) == 48);
static_assert(offsetof(ZorvLauncherCCardService, create) == 8);
static_assert(offsetof(ZorvLauncherCCardService, backup_folder) == 40);

struct ZorvLauncherCDisc {
    int32_t number;            // 0 or below: position + 1
    const char* label;         // null or empty: "Disc %d"
    const char* default_path;
};
static_assert(sizeof(ZorvLauncherCDisc) == 24);
static_assert(offsetof(ZorvLauncherCDisc, label) == 8);

struct ZorvLauncherCKnownRom {
    const char* name;
    const char* sha256;  // hexadecimal, or null
    const char* sha1;
    const char* crc32;
    int32_t supported;
    const char* note;
};
static_assert(sizeof(ZorvLauncherCKnownRom) == 48);
static_assert(offsetof(ZorvLauncherCKnownRom, note) == 40);

// A negotiated netplay session handed over by the netplay operations; the product owns the rest.
struct ZorvLauncherCNetplaySession {
    int32_t active;
    int32_t local_slot;
    uint32_t session_id;
    uint8_t product_data[236];
};
static_assert(sizeof(ZorvLauncherCNetplaySession) == 248);

struct ZorvLauncherCSettings {
    int32_t output_method;
    int32_t window_scale;
    int32_t fullscreen;  // 0 off, 1 borderless, 2 exclusive
    int32_t ignore_aspect;
    int32_t linear_filtering;
    int32_t widescreen;
    int32_t audio_enabled;
    int32_t audio_freq;
    int32_t volume;
    int32_t source[8];  // 0 none, 1 keyboard, 2 gamepad, 3 PS1 mouse, 4 GunCon
    int32_t deadzone[8];
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_dir[512];
    int32_t pad_mode[8];  // 1 analog, 2 digital, 3 neGcon
    int32_t aspect;
    int32_t window_width;
    int32_t renderer_index;
    int32_t supersampling;
    int32_t msaa;
    int32_t texture_filter;
    int32_t screen_kind;
    int32_t frame_interp;
    int32_t interp_fps;
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t turbo_loads;
    int32_t language;
    char bios_path[512];
    char memcard_path[2][512];
    int32_t memcard_enabled[2];  // negative: off
    char audio_device[128];
    char tpak_rom[4][512];
    char tpak_save[4][512];
    int32_t tpak_enabled[4];
    int32_t keyboard_mouse;
    float mouse_sensitivity;
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_bind[3];
    int32_t integer_scale;
    int32_t hdpack;
    char hdpack_dir[512];
    int32_t ws_cells;
    int32_t adaptive_view;
    char netplay_nickname[64];
    ZorvLauncherCNetplaySession netplay_session;
    char gamepad_guid[8][40];
    float gyro_sensitivity;
    int32_t sharp_fractional;
    int32_t affine_filter;
    char solar_zip[16];
    char solar_country[8];
    int32_t solar_source;
    int32_t solar_manual_step;
    int32_t solar_full_sun;
    int32_t display_layout;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t key_binds[8][24];
    int32_t pad_binds[8][24];
    int32_t fastforward_speed;  // tenths of normal speed
    int32_t assist_keys[16];
    int32_t assist_pads[16];  // pad button + 1, or 1000 + button mask
    int32_t rewind_depth;
    int32_t rewind_interval;
    char shader_path[512];
    int32_t fmv_filter;
    int32_t vsync;  // 1 on, 2 off, 3 adaptive, 4 VRR
    int32_t rom_patch_enabled;
    char rom_patch_path[512];
    char patched_source_path[512];
    char patched_sha1[41];
    char patched_crc32[9];
    int32_t rewind_enabled;
    int32_t boot_disc_number;
    int32_t virtual_stylus;
    int32_t frame_blend;
    int32_t run_ahead;
    char renderer_name[64];
    int32_t gamepad_slot[8];
    int32_t scanlines;
    int32_t scanline_strength;
    int32_t netplay_option;
    int32_t internal_resolution;
    int32_t zapper_mouse;
    int32_t zapper_crosshair;
    int32_t render_thread;
    int32_t present_thread;
    int32_t smooth_motion;
    int32_t fastforward_toggle;
    int32_t automatic_quality;
    int32_t record_replay;
};
static_assert(sizeof(ZorvLauncherCSettings) == 11176);
static_assert(offsetof(ZorvLauncherCSettings, source) == 36);
static_assert(offsetof(ZorvLauncherCSettings, msu1_dir) == 108);
static_assert(offsetof(ZorvLauncherCSettings, bios_path) == 704);
static_assert(offsetof(ZorvLauncherCSettings, netplay_session) == 7108);
static_assert(offsetof(ZorvLauncherCSettings, key_binds) == 7736);
static_assert(offsetof(ZorvLauncherCSettings, patched_crc32) == 11001);
static_assert(offsetof(ZorvLauncherCSettings, record_replay) == 11176 - 4);

// What a disc check reports.
struct ZorvLauncherCDiscVerify {
    char serial[16];          // boot serial shown for the disc
    char region[8];
    int32_t serial_found;     // a serial was read
    int32_t verdict;          // 0 unknown, 1 ok, 2 warning, 3 refused
    int32_t track_count;
    int32_t tracks_ok;        // the content matched what the build expects
    char toc_fingerprint[65];
    char message[160];        // why the disc was refused
    int32_t quit_now;         // the disc belongs to another program: close at once
    int32_t serial_verdict;   // 0 not judged, 1 this build's disc set, 2 another disc
    char expected_serials[96];
};
static_assert(sizeof(ZorvLauncherCDiscVerify) == 372);
static_assert(offsetof(ZorvLauncherCDiscVerify, serial_found) == 24);
static_assert(offsetof(ZorvLauncherCDiscVerify, toc_fingerprint) == 40);
static_assert(offsetof(ZorvLauncherCDiscVerify, message) == 105);
static_assert(offsetof(ZorvLauncherCDiscVerify, quit_now) == 268);
static_assert(offsetof(ZorvLauncherCDiscVerify, expected_serials) == 276);

// The launcher's progress function, called from its job thread: (job, message or null, fraction
// 0..1, negative when unknown). Its result is ignored.
typedef int (*ZorvLauncherCProgressFn)(void* job, const char* message, float fraction);

// What a BIOS check reports.
struct ZorvLauncherCBiosVerify {
    int32_t accepted;    // the game can start with it
    int32_t retail;      // a retail image (not the open replacement)
    char message[160];   // the status line; empty when there is nothing to say
    int32_t needs_regen; // the build lacks code for it: it must be prepared before play
    int32_t open_bios;   // the build's own open BIOS; counts as accepted
};
static_assert(sizeof(ZorvLauncherCBiosVerify) == 176);
static_assert(offsetof(ZorvLauncherCBiosVerify, message) == 8);
static_assert(offsetof(ZorvLauncherCBiosVerify, needs_regen) == 168);
static_assert(offsetof(ZorvLauncherCBiosVerify, open_bios) == 172);

// One memory-card image as the launcher draws it: block i (1..15) in use at used[i - 1].
struct ZorvLauncherCMemcard {
    int32_t valid;  // a whole, formatted card image
    uint8_t used[15];
};
static_assert(sizeof(ZorvLauncherCMemcard) == 20);
static_assert(offsetof(ZorvLauncherCMemcard, used) == 4);

typedef int (*ZorvLauncherCDiscVerifyFn)(const char* path, ZorvLauncherCDiscVerify* out);
typedef int (*ZorvLauncherCMemcardInspectFn)(const char* path, ZorvLauncherCMemcard* out);
typedef int (*ZorvLauncherCTpakInspectFn)(const char* rom_path, const char* save_path, void* out152);
typedef int (*ZorvLauncherCBiosVerifyFn)(const char* bios_path, ZorvLauncherCBiosVerify* out);
typedef int (*ZorvLauncherCBiosVerifyExFn)(void* user, const char* bios_path, const char* image_path,
                                           ZorvLauncherCBiosVerify* out);
typedef int (*ZorvLauncherCPrepareDiscFn)(const char* source, char* out, size_t out_size, char* error,
                                          size_t error_size);
// Preparation, rebuild and optimisation steps run on the job thread.
typedef int (*ZorvLauncherCJobFn)(const char* source, char* out, size_t out_size, char* error, size_t error_size,
                                  ZorvLauncherCProgressFn progress, void* job);
typedef int (*ZorvLauncherCBiosPrepareFn)(const char* bios_path, char* error, size_t error_size,
                                          ZorvLauncherCProgressFn progress, void* job);
typedef int (*ZorvLauncherCPersistSetupFn)(void* user, const char* image_path, const char* bios_path);
typedef int (*ZorvLauncherCPersistDiscsFn)(void* user, const char* const* paths, int count, const char* bios_path);
typedef int (*ZorvLauncherCToolchainReadyFn)(void);
typedef int (*ZorvLauncherCToolchainEnsureFn)(int mode, const char* zip_path, char* error, size_t error_size,
                                              ZorvLauncherCProgressFn progress, void* job);
typedef int (*ZorvLauncherCToolchainUpdateFn)(char* current, size_t current_size, char* latest, size_t latest_size);
typedef const char* (*ZorvLauncherCToolchainNoteFn)(void);
typedef void (*ZorvLauncherCScreenChangedFn)(int entering);
typedef int (*ZorvLauncherCNameDumpFn)(void* user, const uint8_t* data, size_t size, char* out, size_t out_size);
typedef const char* (*ZorvLauncherCBatteryPathFn)(void* user, const char* image_path);

struct ZorvLauncherCGameInfo {
    const char* title;
    const char* region_label;
    uint32_t rom_crc32;
    int32_t rom_crc32_known;
    const uint8_t* rom_sha256;
    int64_t rom_sha256_count;
    const char* const* rom_sha1;
    int64_t rom_sha1_count;
    int32_t widescreen_offered;
    int32_t player_count;
    int32_t msu1_offered;
    const char* msu1_patch_path;
    const char* battery_save_path;
    const char* system_name;
    const char* platform_id;
    const char* settings_path;
    const char* keybinds_path;
    int32_t pad_modes_offered;
    int32_t analog_allowed;
    int32_t analog_policy;
    int32_t single_controller_page;
    int32_t aspect_choices;
    int32_t window_size_offered;
    int32_t renderer_offered;
    int32_t internal_resolution_offered;
    int32_t antialiasing_offered;
    int32_t texture_filter_offered;
    int32_t screen_kind_offered;
    int32_t frame_interp_offered;
    int32_t spu_hq_offered;
    int32_t skip_fmv_offered;
    int32_t bios_required;
    int32_t coarse_deadzone;
    const char* media_noun;
    const char* const* languages;
    int32_t language_count;
    ZorvLauncherCDiscVerifyFn disc_verify;
    ZorvLauncherCMemcardInspectFn memcard_inspect;
    const char* cover_art_id;
    const char* const* aspect_labels;
    int32_t aspect_label_count;
    int32_t aspect_experimental;
    const char* const* audio_list;
    int32_t audio_list_count;
    const char* const* renderer_labels;
    int32_t renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    int32_t accessory_ports;
    ZorvLauncherCTpakInspectFn tpak_inspect;
    int32_t hide_bindings_card;
    int32_t keyboard_mouse_offered;
    int32_t integer_scale_offered;
    int32_t hdpack_offered;
    const char* password_text_path;
    const char* password_label_alt;
    const char* password_sidecar_path;
    const char* password_label;
    int32_t password_file_size;
    int32_t password_offset;
    int32_t zapper_offered;
    int32_t solar_offered;
    int32_t adaptive_view_offered;
    int32_t netplay_enabled;
    const ZorvLauncherCNetplayCallbacks* netplay;
    int32_t netplay_autostart;
    const char* netplay_join_text;
    int32_t setup_required;
    ZorvLauncherCBiosVerifyFn bios_verify;
    ZorvLauncherCPrepareDiscFn prepare_disc;
    const char* prepare_label;
    const char* prepare_note;
    const char* image_cache_name;
    ZorvLauncherCPersistSetupFn persist_setup;
    void* persist_user;
    const ZorvLauncherCModProvider* mod_provider;
    int32_t gyro_offered;
    int32_t scaling_filter_offered;
    int32_t affine_filter_offered;
    const char* const* display_layouts;
    int32_t display_layout_count;
    int32_t generate_offered;
    const char* generate_label;
    const char* generate_progress_text;
    const char* sources_ready_text;
    ZorvLauncherCJobFn prepare_disc_progress;
    ZorvLauncherCJobFn rebuild;
    int32_t auto_rebuild;
    int32_t restart_after_build;
    const char* building_text;
    const char* build_complete_text;
    ZorvLauncherCJobFn pgo_optimize;
    const char* pgo_progress_text;
    const char* pgo_complete_text;
    ZorvLauncherCJobFn fmv_timing;
    const char* fmv_timing_progress_text;
    const char* fmv_timing_complete_text;
    int32_t sources_missing;
    int32_t toolchain_step;
    ZorvLauncherCToolchainReadyFn toolchain_ready;
    ZorvLauncherCToolchainEnsureFn toolchain_ensure;
    int32_t rewind_offered;
    int32_t vsync_offered;
    int32_t setup_host;
    ZorvLauncherCToolchainUpdateFn toolchain_update_check;
    ZorvLauncherCToolchainNoteFn toolchain_repair_note;
    const char* aspect_row_label;
    const char* aspect_row_tooltip;
    const ZorvLauncherCSettings* default_settings;
    int32_t assist_shortcuts;
    int32_t settings_bindings;
    const char* const* assist_labels;
    int32_t assist_count;
    int32_t identity_offered;
    const void* identity_data;
    int32_t shader_offered;
    int32_t fmv_filter_offered;
    const int32_t* assist_key_defaults;
    const int32_t* assist_pad_defaults;
    int32_t fastforward_min;
    int32_t fastforward_max;
    int32_t rom_patch_offered;
    const char* patch_cache_dir;
    const char* patched_sha1;
    const ZorvLauncherCDisc* discs;
    int32_t disc_count;
    const char* window_icon_path;
    ZorvLauncherCPersistDiscsFn persist_discs;
    int32_t virtual_stylus_offered;
    int32_t frame_blend_offered;
    int32_t run_ahead_offered;
    int32_t display_aspect_offered;
    int32_t game_running;
    int32_t open_launcher_hotkey_offered;
    int32_t scanlines_offered;
    const char* const* netplay_options;
    int32_t netplay_option_count;
    const char* const* image_patterns;
    int32_t image_pattern_count;
    const char* image_pattern_desc;
    const char* bios_missing_note;
    const char* const* bios_patterns;
    int32_t bios_pattern_count;
    const char* bios_picker_title;
    ZorvLauncherCBiosVerifyExFn bios_verify_ex;
    void* bios_verify_user;
    int32_t setup_persisted_by_product;
    const char* const* internal_resolution_labels;
    const int32_t* internal_resolution_values;
    int32_t internal_resolution_count;
    const char* internal_resolution_note;
    int32_t render_pipeline_offered;
    ZorvLauncherCScreenChangedFn netplay_screen_changed;
    ZorvLauncherCBiosPrepareFn bios_prepare;
    const char* bios_prepare_title;
    const char* bios_prepare_note;
    const char* bios_prepare_button;
    const char* bios_prepare_progress_text;
    const char* bios_prepare_done_text;
    int32_t assist_modifier;
    const char* const* texture_filter_labels;
    const int32_t* texture_filter_values;
    int32_t texture_filter_count;
    const ZorvLauncherCKnownRom* known_roms;
    int32_t known_rom_count;
    const char* wrong_rom_note;
    ZorvLauncherCNameDumpFn name_unknown_dump;
    void* name_unknown_dump_user;
    int32_t fastforward_unit;
    int32_t disc_selection_locked;
    const char* artwork_dir;
    int32_t quick_mods_offered;
    int32_t hide_linear_filter;
    const ZorvLauncherCCardService* card_service;
    int32_t vrr_offered;
    int32_t hide_smooth_motion;
    int32_t memcard_slots;
    ZorvLauncherCBatteryPathFn battery_save_path_for;
    void* battery_save_user;
    int32_t mouse_allowed;
    int32_t guncon_allowed;
    int32_t negcon_offered;
    int32_t automatic_quality_offered;
    int32_t record_replay_offered;
    int32_t supersampling_offered;
};
static_assert(sizeof(ZorvLauncherCGameInfo) == 1208);
static_assert(offsetof(ZorvLauncherCGameInfo, rom_sha256) == 24);
static_assert(offsetof(ZorvLauncherCGameInfo, system_name) == 88);
static_assert(offsetof(ZorvLauncherCGameInfo, disc_verify) == 208);
static_assert(offsetof(ZorvLauncherCGameInfo, bios_verify) == 416);
static_assert(offsetof(ZorvLauncherCGameInfo, discs) == 792);
static_assert(offsetof(ZorvLauncherCGameInfo, bios_prepare) == 1000);
static_assert(offsetof(ZorvLauncherCGameInfo, media_noun) == 184);
static_assert(offsetof(ZorvLauncherCGameInfo, record_replay_offered) == 1208 - 8);

}  // extern "C"
