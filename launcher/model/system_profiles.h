// Console system profiles: what differs between the consoles the launcher serves, one constant
// record per console, and the choice of one by the game's system name.
#pragma once

#include <cstdint>

struct LauncherModel;
struct ZorvLauncherCDiscVerify;

extern "C" {

struct LauncherPadButton {
    const char* name;
    const char* image;
};

struct LauncherPadMode {
    int32_t id;
    const char* name;
    int32_t button_count;
};

struct LauncherSystemProfile {
    const char* id{};           // compared with "psx" wherever behaviour is PlayStation-only
    const char* system_name{};  // matched case-insensitively against the game's system name
    const char* short_id{};
    const char* media_noun{};   // "Disc" or "ROM"
    const LauncherPadButton* buttons{};
    int32_t button_count{};     // also the bindable button count (capped at 24)
    const char* pad_image{};
    const char* pad_image_analog{};
    const char* pad_image_digital{};
    int32_t max_players{};      // upper bound of the player count when above 0
    int32_t flag_pad_variants{};
    int32_t layout_code{};
    const LauncherPadMode* pad_modes{};
    int32_t pad_mode_count{};
    int32_t layout_flag{};
    const int32_t* gamepad_bind_order{};  // the binding table's buttons, column after column
    int32_t gamepad_bind_columns{};
    int32_t gamepad_bind_rows{};
    int32_t accessory_uncapped{};
    int32_t tabbed_dashboard{};
    int32_t card_layout{};      // 2: two memory-card slots with tabs
    int32_t card_tabs{};        // 1 or 2; other values read as 2
    int (*card_probe)(void){};
    int32_t caps[16]{};
    int32_t ws_cells_offered{};
    int32_t media_is_disc{};
    int (*verify_hook)(LauncherModel* model, const ZorvLauncherCDiscVerify* disc){};
    int32_t flag_disc_console{};
    int32_t hotkey_mask{};      // bit n: hotkey n of the hotkey list is offered
    const char* const* dashboard_panels{};   // null-terminated
    const char* const* settings_panels{};    // null-terminated
    const char* const* controller_panels{};  // null-terminated
    const char* const* screen_kinds{};       // null: the built-in four
    int32_t screen_kind_count{};
    const char* const* picker_patterns{};
    int32_t picker_pattern_count{};
    const char* picker_title{};
    const char* const* renderer_labels{};    // null: "Software" and "OpenGL"
    int32_t fixed_sample_rate{};
    const char* brand_image{};
    const char* wordmark_image{};
    int32_t start_from_offered{};
    int32_t keyboard_slots{};      // keys per button in the binding table (at least 1)
    int32_t pad_binds_in_table{};  // the binding table also shows the gamepad bindings
};

// The profile for a game's system name (case-insensitive whole-name match, first match wins). A
// null, empty or unmatched name gives the PlayStation profile when the game record offers any of
// pad modes, aspect choices, window sizes, a renderer choice or needs a BIOS (`psx_offers`), and
// the SNES profile otherwise or when there is no game record.
const LauncherSystemProfile* launcher_system_profile_for(const char* system_name, int game_present, int psx_offers);

}  // extern "C"

// The twelve profiles, in the order of the data.
extern const LauncherSystemProfile kSystemProfileCdi;
extern const LauncherSystemProfile kSystemProfilePsx;
extern const LauncherSystemProfile kSystemProfileSnes;
extern const LauncherSystemProfile kSystemProfileN64;
extern const LauncherSystemProfile kSystemProfileGenesis;
extern const LauncherSystemProfile kSystemProfileGba;
extern const LauncherSystemProfile kSystemProfileNes;
extern const LauncherSystemProfile kSystemProfileGbc;
extern const LauncherSystemProfile kSystemProfileGb;
extern const LauncherSystemProfile kSystemProfileNds;
extern const LauncherSystemProfile kSystemProfile_smsgg;
extern const LauncherSystemProfile kSystemProfile_vb;
