// settings.toml reader: the defaults with every valid value of the file laid over them.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <toml.hpp>

#include "config/config_values.h"
#include "config/settings/player_settings.h"
#include "config/game_toml/runtime_defaults/runtime_config.h"
#include "config/toml_read.h"
#include "config/settings/user_settings.h"
#include "config/settings/user_settings_overrides.h"

namespace fs = std::filesystem;

namespace PSXZorvV4 {

namespace {

const char* const kKnownKeys[][2] = {
    {"video", "renderer"},           {"video", "window_width"},
    {"video", "fov_scale"},          {"video", "auto_skip_fmv"},
    {"video", "turbo_loads"},        {"video", "fast_boot"},
    {"video", "bios_hle"},           {"video", "fullscreen"},
    {"video", "low_latency_input"},  {"video", "render_thread"},
    {"video", "present_thread"},     {"video", "frame_generation"},
    {"video", "vsync"},              {"video", "frame_interpolation"},
    {"video", "frame_interpolation_fps"}, {"video", "aspect_ratio"},
    {"video", "adaptive_view"},      {"audio", "volume"},
    {"hotkeys", "rewind_pad"},       {"hotkeys", "save_state_menu_pad"},
    {"hotkeys", "fast_forward_speed"}, {"hotkeys", "fast_forward_mode"},
    {"hotkeys", "fast_forward_pad"}, {"hotkeys", "fast_forward_toggle_pad"},
    {"launcher", "skip_launcher"},   {"netplay", "player_name"},
    {"netplay", "lobby_url"},        {"bios", "path"},
    {"disc", "path"},                {"disc", "selected"},
    {"memcard", "dir"},              {"memcard", "card1"},
    {"memcard", "card2"},            {"memcard", "enable1"},
    {"memcard", "enable2"},          {"localization", "language"},
    {"tembrel_timing", "mode"},      {"tembrel_timing", "extra_early"},
    {"tembrel_timing", "extra_late"}, {"controller", "multitap"},
    {"controller", "multitap_analog"}, {"controller", "mouse_sensitivity"},
    {"controller", "mouse_capture"}, {"controller", "jogcon_force_feedback"},
    {"controller", "deadzone"},
};

constexpr int64_t kPadCodeLimit = 1000 + (int64_t(1) << 21);

// What each key takes, for the message that refuses another value.
const char* const kKeyRules[][3] = {
    {"video", "renderer", "must be \"software\", \"opengl\" or \"vulkan\""},
    {"video", "window_width", "must be an integer from 640 to 7680"},
    {"video", "fov_scale", "must be a number"},
    {"video", "fullscreen", "must be true, false or a mode 0, 1 or 2"},
    {"video", "vsync", "must be \"immediate\", \"off\", \"on\", \"vsync\", \"vrr\" or \"adaptive\""},
    {"video", "frame_interpolation_fps", "must be 0 or an integer of at least 90"},
    {"video", "aspect_ratio", "must be \"W:H\" from 4:3 to 32:9"},
    {"audio", "volume", "must be an integer from 0 to 100"},
    {"hotkeys", "rewind_pad", "must be a pad-button code from 0 to 2098151"},
    {"hotkeys", "save_state_menu_pad", "must be a pad-button code from 0 to 2098151"},
    {"hotkeys", "fast_forward_speed", "must be a number from 1 to 5"},
    {"hotkeys", "fast_forward_mode", "must be \"hold\" or \"toggle\""},
    {"hotkeys", "fast_forward_pad", "must be a pad-button code from 0 to 2098151"},
    {"hotkeys", "fast_forward_toggle_pad", "must be a pad-button code from 0 to 2098151"},
    {"disc", "selected", "must be a disc number"},
    {"tembrel_timing", "mode", "must be \"off\", \"easy\", \"stock\", \"medium\", \"custom\" or \"permissive\""},
    {"tembrel_timing", "extra_early", "must be an integer from 0 to 60"},
    {"tembrel_timing", "extra_late", "must be an integer from 0 to 60"},
    {"controller", "mouse_sensitivity", "must be a number from 0.05 to 10"},
    {"controller", "deadzone", "must be an integer from 0 to 32767"},
};

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The rule of a key outside kKeyRules: by its kind, or by the player-setting entry.
std::string key_rule(const std::string& section, const std::string& key) {
    for (const auto& rule : kKeyRules) {
        if (section == rule[0] && key == rule[1]) return rule[2];
    }
    for (const PlayerSettingSpec& spec : kExtraPlayerSettings) {
        if (section != spec.section || key != spec.key) continue;
        const std::string range = " from " + number_text(spec.min) + " to " + number_text(spec.max);
        switch (spec.kind) {
            case PlayerSettingKind::Boolean: return "must be true or false";
            case PlayerSettingKind::Integer:
                return "must be an integer" + range +
                       (key == "match_display_max_lines" || key == "supersample_disable_at_lines" ? ", 0 or at least 240" : "");
            case PlayerSettingKind::Number: return "must be a number" + range;
            case PlayerSettingKind::Choice: return std::string("must be one of ") + spec.choices;
            case PlayerSettingKind::Resolution: return "must be a resolution preset or a line count from 2 to 8640";
            case PlayerSettingKind::Text: return "must be a string of at most 255 bytes on one line";
        }
    }
    if (key.size() > 3 && key[0] == 'p' && key[2] == '_') {
        const std::string rest = key.substr(3);
        if (rest == "deadzone") return "must be an integer from 0 to 32767";
        if (rest == "mode") return "must be \"analog\", \"digital\" or \"negcon\"";
        if (rest == "analog") return "must be true or false";
    }
    if (key.size() > 3 && key.substr(2) == "_device") {
        return "must be \"none\", \"keyboard\", \"mouse\", \"guncon\", \"auto\", \"gamepad\" or a gamepad's "
               "32-digit GUID";
    }
    const bool text = key == "player_name" || key == "lobby_url" || key == "path" || key == "dir" || key == "card1" ||
                      key == "card2" || key == "language";
    return text ? "must be a non-empty string" : "must be true or false";
}

// Whether reading left any value in the record.
bool any_value_present(const UserSettings& s) {
    bool any = !s.player_setting_values.empty();
    for (int p = 0; p < 5; ++p) any = any || s.has_pad_device[p] || s.has_pad_mode[p] || s.has_pad_deadzone[p];
    return any || s.has_volume || s.has_renderer || s.has_window_width || s.has_fov_scale || s.has_auto_skip_fmv ||
           s.has_turbo_loads || s.has_fast_boot || s.has_bios_hle || s.has_fullscreen || s.has_low_latency_input ||
           s.has_render_thread || s.has_present_thread || s.has_frame_generation || s.has_vsync ||
           s.has_frame_interpolation || s.has_frame_interpolation_fps || s.has_skip_launcher || s.has_player_name ||
           s.has_lobby_url || s.has_aspect_ratio || s.has_adaptive_view || s.has_rewind_pad ||
           s.has_save_state_menu_pad || s.has_fast_forward_pad || s.has_fast_forward_speed ||
           s.has_fast_forward_mode || s.has_fast_forward_toggle_pad || s.has_bios_path || s.has_disc_path ||
           s.has_disc_selected || s.has_memcard_dir || s.has_card1 || s.has_card2 || s.has_enable1 || s.has_enable2 ||
           s.has_deadzone || s.has_multitap || s.has_multitap_analog || s.has_jogcon_force_feedback ||
           s.has_mouse_sensitivity || s.has_mouse_capture || s.has_language || s.has_timing_mode ||
           s.has_extra_early || s.has_extra_late;
}

bool per_player_key(const std::string& key) {
    if (key.size() < 4 || key[0] != 'p' || key[1] < '1' || key[1] > '5' || key[2] != '_') return false;
    const std::string rest = key.substr(3);
    return rest == "device" || rest == "mode" || rest == "deadzone" || rest == "analog";
}

// The table's value of `key`, or null when absent.
const toml::value* member(const toml::value& table, const char* key) {
    if (!table.contains(key)) return nullptr;
    return &table.at(key);
}

bool read_bool(const toml::value& t, const char* key, bool& has, bool& out) {
    const toml::value* v = member(t, key);
    if (v == nullptr || !v->is_boolean()) return false;
    has = true;
    out = v->as_boolean();
    return true;
}

bool read_int(const toml::value& t, const char* key, int64_t low, int64_t high, bool& has, int32_t& out) {
    const toml::value* v = member(t, key);
    if (v == nullptr || !v->is_integer()) return false;
    const int64_t value = v->as_integer();
    if (value < low || value > high) return false;
    has = true;
    out = static_cast<int32_t>(value);
    return true;
}

// The whole integer value of `key`, never cut to fewer bits.
bool read_whole(const toml::value& t, const char* key, int64_t& out) {
    const toml::value* v = member(t, key);
    if (v == nullptr || !v->is_integer()) return false;
    out = v->as_integer();
    return true;
}

bool read_number(const toml::value& t, const char* key, double& out) {
    const toml::value* v = member(t, key);
    if (v == nullptr) return false;
    if (v->is_integer()) {
        out = static_cast<double>(v->as_integer());
        return true;
    }
    if (v->is_floating()) {
        out = v->as_floating();
        return true;
    }
    return false;
}

template <class Text>
bool read_text(const toml::value& t, const char* key, bool& has, Text& out) {
    const toml::value* v = member(t, key);
    if (v == nullptr || !v->is_string() || v->as_string().str.empty()) return false;
    has = true;
    out = Text(v->as_string().str);
    return true;
}

bool read_string(const toml::value& t, const char* key, std::string& out) {
    const toml::value* v = member(t, key);
    if (v == nullptr || !v->is_string()) return false;
    out = v->as_string().str;
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void read_video(const toml::value& t, UserSettings& s) {
    std::string text;
    if (read_string(t, "renderer", text)) {
        const int code = text == "software" ? 0 : text == "opengl" ? 1 : text == "vulkan" ? 2 : -1;
        if (code >= 0) s.has_renderer = true, s.renderer = code;
    }
    read_int(t, "window_width", 640, 7680, s.has_window_width, s.window_width);
    if (read_number(t, "fov_scale", s.fov_scale)) s.has_fov_scale = true;
    read_bool(t, "auto_skip_fmv", s.has_auto_skip_fmv, s.auto_skip_fmv);
    read_bool(t, "turbo_loads", s.has_turbo_loads, s.turbo_loads);
    read_bool(t, "fast_boot", s.has_fast_boot, s.fast_boot);
    read_bool(t, "bios_hle", s.has_bios_hle, s.bios_hle);
    // Files older than format 2 used these keys with another meaning: game.toml decides instead.
    if (s.settings_format <= 1 && (s.has_fast_boot || s.has_bios_hle)) {
        s.legacy_boot_keys_ignored = true;
        s.has_fast_boot = false;
        s.has_bios_hle = false;
    }
    if (const toml::value* v = member(t, "fullscreen"); v != nullptr && v->is_boolean()) {
        s.has_fullscreen = true;
        s.fullscreen = v->as_boolean() ? 1 : 0;
    } else if (int64_t mode = 0; read_whole(t, "fullscreen", mode)) {
        s.has_fullscreen = true;
        s.fullscreen = mode >= 0 && mode <= 2 ? static_cast<int32_t>(mode) : 0;
    }
    read_bool(t, "low_latency_input", s.has_low_latency_input, s.low_latency_input);
    read_bool(t, "render_thread", s.has_render_thread, s.render_thread);
    read_bool(t, "present_thread", s.has_present_thread, s.present_thread);
    read_bool(t, "frame_generation", s.has_frame_generation, s.frame_generation);
    if (read_string(t, "vsync", text)) {
        int code = 99;
        if (text == "immediate" || text == "off") code = 0;
        if (text == "on" || text == "vsync") code = 1;
        if (text == "vrr") code = 2;
        if (text == "adaptive") code = -1;
        if (code != 99) s.has_vsync = true, s.vsync = code;
    }
    read_bool(t, "frame_interpolation", s.has_frame_interpolation, s.frame_interpolation);
    if (int64_t fps = 0; read_whole(t, "frame_interpolation_fps", fps) && (fps == 0 || (fps >= 90 && fps <= INT32_MAX))) {
        s.has_frame_interpolation_fps = true;
        s.frame_interpolation_fps = static_cast<int32_t>(fps);
    }
    if (int width = 0, height = 0; read_string(t, "aspect_ratio", text) && parse_aspect_ratio(text, width, height)) {
        s.has_aspect_ratio = true;
        s.aspect_width = width;
        s.aspect_height = height;
    }
    read_bool(t, "adaptive_view", s.has_adaptive_view, s.adaptive_view);
}

void read_hotkeys(const toml::value& t, UserSettings& s) {
    read_int(t, "rewind_pad", 0, kPadCodeLimit - 1, s.has_rewind_pad, s.rewind_pad);
    read_int(t, "save_state_menu_pad", 0, kPadCodeLimit - 1, s.has_save_state_menu_pad, s.save_state_menu_pad);
    if (double speed = 0; read_number(t, "fast_forward_speed", speed) && std::isfinite(speed) && speed >= 1 && speed <= 5) {
        s.has_fast_forward_speed = true;
        s.fast_forward_speed = std::floor(speed * 10 + 0.5) / 10;
    }
    if (std::string mode; read_string(t, "fast_forward_mode", mode) && (mode == "hold" || mode == "toggle")) {
        s.has_fast_forward_mode = true;
        s.fast_forward_toggle = mode == "toggle";
    }
    read_int(t, "fast_forward_pad", 0, kPadCodeLimit - 1, s.has_fast_forward_pad, s.fast_forward_pad);
    read_int(t, "fast_forward_toggle_pad", 0, kPadCodeLimit - 1, s.has_fast_forward_toggle_pad, s.fast_forward_toggle_pad);
}

// A player's device: a kind the run knows, or a gamepad by its 32-digit GUID.
bool known_pad_device(const std::string& text) {
    std::string word;
    for (const char c : text) {
        if (c != ' ' && c != '\t') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* kind : {"none", "keyboard", "mouse", "guncon", "auto", "gamepad", "controller"}) {
        if (word == kind) return true;
    }
    if (word.size() != 32) return false;
    for (const char c : word) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

void read_controller(const toml::value& t, UserSettings& s) {
    for (int p = 0; p < 5; ++p) {
        const std::string prefix = "p" + std::to_string(p + 1) + "_";
        if (std::string device; read_string(t, (prefix + "device").c_str(), device) && known_pad_device(device)) {
            s.has_pad_device[p] = true;
            s.pad_device[p] = device;
        }
        if (bool analog = false; read_bool(t, (prefix + "analog").c_str(), s.has_pad_mode[p], analog)) {
            s.pad_mode[p] = analog ? 1 : 2;
        }
        if (std::string mode; read_string(t, (prefix + "mode").c_str(), mode)) {
            s.has_pad_mode[p] = true;
            s.pad_mode[p] = pad_mode_from_settings_string(mode, kPadModeAnalog);
        }
        read_int(t, (prefix + "deadzone").c_str(), 0, 32767, s.has_pad_deadzone[p], s.pad_deadzone[p]);
    }
    read_bool(t, "multitap", s.has_multitap, s.multitap);
    read_bool(t, "multitap_analog", s.has_multitap_analog, s.multitap_analog);
    if (double sensitivity = 0; read_number(t, "mouse_sensitivity", sensitivity) && sensitivity >= 0.05 && sensitivity <= 10) {
        s.has_mouse_sensitivity = true;
        s.mouse_sensitivity = sensitivity;
    }
    read_bool(t, "mouse_capture", s.has_mouse_capture, s.mouse_capture);
    read_bool(t, "jogcon_force_feedback", s.has_jogcon_force_feedback, s.jogcon_force_feedback);
    if (read_int(t, "deadzone", 0, 32767, s.has_deadzone, s.deadzone)) {
        for (int p = 0; p < 5; ++p) {
            if (s.has_pad_deadzone[p]) continue;
            s.has_pad_deadzone[p] = true;
            s.pad_deadzone[p] = s.deadzone;
        }
    }
}

void read_sections(const toml::value& d, UserSettings& s) {
    // A section name bound to something other than a table is skipped like a missing section.
    auto section = [&](const char* name) -> const toml::value* {
        const toml::value* v = member(d, name);
        return v != nullptr && v->is_table() ? v : nullptr;
    };
    if (const toml::value* t = section("video")) read_video(*t, s);
    if (const toml::value* t = section("audio")) {
        read_int(*t, "volume", 0, 100, s.has_volume, s.volume);
    }
    if (const toml::value* t = section("hotkeys")) read_hotkeys(*t, s);
    if (const toml::value* t = section("launcher")) read_bool(*t, "skip_launcher", s.has_skip_launcher, s.skip_launcher);
    if (const toml::value* t = section("netplay")) {
        read_text(*t, "player_name", s.has_player_name, s.player_name);
        read_text(*t, "lobby_url", s.has_lobby_url, s.lobby_url);
    }
    if (const toml::value* t = section("bios")) read_text(*t, "path", s.has_bios_path, s.bios_path);
    if (const toml::value* t = section("disc")) {
        read_text(*t, "path", s.has_disc_path, s.disc_path);
        if (int64_t selected = 0; read_whole(*t, "selected", selected) && selected <= INT32_MAX) {
            s.has_disc_selected = true;
            s.disc_selected = selected < 2 ? 1 : static_cast<int32_t>(selected);
        }
    }
    if (const toml::value* t = section("memcard")) {
        read_text(*t, "dir", s.has_memcard_dir, s.memcard_dir);
        read_text(*t, "card1", s.has_card1, s.card1);
        read_text(*t, "card2", s.has_card2, s.card2);
        read_bool(*t, "enable1", s.has_enable1, s.enable1);
        read_bool(*t, "enable2", s.has_enable2, s.enable2);
    }
    if (const toml::value* t = section("localization")) read_text(*t, "language", s.has_language, s.language);
    if (const toml::value* t = section("tembrel_timing")) {
        if (std::string mode; read_string(*t, "mode", mode)) {
            mode = lower(mode);
            for (const char* known : {"off", "easy", "stock", "medium", "custom", "permissive"}) {
                if (mode == known) s.has_timing_mode = true, s.timing_mode = mode;
            }
        }
        read_int(*t, "extra_early", 0, 60, s.has_extra_early, s.extra_early);
        read_int(*t, "extra_late", 0, 60, s.has_extra_late, s.extra_late);
    }
    if (const toml::value* t = section("controller")) read_controller(*t, s);

    for (const PlayerSettingSpec& spec : kExtraPlayerSettings) {
        const toml::value* table = section(spec.section);
        const toml::value* v = table != nullptr ? member(*table, spec.key) : nullptr;
        if (v == nullptr) continue;
        std::string text;
        const bool numeric = spec.kind == PlayerSettingKind::Integer || spec.kind == PlayerSettingKind::Number ||
                             spec.kind == PlayerSettingKind::Resolution;
        if (spec.kind == PlayerSettingKind::Boolean && v->is_boolean()) {
            text = v->as_boolean() ? "true" : "false";
        } else if (spec.kind != PlayerSettingKind::Boolean && !numeric && v->is_string()) {
            text = v->as_string().str;
        } else if (spec.kind == PlayerSettingKind::Resolution && v->is_string()) {
            text = v->as_string().str;
        } else if (numeric && v->is_integer()) {
            text = std::to_string(v->as_integer());
        } else if (numeric && v->is_floating()) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", v->as_floating());
            text = buffer;
        } else {
            continue;
        }
        if (player_setting_valid(spec, text)) s.player_setting_values[player_setting_id(spec)] = text;
    }
}

}  // namespace

bool user_settings_known_key(const std::string& section, const std::string& key) {
    for (const auto& pair : kKnownKeys) {
        if (section == pair[0] && key == pair[1]) return true;
    }
    if (section == "controller" && per_player_key(key)) return true;
    for (const PlayerSettingSpec& spec : kExtraPlayerSettings) {
        if (section == spec.section && key == spec.key) return true;
    }
    return false;
}

std::string user_settings_value_error(const std::string& section, const std::string& key, const toml::value& value,
                                      const std::string& shown) {
    // The reader itself decides: the value alone in a file of the current format.
    UserSettings alone;
    alone.settings_format = 2;
    toml::value document = toml::table{};
    document[section] = toml::table{};
    document[section][key] = value;
    read_sections(document, alone);
    if (any_value_present(alone)) return {};
    return "[" + section + "] " + key + " " + key_rule(section, key) + ", got '" + shown + "'";
}

UserSettings load_user_settings(const fs::path& path, bool with_run_overrides) {
    UserSettings settings;
    if (path.empty()) return settings;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const bool exists = !ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
    const bool overrides = with_run_overrides && run_overrides_apply_to(path);
    toml::value document = toml::table{};
    if (exists) {
        if (status.type() == fs::file_type::directory) {
            settings.parse_failed = true;
            settings.parse_error = path.string() + " is a folder";
            return settings;
        }
        try {
            document = parse_toml_file(path);
        } catch (const std::exception& e) {
            settings.parse_failed = true;
            settings.parse_error = e.what();
            return settings;
        }
    } else if (!overrides) {
        return settings;
    }
    if (overrides) merge_user_settings_run_overrides(document);
    if (const toml::value* v = member(document, "settings_format"); v != nullptr && v->is_integer()) {
        const int64_t format = v->as_integer();
        if (format >= 1 && format <= 999) settings.settings_format = static_cast<int32_t>(format);
    }
    read_sections(document, settings);
    for (const auto& [section, table] : document.as_table()) {
        if (!table.is_table()) continue;
        for (const auto& [key, value] : table.as_table()) {
            if (!user_settings_known_key(section, key)) continue;
            std::string shown = value.is_string() ? value.as_string().str : toml::format(value);
            while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
            if (std::string error = user_settings_value_error(section, key, value, shown); !error.empty()) {
                settings.refused_values.push_back(std::move(error));
            }
        }
    }
    return settings;
}

}  // namespace PSXZorvV4
