// The catalogue of player-adjustable game settings, their validation and typed access by identifier.
#include "config/settings/player_settings.h"

#include "config/settings/resolution_presets.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>

namespace PSXZorvV4 {

namespace {

using K = PlayerSettingKind;
constexpr double kHuge = 1e12;

bool choice_listed(const char* choices, const std::string& text) {
    if (text.empty()) return false;
    std::string item;
    std::istringstream list(choices);
    while (std::getline(list, item, ',')) {
        if (item == text) return true;
    }
    return false;
}

// Optional sign, digits, and an optional fraction: the forms a base-10 integer read agrees with.
bool plain_decimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits_start) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    return i == text.size();
}

bool number_valid(const PlayerSettingSpec& spec, const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (errno == ERANGE || end == begin || *end != '\0' || !std::isfinite(value)) return false;
    if (value < spec.min || value > spec.max) return false;
    if (spec.kind == K::Integer) {
        if (value != std::floor(value) || !plain_decimal(text)) return false;
    }
    const bool line_ceiling =
        std::strcmp(spec.key, "match_display_max_lines") == 0 || std::strcmp(spec.key, "supersample_disable_at_lines") == 0;
    return !line_ceiling || value == 0 || value >= 240;
}

}  // namespace

const PlayerSettingSpec kExistingPlayerSettings[7] = {
    {"video", "fov_scale", "Projection scale (0-8)", "Display", K::Number, 0.000001, 8, ""},
    {"video", "fast_boot", "Skip BIOS boot animation", "General", K::Boolean, 0, 1, ""},
    {"video", "bios_hle", "Use BIOS kernel HLE", "General", K::Boolean, 0, 1, ""},
    {"video", "low_latency_input", "Resample input before present", "General", K::Boolean, 0, 1, ""},
    {"memcard", "dir", "Default memory-card folder", "General", K::Text, 0, 0, ""},
    {"controller", "mouse_sensitivity", "PS1 Mouse sensitivity (0.05-10)", "General", K::Number, 0.05, 10, ""},
    {"controller", "mouse_capture", "Capture PS1 Mouse pointer", "General", K::Boolean, 0, 1, ""},
};

const PlayerSettingSpec kExtraPlayerSettings[30] = {
    {"video", "antialiasing_mode", "Post-process antialiasing", "Display", K::Choice, 0, 0, "off,fxaa,fxaa_hq"},
    {"video", "bloom", "Bloom strength (0-2)", "Display", K::Number, 0, 2, ""},
    {"video", "post_shader", "Post-effect chain (.pfx)", "Display", K::Text, 0, 0, ""},
    {"video", "supersample", "Supersample multiplier (1-4)", "Display", K::Number, 1, 4, ""},
    {"video", "pgxp_tolerance", "PGXP tolerance (-1 disables clamp)", "Display", K::Number, -1, kHuge, ""},
    {"video", "pgxp_position_fallback", "PGXP position fallback", "Display", K::Boolean, 0, 1, ""},
    {"video", "pgxp_preserve_projection", "Preserve PGXP projection", "Display", K::Boolean, 0, 1, ""},
    {"video", "pgxp_depth_buffer", "PGXP depth buffer", "Display", K::Boolean, 0, 1, ""},
    {"video", "fmv_chroma_smoothing", "FMV chroma smoothing", "Display", K::Boolean, 0, 1, ""},
    {"video", "fmv_crop_to_picture", "Crop movies to the picture", "Display", K::Boolean, 0, 1, ""},
    {"video", "texture_lod", "Texture mipmaps", "Display", K::Choice, 0, 0, "off,mipmap"},
    {"video", "anisotropic_filtering", "Anisotropic filtering (1-16)", "Display", K::Integer, 1, 16, ""},
    {"video", "accurate_blending", "Accurate blending", "Display", K::Boolean, 0, 1, ""},
    {"video", "dithering", "Dithering", "Display", K::Choice, 0, 0, "off,on,fine"},
    {"video", "pgxp_color_correction", "PGXP color correction", "Display", K::Boolean, 0, 1, ""},
    {"video", "pgxp_seam", "PGXP seam correction", "Display", K::Choice, 0, 0, "off,fine,wide"},
    {"video", "pgxp_depth_threshold", "PGXP depth threshold", "Display", K::Number, 0, kHuge, ""},
    {"video", "texture_window_batching", "Texture-window batching", "Display", K::Boolean, 0, 1, ""},
    {"video", "frame_generation_method", "Smooth-motion method", "Display", K::Choice, 0, 0, "redraw,reprojection"},
    {"video", "dynamic_resolution_min", "Automatic-resolution floor", "Display", K::Resolution, 0, 0, ""},
    {"video", "match_display_max_lines", "Display-match ceiling (0=none)", "Display", K::Integer, 0, 8640, ""},
    {"video", "supersample_disable_at_lines", "Disable supersampling at height (0=never)", "Display", K::Integer, 0, 8640,
     ""},
    {"video", "geometry_correction", "PGXP vertex correction", "Display", K::Boolean, 0, 1, ""},
    {"video", "perspective_texturing", "Perspective-correct textures", "Display", K::Boolean, 0, 1, ""},
    {"runtime", "bios_hle_keep_intro", "Keep BIOS intro with kernel HLE", "General", K::Boolean, 0, 1, ""},
    {"audio", "buffer_ms", "Audio buffer (milliseconds)", "General", K::Integer, 30, 500, ""},
    {"controller", "anti_deadzone", "Analog anti-deadzone (0-32767)", "General", K::Integer, 0, 32767, ""},
    {"controller", "experimental_jogcon_force_feedback_invert", "Invert JogCon force feedback", "General", K::Boolean, 0,
     1, ""},
    {"controller", "select_shortcuts", "Enable fallback Select shortcuts", "General", K::Boolean, 0, 1, ""},
    {"runtime", "gpu_draw_timing", "GPU drawing time (some games need it to load)", "Advanced", K::Boolean, 0, 1, ""},
};

std::string player_setting_id(const PlayerSettingSpec& spec) { return std::string(spec.section) + "." + spec.key; }

bool player_setting_resolution_code(const std::string& text, int32_t* code) {
    return resolution_code_from_text(text, false, *code);
}

bool player_setting_valid(const PlayerSettingSpec& spec, const std::string& text) {
    if (text.size() >= 256 || text.find_first_of("\r\n") != std::string::npos) return false;
    switch (spec.kind) {
        case K::Boolean:
            return text == "true" || text == "false";
        case K::Choice:
            return choice_listed(spec.choices, text);
        case K::Text:
            return true;
        case K::Resolution: {
            int32_t code = 0;
            return player_setting_resolution_code(text, &code);
        }
        case K::Integer:
        case K::Number:
            return number_valid(spec, text);
    }
    return false;
}

}  // namespace PSXZorvV4

using PSXZorvV4::UserSettings;

namespace {

// The four boolean settings with their own fields; S is the record, const or not.
template <class S, class B>
B* own_bool(S& s, const std::string& id, B** has) {
    if (id == "video.fast_boot") return *has = &s.has_fast_boot, &s.fast_boot;
    if (id == "video.bios_hle") return *has = &s.has_bios_hle, &s.bios_hle;
    if (id == "video.low_latency_input") return *has = &s.has_low_latency_input, &s.low_latency_input;
    if (id == "controller.mouse_capture") return *has = &s.has_mouse_capture, &s.mouse_capture;
    return nullptr;
}

template <class S, class B, class D = std::conditional_t<std::is_const_v<B>, const double, double>>
D* own_double(S& s, const std::string& id, B** has) {
    if (id == "video.fov_scale") return *has = &s.has_fov_scale, &s.fov_scale;
    if (id == "controller.mouse_sensitivity") return *has = &s.has_mouse_sensitivity, &s.mouse_sensitivity;
    return nullptr;
}

}  // namespace

const PSXZorvV4::PlayerSettingSpec* player_setting_named(const char* id) {
    if (id == nullptr) return nullptr;
    for (const auto* table : {+PSXZorvV4::kExistingPlayerSettings, +PSXZorvV4::kExtraPlayerSettings}) {
        const size_t count = table == PSXZorvV4::kExistingPlayerSettings ? 7 : 30;
        for (size_t i = 0; i < count; ++i) {
            if (PSXZorvV4::player_setting_id(table[i]) == id) return &table[i];
        }
    }
    return nullptr;
}

bool player_setting_typed_get(const UserSettings& settings, const char* id, std::string& text) {
    const UserSettings& s = settings;
    const std::string name = id != nullptr ? id : "";
    const bool* has = nullptr;
    if (const bool* value = own_bool(s, name, &has); value != nullptr && *has) {
        text = *value ? "true" : "false";
        return true;
    }
    if (const double* value = own_double(s, name, &has); value != nullptr && *has) {
        text = player_setting_text(*value);
        return true;
    }
    if (name == "memcard.dir" && s.has_memcard_dir) {
        text = s.memcard_dir.string();
        return true;
    }
    const auto found = settings.player_setting_values.find(name);
    if (found == settings.player_setting_values.end()) return false;
    text = found->second;
    return true;
}

void player_setting_typed_set(UserSettings& settings, const char* id, const std::string& text) {
    const std::string name = id != nullptr ? id : "";
    bool* has = nullptr;
    if (bool* value = own_bool(settings, name, &has)) {
        *value = text == "true";
        *has = true;
    } else if (double* number = own_double(settings, name, &has)) {
        *number = std::strtod(text.c_str(), nullptr);
        *has = true;
    } else if (name == "memcard.dir") {
        settings.memcard_dir = std::filesystem::u8path(text);
        settings.has_memcard_dir = true;
    } else {
        const PSXZorvV4::PlayerSettingSpec* spec = player_setting_named(id);
        const bool numeric = spec != nullptr && (spec->kind == PSXZorvV4::PlayerSettingKind::Integer ||
                                              spec->kind == PSXZorvV4::PlayerSettingKind::Number);
        settings.player_setting_values[name] = numeric ? player_setting_number_text(*spec, text) : text;
    }
}

std::string player_setting_number_text(const PSXZorvV4::PlayerSettingSpec& spec, const std::string& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    if (spec.kind == PSXZorvV4::PlayerSettingKind::Integer) return std::to_string(static_cast<long long>(value));
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    return std::string(shortest, end);
}

std::string player_setting_text(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

std::string player_setting_text(float value) { return player_setting_text(static_cast<double>(value)); }

std::string player_setting_text(int32_t value) { return std::to_string(value); }
