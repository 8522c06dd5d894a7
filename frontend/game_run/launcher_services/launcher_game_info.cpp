// What the launcher is told about this game: offers, texts, the checks it calls back and the mods.
#include "frontend/game_run/launcher_services/launcher_game_info.h"

#include <string>

#include "config/folders.h"
#include "config/settings/player_settings_apply.h"
#include "frontend/game_run/launcher_services/launcher_bios_check.h"
#include "launcher/model/launcher_card_check.h"
#include "frontend/game_run/launcher_services/launcher_disc_check.h"
#include "frontend/game_run/launcher_services/launcher_shortcut_keys.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/regional.h"
#include "frontend/startup/window_icon.h"
#include "launcher/card_manager/card_service.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "mods/package_store/selection/player_settings_mod.h"
#include "runtime/bios/bios_registry.h"

namespace {

const char* const kPsxRendererLabels[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
const char* const kPsxHostShortcutLabels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};
int32_t s_key_defaults[16];
// Back held with R3, R1 or L1: the Select-button chords of rewind, save-state menu and fast forward.
constexpr int32_t kSelectChords[4] = {1272, 2040, 1528, 0};
int32_t s_pad_defaults[16];

std::string s_keybinds_path;
std::string s_config_path;
std::string s_image_cache_path;
std::string s_program_path;
std::string s_artwork_folder;  // the regional root's "artwork", empty without a regional root

const char* text_or_null(const char* text) { return text != nullptr && text[0] != '\0' ? text : nullptr; }

// The shortcuts' default pad bindings: the title's direct shortcut as its single button, the others
// as Select chords while those are on; with the chords on and no direct shortcut nothing is supplied.
void fill_shortcut_defaults(ZorvLauncherCGameInfo& g) {
    const HotkeyPadValues& h = game_run_values().hotkeys;
    const bool select = player_settings_run_values().select_shortcuts;
    const int32_t slot = h.direct_action >= 0 && h.direct_action < 4 && h.direct_button >= 0 ? h.direct_action : -1;
    if (select && slot < 0) return;
    for (int i = 0; i < 16; ++i) s_pad_defaults[i] = select && i < 4 ? kSelectChords[i] : 0;
    if (slot >= 0) {
        s_pad_defaults[slot] = 1000 + (int32_t(1) << h.direct_button);
        g.assist_modifier = slot + 1;
    }
    launcher_shortcut_key_defaults(s_key_defaults);
    g.assist_pad_defaults = s_pad_defaults;
    g.assist_key_defaults = s_key_defaults;
}

// The launcher entering (1) or leaving (0) its lobby views.
void lobby_view_changed(int entered) { PSXZorvV4::mod_runtime_set_launcher_netplay_context(entered != 0); }

}  // namespace

extern "C" void ae_vui_set_sidecar_paths(const char* program_path) {
    const std::filesystem::path& data = psx_data_dir();
    const std::filesystem::path base = data.empty() ? exe_dir_from_argv(program_path != nullptr ? program_path : "") : data;
    s_program_path = program_path != nullptr ? program_path : "";
    s_keybinds_path = (base / "keybinds.ini").string();
    s_config_path = (base / "config.ini").string();
    s_image_cache_path = (base / "rom.cfg").string();
}

extern "C" void ae_fill_psx_launcher_game_info(ZorvLauncherCGameInfo* info, const char* title, const char* region_label,
                                               int32_t player_count, int offer_vulkan, int fixed_pad_mode,
                                               int single_page, int32_t pad_mode,
                                               const char* const* language_labels, int32_t language_count) {
    if (info == nullptr) return;
    ZorvLauncherCGameInfo& g = *info;
    g.system_name = "PLAYSTATION";
    g.platform_id = "psx";
    g.media_noun = "Disc";
    g.aspect_choices = 7;
    g.window_size_offered = 1;
    g.renderer_offered = 1;
    g.vsync_offered = 1;
    g.vrr_offered = 1;
    g.hide_linear_filter = 1;
    g.coarse_deadzone = 1;
    g.memcard_slots = 2;
    g.card_service = psx_card_service();
    g.fastforward_min = 10;
    g.fastforward_max = 50;
    g.fastforward_unit = 10;
    g.assist_labels = kPsxHostShortcutLabels;
    g.assist_count = 4;
    g.renderer_labels = kPsxRendererLabels;
    g.renderer_count = offer_vulkan ? 3 : 2;
    g.mouse_allowed = 1;
    g.guncon_allowed = 1;
    g.negcon_offered = 1;
    g.record_replay_offered = 1;
    g.settings_bindings = 1;

    const std::filesystem::path& regional_root = PSXZorvV4::regional::root();
    s_artwork_folder = regional_root.empty() ? "" : (regional_root / "artwork").string();
    g.artwork_dir = text_or_null(s_artwork_folder.c_str());
    g.disc_selection_locked = PSXZorvV4::regional::disc_selection_locked() ? 1 : 0;
    g.title = text_or_null(title);
    g.region_label = text_or_null(region_label);
    g.keybinds_path = text_or_null(s_keybinds_path.c_str());
    // The last image's cache files live in the data folder, never the working folder.
    g.image_cache_name = text_or_null(s_image_cache_path.c_str());
    g.settings_path = text_or_null(s_config_path.c_str());
    g.player_count = player_count;
    g.pad_modes_offered = fixed_pad_mode ? 0 : 1;
    g.analog_allowed = 1;
    g.analog_policy = pad_mode;
    g.single_controller_page = single_page ? 1 : 0;
    g.bios_required = psx_bios_has_selectable() ? 1 : 0;

    fill_shortcut_defaults(g);

    const bool languages = language_labels != nullptr && language_count > 0;
    g.languages = languages ? language_labels : nullptr;
    g.language_count = languages ? language_count : 0;
    g.disc_verify = ae_disc_verify;
    g.memcard_inspect = ae_memcard_inspect;
    g.mod_provider = player_settings_wrap_provider(PSXZorvV4::mod_runtime_launcher_provider());
    PSXZorvV4::mod_runtime_set_launcher_netplay_context(false);
    g.netplay_screen_changed = lobby_view_changed;
    g.bios_verify = ae_bios_verify;
    g.window_icon_path = text_or_null(psx_window_icon_path(s_program_path.c_str()));
    g.netplay_enabled = 0;
    g.netplay = nullptr;
    g.netplay_autostart = 0;
    g.netplay_join_text = nullptr;
}
