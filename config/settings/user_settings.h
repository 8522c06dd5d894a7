// The player's settings.toml: the settings record, its reader and writer, and the run-only overrides.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace PSXZorvV4 {

// Each setting is a presence flag and its value; a value without its flag carries no meaning.
struct UserSettings {
    std::map<std::string, std::string> player_setting_values;
    int32_t settings_format = 0;
    bool legacy_boot_keys_ignored = false;
    bool has_volume = false;
    int32_t volume = 100;
    bool parse_failed = false;
    bool has_renderer = false;
    int32_t renderer = 1;
    bool has_window_width = false;
    int32_t window_width = 1280;
    bool has_fov_scale = false;
    double fov_scale = 1.0;
    bool has_auto_skip_fmv = false;
    bool auto_skip_fmv = false;
    bool has_turbo_loads = false;
    bool turbo_loads = false;
    bool has_fast_boot = false;
    bool fast_boot = false;
    bool has_bios_hle = false;
    bool bios_hle = false;
    bool has_fullscreen = false;
    int32_t fullscreen = 0;
    bool has_low_latency_input = false;
    bool low_latency_input = true;
    bool has_render_thread = false;
    bool render_thread = false;
    bool has_present_thread = false;
    bool present_thread = false;
    bool has_frame_generation = false;
    bool frame_generation = false;
    bool has_vsync = false;
    int32_t vsync = 1;
    bool has_frame_interpolation = false;
    bool frame_interpolation = false;
    bool has_frame_interpolation_fps = false;
    int32_t frame_interpolation_fps = 0;
    bool has_skip_launcher = false;
    bool skip_launcher = false;
    bool has_player_name = false;
    std::string player_name;
    bool has_lobby_url = false;
    std::string lobby_url;
    bool has_aspect_ratio = false;
    int32_t aspect_width = 4;
    int32_t aspect_height = 3;
    bool has_adaptive_view = false;
    bool adaptive_view = false;
    bool has_rewind_pad = false;
    int32_t rewind_pad = 1272;
    bool has_save_state_menu_pad = false;
    int32_t save_state_menu_pad = 2040;
    bool has_fast_forward_pad = false;
    int32_t fast_forward_pad = 1528;
    bool has_fast_forward_speed = false;
    double fast_forward_speed = 4.0;
    bool has_fast_forward_mode = false;
    bool fast_forward_toggle = false;
    bool has_fast_forward_toggle_pad = false;
    int32_t fast_forward_toggle_pad = 0;
    bool has_bios_path = false;
    std::filesystem::path bios_path;
    bool has_disc_path = false;
    std::filesystem::path disc_path;
    bool has_disc_selected = false;
    int32_t disc_selected = 1;
    bool has_memcard_dir = false;
    std::filesystem::path memcard_dir;
    bool has_card1 = false;
    std::filesystem::path card1;
    bool has_card2 = false;
    std::filesystem::path card2;
    bool has_enable1 = false;
    bool enable1 = true;
    bool has_enable2 = false;
    bool enable2 = true;
    bool has_pad_device[5] = {};
    std::string pad_device[5] = {"keyboard", "none", "none", "none", "none"};
    bool has_pad_mode[5] = {};
    int32_t pad_mode[5] = {1, 1, 1, 1, 1};
    bool has_pad_deadzone[5] = {};
    int32_t pad_deadzone[5] = {3277, 3277, 3277, 3277, 3277};
    bool has_deadzone = false;
    int32_t deadzone = 3277;
    bool has_multitap = false;
    bool multitap = true;
    bool has_multitap_analog = false;
    bool multitap_analog = true;
    bool has_jogcon_force_feedback = false;
    bool jogcon_force_feedback = false;
    bool has_mouse_sensitivity = false;
    double mouse_sensitivity = 1.0;
    bool has_mouse_capture = false;
    bool mouse_capture = true;
    bool has_language = false;
    std::string language = "en";
    bool has_timing_mode = false;
    std::string timing_mode = "stock";
    bool has_extra_early = false;
    int32_t extra_early = 0;
    bool has_extra_late = false;
    int32_t extra_late = 0;
    // Why the file could not be read, when parse_failed is set.
    std::string parse_error;
    // The message of each known key whose value the reader refused (the key keeps its default).
    std::vector<std::string> refused_values;
};

// True for the settings.toml keys the reader understands (the top-level settings_format is not one).
bool user_settings_known_key(const std::string& section, const std::string& key);
// Never fails: the defaults with every valid value of the file (and the run overrides for the override
// path, unless `with_run_overrides` is false) laid over them; an unreadable file gives the defaults with
// parse_failed set.
UserSettings load_user_settings(const std::filesystem::path& path, bool with_run_overrides = true);

// Adds one "SECTION.KEY=VALUE" override for every later load of the override path; false with the
// reason in *error (when given) for a malformed text or an unknown key.
bool add_user_settings_run_override(const std::string& text, std::string* error);
void set_user_settings_run_override_path(const std::filesystem::path& path);
void clear_user_settings_run_overrides();
// The overrides are set and `path` is the override path (compared lexically).
bool run_overrides_apply_to(const std::filesystem::path& path);
void set_user_settings_install_root(const std::filesystem::path& path);
const std::filesystem::path& user_settings_install_root();

// Writes the canonical settings.toml for `settings` through a temporary file renamed into place, so a
// failed save leaves the old file whole; overridden keys keep the values the file held unless
// `with_run_overrides` is false (the settings were read without them). On failure *error (when
// given) holds a one-line reason.
bool save_user_settings(const std::filesystem::path& path, const UserSettings& settings,
                        bool with_run_overrides = true, std::string* error = nullptr);

}  // namespace PSXZorvV4
