// The player's settings.toml: the run-only overrides and the values start-up reads.
// The full settings record and writer are not part of this build; this reads what start-up uses.
#include "config/user_settings.h"

#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include <toml.hpp>

namespace PSXZorvV4 {

namespace {

struct RunOverride {
    std::string section;
    std::string key;
    toml::value value;
};

std::vector<RunOverride> s_overrides;
std::string s_override_path;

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

bool per_player_key(const std::string& key) {
    if (key.size() < 4 || key[0] != 'p' || key[1] < '1' || key[1] > '5' || key[2] != '_') return false;
    const std::string rest = key.substr(3);
    return rest == "device" || rest == "mode" || rest == "deadzone" || rest == "analog";
}

bool same_lexical_path(const std::string& a, const std::string& b) {
    return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

toml::value parse_override_value(const std::string& text) {
    try {
        std::istringstream in("value = " + text + "\n");
        const toml::value document = toml::parse(in, "--set");
        return toml::find(document, "value");
    } catch (const std::exception&) {
        return toml::value(text);
    }
}

void apply_overrides(toml::value& document, const std::string& path) {
    if (s_overrides.empty() || s_override_path.empty() || path.empty() || !same_lexical_path(path, s_override_path)) {
        return;
    }
    for (const RunOverride& entry : s_overrides) {
        toml::value& section = document[entry.section];
        if (!section.is_table()) section = toml::table{};
        section[entry.key] = entry.value;
    }
}

const toml::value* find_value(const toml::value& document, const char* section, const char* key) {
    if (!document.is_table() || !document.contains(section)) return nullptr;
    const toml::value& table = document.at(section);
    if (!table.is_table() || !table.contains(key)) return nullptr;
    return &table.at(key);
}

void read_text(const toml::value& d, const char* section, const char* key, bool* has, std::string* out) {
    const toml::value* v = find_value(d, section, key);
    if (v != nullptr && v->is_string() && !v->as_string().str.empty()) {
        *has = true;
        *out = v->as_string().str;
    }
}

}  // namespace

bool user_settings_known_key(const std::string& section, const std::string& key) {
    for (const auto& pair : kKnownKeys) {
        if (section == pair[0] && key == pair[1]) return true;
    }
    return section == "controller" && per_player_key(key);
}

bool add_user_settings_run_override(const std::string& text, std::string* error) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        if (error != nullptr) *error = "expected SECTION.KEY=VALUE";
        return false;
    }
    const std::string key_part = text.substr(0, equals);
    const size_t dot = key_part.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == key_part.size() ||
        key_part.find('.', dot + 1) != std::string::npos) {
        if (error != nullptr) *error = "expected SECTION.KEY=VALUE, got key '" + key_part + "'";
        return false;
    }
    const std::string section = key_part.substr(0, dot);
    const std::string key = key_part.substr(dot + 1);
    if (!user_settings_known_key(section, key)) {
        if (error != nullptr) *error = "unknown settings.toml key '" + key_part + "'";
        return false;
    }
    std::erase_if(s_overrides, [&](const RunOverride& o) { return o.section == section && o.key == key; });
    s_overrides.push_back({section, key, parse_override_value(text.substr(equals + 1))});
    return true;
}

void set_user_settings_run_override_path(const std::string& path) { s_override_path = path; }

void clear_user_settings_run_overrides() {
    s_overrides.clear();
    s_override_path.clear();
}

UserSettings load_user_settings(const std::string& path) {
    UserSettings settings;
    toml::value document = toml::table{};
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        try {
            document = toml::parse(path);
        } catch (const std::exception&) {
            settings.parse_failed = true;
            document = toml::table{};
        }
    }
    apply_overrides(document, path);
    if (document.is_table() && document.contains("settings_format") && document.at("settings_format").is_integer()) {
        settings.settings_format = static_cast<int32_t>(document.at("settings_format").as_integer());
    }
    if (const toml::value* v = find_value(document, "audio", "volume"); v != nullptr && v->is_integer()) {
        settings.has_volume = true;
        const auto volume = v->as_integer();
        settings.volume = static_cast<int32_t>(volume < 0 ? 0 : volume > 100 ? 100 : volume);
    }
    if (const toml::value* v = find_value(document, "video", "renderer"); v != nullptr && v->is_string()) {
        const std::string& name = v->as_string().str;
        const int code = name == "software" ? 0 : name == "opengl" ? 1 : name == "vulkan" ? 2 : -1;
        if (code >= 0) {
            settings.has_renderer = true;
            settings.renderer = code;
        }
    }
    if (const toml::value* v = find_value(document, "video", "fullscreen"); v != nullptr) {
        if (v->is_boolean()) {
            settings.has_fullscreen = true;
            settings.fullscreen = v->as_boolean() ? 1 : 0;
        } else if (v->is_integer()) {
            settings.has_fullscreen = true;
            const auto mode = v->as_integer();
            settings.fullscreen = mode >= 0 && mode <= 2 ? static_cast<int32_t>(mode) : 0;
        }
    }
    if (const toml::value* v = find_value(document, "launcher", "skip_launcher"); v != nullptr && v->is_boolean()) {
        settings.has_skip_launcher = true;
        settings.skip_launcher = v->as_boolean();
    }
    read_text(document, "bios", "path", &settings.has_bios_path, &settings.bios_path);
    read_text(document, "disc", "path", &settings.has_disc_path, &settings.disc_path);
    read_text(document, "memcard", "dir", &settings.has_memcard_dir, &settings.memcard_dir);
    read_text(document, "memcard", "card1", &settings.has_card1, &settings.card1);
    read_text(document, "memcard", "card2", &settings.has_card2, &settings.card2);
    return settings;
}

}  // namespace PSXZorvV4
