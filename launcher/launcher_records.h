// The launcher's records: the player's settings (both ways), what it is told about the title, a
// disc of the roster and what the disc, BIOS and memory-card checks report. Plain C layouts of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZorvLauncherCDisc {
    int32_t number;     // 1-based
    const char* label;  // null: "Disc %d"
    const char* path;
};

typedef int (*ZorvLauncherCPrepareDiscFn)(const char* source, char* out, size_t out_size, char* error,
                                          size_t error_size);

struct ZorvLauncherCSettings {
    int32_t version;
    int32_t window_scale;
    int32_t fullscreen;
    int32_t widescreen;
    int32_t widescreen_hud;
    int32_t audio_enabled;
    int32_t audio_rate;
    int32_t volume;
    int32_t p1_source;  // 0 none, 1 keyboard, 2 gamepad, 3 mouse, 4 GunCon
    char p1_gamepad[40];
    int32_t p1_deadzone_percent;
    int32_t p1_pad_mode;
    int32_t skip_launcher;
    char netplay_name[64];
    int32_t aspect;  // 0 4:3, 1 16:9, 2 21:9
    int32_t window_width;
    int32_t renderer;  // 0 software, 1 OpenGL, 2 Vulkan
    int32_t render_thread;
    int32_t present_thread;
    int32_t frame_generation;
    int32_t vsync;  // 1 on, 2 off, 3 adaptive, 4 variable refresh
    int32_t frame_interpolation;
    int32_t frame_interpolation_fps;
    int32_t rewind_pad;
    int32_t save_state_menu_pad;
    int32_t fast_forward_pad;
    int32_t fast_forward_toggle_pad;
    int32_t fast_forward_tenths;
    int32_t fast_forward_toggle;
    int32_t skip_fmv;
    int32_t turbo_loads;
    int32_t language;
    char bios_path[512];
    char card1_path[512];
    char card2_path[512];
    int32_t slot1_enabled;  // 1 enabled, -1 disabled
    int32_t slot2_enabled;
    int32_t disc_selected;
    int32_t multitap;
    int32_t multitap_analog;
    uint8_t launcher_private[9472];  // the launcher's own pages (bindings, netplay, mods)
    int32_t record_replay_from_boot;
};
static_assert(sizeof(ZorvLauncherCSettings) == 11256);
static_assert(offsetof(ZorvLauncherCSettings, record_replay_from_boot) == 11252);

struct ZorvLauncherCGameInfo {
    const char* title;
    const char* region_label;
    int32_t player_count;
    int32_t pad_mode_choice;
    int32_t fixed_pad_kind;
    int32_t single_binding_page;
    const char* system_name;
    const char* platform_id;
    const char* media_noun;
    int32_t bios_offered;
    int32_t renderer_count;
    const char* const* language_labels;
    int32_t language_count;
    int32_t disc_count;
    const ZorvLauncherCDisc* discs;
    ZorvLauncherCPrepareDiscFn prepare_disc;
    const char* prepare_disc_label;
    const char* prepare_disc_help;
    int32_t setup_needed;
    int32_t has_generate_action;
    const char* prepare_bios_label;
    const char* prepare_bios_help;
    const char* prepare_bios_button;
    const char* prepare_bios_progress_text;
    const char* prepare_bios_done_text;
    uint8_t launcher_private[1092];  // fields the setup host and the in-game menu fill
    int32_t mouse_source_offered;
    int32_t guncon_source_offered;
    int32_t negcon_offered;
};
static_assert(sizeof(ZorvLauncherCGameInfo) == 1264);
static_assert(offsetof(ZorvLauncherCGameInfo, negcon_offered) == 1260);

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

}  // extern "C"
