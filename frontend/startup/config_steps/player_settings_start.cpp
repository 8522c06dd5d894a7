// The player's settings.toml laid over the title's run values at start-up.
#include "frontend/startup/config_steps/player_settings_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "config/disc_and_bios/disc_choice.h"
#include "config/disc_and_bios/disc_roster.h"
#include "config/folders.h"
#include "config/launcher_warning.h"
#include "config/settings/player_settings_apply.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/hotkey_bindings.h"
#include "runtime/atomic_write.h"
#include "runtime/env_switch.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRendererOpenGL = 1;
constexpr int32_t kRendererVulkan = 2;
constexpr int32_t kPadModeDigital = 2;
constexpr double kFovScaleMax = 8.0;

bool fov_scale_usable(double value) { return value > 0.0 && std::isfinite(value) && value <= kFovScaleMax; }

constexpr int kMaxKeptCopies = 1000;

// Moves `from` to `to` unless `to` exists; false with errno EEXIST when it does.
bool move_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// A kept copy is never replaced: the broken file goes to the first free name of ".bad", ".bad.2",
// ".bad.3" and so on. Empty when it could not be moved.
std::string keep_broken_copy(const std::string& path) {
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        const std::string bad = path + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
        if (move_without_replacing(path, bad)) return bad;
        if (errno != EEXIST) return {};
    }
    return {};
}

void set_aside_broken_file(const StartupState& state) {
    // A pipe or a device in the file's place is no broken file of the player's: it stays where it is.
    struct stat info {};
    if (stat(state.settings_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        launcher_warning("Settings file ignored",
                         "settings.toml cannot be read (" + state.settings.parse_error +
                             "), so ALL settings in it were ignored this run.\n\nIt was left as it is at:\n" +
                             state.settings_path +
                             "\n\nPut a settings file there, or set your options again from the launcher.");
        return;
    }
    const std::string bad = keep_broken_copy(state.settings_path);
    const std::string where = bad.empty() ? "The broken file was left at:\n" + state.settings_path
                                          : "The broken file was preserved as:\n" + bad;
    launcher_warning("Settings file ignored",
                     "settings.toml has a TOML syntax error, so ALL settings in it were ignored this run "
                     "(renderer, BIOS/disc paths, everything).\n\n" +
                         where +
                         "\n\nFix the syntax error and restore the file, or set your options again from the "
                         "launcher (a fresh settings.toml will be written).");
}

void apply_renderer(StartupState& state, const PSXZorvV4::UserSettings& s) {
    if (!s.has_renderer) return;
    state.renderer = s.renderer;
    if (state.renderer == kRendererVulkan && !game_run_values().offers_vulkan) {
        std::printf("psxzorv: settings requested Vulkan, but this game does not offer Vulkan in the launcher; "
                    "using OpenGL.\n");
        state.renderer = kRendererOpenGL;
    }
}

void report_boot_keys(const PSXZorvV4::UserSettings& s) {
    if (s.has_turbo_loads && s.turbo_loads) {
        std::printf("psxzorv: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the \"Fast "
                    "Loading (host pacing)\" mod instead. The stale key is dropped on the next settings save.\n");
    }
    if (s.legacy_boot_keys_ignored) {
        std::printf("psxzorv: settings.toml has fast_boot or bios_hle lines but no settings_format = 2 line. The two "
                    "lines are ignored and the game's own values are used. To choose a value yourself, save the "
                    "settings once in the launcher and add the line again.\n");
    }
    psx_crash_trace_note_settings(s.settings_format, 2, s.legacy_boot_keys_ignored ? 1 : 0);
}

std::vector<std::string> program_roster(const PSXZorvV4::GameConfig& config) {
    std::vector<std::string> roster;
    for (const fs::path& disc : config.discs) roster.push_back(disc.string());
    return PSXZorvV4::disc_roster_program_subset(
        roster, std::vector<int>(config.program_discs.begin(), config.program_discs.end()));
}

void apply_paths(StartupState& state, const PSXZorvV4::UserSettings& s) {
    if (s.has_bios_path && !s.bios_path.empty() && !state.options.bios_given) {
        state.options.bios_path = anchor_on_exe_dir(state.argv[0], s.bios_path).string();
        state.options.bios_given = true;
    }
    if (s.has_disc_path && !state.options.disc) {
        state.chosen_disc = resolve_persisted_disc_path(s.disc_path, user_dir_from_argv(state.argv[0])).string();
    }
    if (s.has_disc_selected && state.config) {
        const int roster = int(program_roster(*state.config).size());
        if (roster > 0) game_run_values().selected_disc = std::clamp(int(s.disc_selected), 1, roster);
    }
}

void apply_controllers(const StartupState& state, const PSXZorvV4::UserSettings& s) {
    GameRunValues& g = game_run_values();
    if (s.has_multitap) g.multitap = s.multitap;
    if (s.has_jogcon_force_feedback && s.jogcon_force_feedback != g.jogcon_force_feedback) {
        g.jogcon_force_feedback = s.jogcon_force_feedback;
        std::printf("psxzorv: EXPERIMENTAL JogCon wheel force feedback %s (player setting)\n",
                    g.jogcon_force_feedback ? "on" : "off");
    }
    if (s.has_multitap_analog) {
        sio_set_multitap_analog(s.multitap_analog ? 1 : 0);
        g.multitap_analog = s.multitap_analog;
    }
    if (s.has_language) g.language = s.language;
    if (s.has_pad_device[0]) g.player_device = s.pad_device[0];
    if (s.has_pad_device[1]) g.player2_device = s.pad_device[1];
    if (s.has_pad_mode[0]) g.pad_mode = s.pad_mode[0];
    if (s.has_pad_deadzone[0]) g.p1_deadzone = s.pad_deadzone[0];
    if (s.has_deadzone) g.deadzone = s.deadzone;
    if (g.lock_mode) {
        const PSXZorvV4::RuntimeConfig* title = state.config ? &state.config->runtime : nullptr;
        g.pad_mode = title && title->pad_mode_set ? title->p1_pad_mode : 1;
        if (g.pad_mode == kPadModeDigital) {
            sio_set_multitap_analog(0);
            g.multitap_analog = false;
            g.multitap_analog_locked_off = true;
        }
    }
}

void apply_presentation(const PSXZorvV4::UserSettings& s) {
    GameRunValues& g = game_run_values();
    if (s.has_window_width) g.window_width = s.window_width;
    if (s.has_fullscreen) g.fullscreen = s.fullscreen;
    if (s.has_aspect_ratio) g.aspect_width = s.aspect_width, g.aspect_height = s.aspect_height;
    if (s.has_render_thread) g.render_thread = s.render_thread;
    if (s.has_present_thread) g.present_thread = s.present_thread;
    if (s.has_frame_generation) g.frame_generation = s.frame_generation;
    if (s.has_vsync) g.vsync = s.vsync;
    if (s.has_frame_interpolation) g.frame_interpolation = s.frame_interpolation;
    if (s.has_frame_interpolation_fps) g.frame_interpolation_fps = s.frame_interpolation_fps;
}

void drop_mod_owned_options() {
    GameRunValues& g = game_run_values();
    if (!g.fmv_skip) return;
    std::printf("psxzorv: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
    g.fmv_skip = false;
}

bool env_decimal(const char* name, long* value) {
    const char* text = env_switch_text(name);
    if (!text) return false;
    *value = std::strtol(text, nullptr, 10);
    return true;
}

void apply_presentation_environment() {
    GameRunValues& g = game_run_values();
    long value = 0;
    if (env_decimal("PSX_LOW_LATENCY_INPUT", &value)) g.low_latency_input = player_settings_run_values().low_latency_input = value != 0;
    if (env_decimal("PSX_VSYNC", &value)) g.vsync = int32_t(value);
    if (env_decimal("PSX_SMOOTH_60FPS", &value)) psx_smooth_60fps_set(value != 0 ? 1 : 0);
    if (env_decimal("PSX_FRAME_INTERPOLATION", &value)) g.frame_interpolation = value != 0;
    if (env_decimal("PSX_FRAME_INTERPOLATION_FPS", &value) && (value == 0 || value >= 90)) {
        g.frame_interpolation_fps = int32_t(value);
    }
    // The cadence decides with this whether driver vsync may own the pacing; a mod that fixes
    // its own rate, started after this, can still turn it off.
    present_set_vsync_setting(g.vsync);
}

}  // namespace

void apply_presentation_choices(const PSXZorvV4::UserSettings& s) {
    apply_presentation(s);
    apply_presentation_environment();
}

void apply_fov_scale(const PSXZorvV4::UserSettings& s) {
    double& scale = player_settings_run_values().fov_scale;
    if (s.has_fov_scale) {
        if (fov_scale_usable(s.fov_scale)) {
            scale = s.fov_scale;
        } else {
            std::fprintf(stderr, "psxzorv: settings.toml [video] fov_scale %g ignored (must be > 0 and <= 8)\n",
                         s.fov_scale);
        }
    }
    const char* text = env_switch_text("PSX_GTE_FOV_SCALE");
    if (text && !psx_projection_scale_parse(text, &scale)) {
        std::fprintf(stderr, "psxzorv: PSX_GTE_FOV_SCALE=\"%s\" ignored (must be a number > 0 and <= 8)\n", text);
    }
}

void apply_input_feel(const PSXZorvV4::UserSettings& s) {
    GameRunValues& g = game_run_values();
    PlayerSettingsRunValues& p = player_settings_run_values();
    if (s.has_low_latency_input) g.low_latency_input = p.low_latency_input = s.low_latency_input;
    if (s.has_mouse_sensitivity) p.mouse_sensitivity = s.mouse_sensitivity, g.mouse_sensitivity_set = true;
    if (s.has_mouse_capture) p.mouse_capture = s.mouse_capture, g.mouse_capture_set = true;
}

void apply_player_input_values() {
    const PlayerSettingsRunValues& p = player_settings_run_values();
    input_set_anti_deadzone(p.anti_deadzone);
    mouse_capture_set_wanted(p.mouse_capture ? 1 : 0);
    set_select_shortcuts(p.select_shortcuts);
}

bool psx_projection_scale_parse(const char* text, double* scale) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || errno == ERANGE) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end != '\0' || !fov_scale_usable(value)) return false;
    *scale = value;
    return true;
}

void load_and_apply_settings(StartupState& state) {
    atomic_write_remove_stale_beside(state.settings_path.c_str());
    state.settings = PSXZorvV4::load_user_settings(state.settings_path);
    const PSXZorvV4::UserSettings& s = state.settings;
    GameRunValues& g = game_run_values();
    if (s.has_volume) host_volume_set(s.volume);
    apply_extra_player_settings(s, state.bios_hle_keep_intro, state.audio_buffer_ms);
    if (s.parse_failed) {
        std::fprintf(stderr, "psxzorv: settings.toml cannot be read: %s\n", s.parse_error.c_str());
        set_aside_broken_file(state);
    }
    for (const std::string& refusal : s.refused_values) {
        std::fprintf(stderr, "psxzorv: settings.toml %s; ignored\n", refusal.c_str());
    }
    // The player sees them too, not only the terminal.
    if (!s.refused_values.empty()) {
        std::string text = "These values in settings.toml cannot be used, so their defaults apply:\n";
        for (const std::string& refusal : s.refused_values) text += "\n" + refusal;
        launcher_information("Settings ignored", text);
    }
    apply_renderer(state, s);
    if (s.has_player_name && !s.player_name.empty()) g.player_name = s.player_name;
    if (s.has_lobby_url && !s.lobby_url.empty()) g.lobby_url = s.lobby_url;
    apply_fov_scale(s);
    if (s.has_auto_skip_fmv) g.fmv_skip = s.auto_skip_fmv;
    report_boot_keys(s);
    if (s.has_fast_boot) g.fast_boot = s.fast_boot;
    if (s.has_bios_hle) g.bios_hle = s.bios_hle;
    apply_presentation(s);
    apply_hotkey_settings(s);
    apply_paths(state, s);
    apply_controllers(state, s);
    apply_input_feel(s);
    drop_mod_owned_options();
    apply_presentation_environment();
    apply_player_input_values();
}
