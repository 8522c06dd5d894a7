// The player settings as the launcher's pseudo-mod "psx.runtime.settings".
#include "mods/package_store/selection/player_settings_mod.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "config/settings/player_settings.h"
#include "config/settings/player_settings_apply.h"
#include "gpu/gp0/gp0_intake.h"

using PSXZorvV4::PlayerSettingKind;
using PSXZorvV4::PlayerSettingSpec;

namespace {

const char kPlayerSettingsPackage[] = "psx.runtime.settings";
const char* const kIds[3] = {"general", "display", "advanced"};
const char* const kNames[3] = {"Startup and input preferences", "Advanced graphics", "Advanced"};
const char* const kPages[3] = {"General", "Display", "Advanced"};

const ZorvLauncherCModProvider* s_inner = nullptr;
ZorvLauncherCModProvider s_wrapper{};
std::filesystem::path s_settings_path;
std::map<std::string, std::string> s_values;
std::string s_error;

bool ours(const char* package) { return package != nullptr && std::strcmp(package, kPlayerSettingsPackage) == 0; }

int inner_feature_count(void* context) { return s_inner != nullptr ? s_inner->feature_count(context) : 0; }

// The settings of a page, existing ones first, each group in table order.
std::vector<const PlayerSettingSpec*> page_options(int page) {
    std::vector<const PlayerSettingSpec*> out;
    for (const PlayerSettingSpec& spec : PSXZorvV4::kExistingPlayerSettings) {
        if (std::strcmp(spec.page, kPages[page]) == 0) out.push_back(&spec);
    }
    for (const PlayerSettingSpec& spec : PSXZorvV4::kExtraPlayerSettings) {
        if (std::strcmp(spec.page, kPages[page]) == 0) out.push_back(&spec);
    }
    return out;
}

int page_of_feature(const char* feature) {
    for (int i = 0; i < 3; ++i) {
        if (feature != nullptr && std::strcmp(feature, kIds[i]) == 0) return i;
    }
    return -1;
}

std::vector<std::string> split_choices(const char* choices) {
    std::vector<std::string> out;
    std::istringstream list(choices);
    for (std::string item; std::getline(list, item, ',');) out.push_back(item);
    return out;
}

template <size_t N>
void fill(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

std::string extra_help(const PlayerSettingSpec& spec, const std::string& id) {
    if (id == "video.fast_boot") return " Skips the boot animation only; kernel initialization and executable loading still run.";
    if (id == "video.bios_hle") {
        return " The program answers the game's event calls to the BIOS kernel itself (open, test, enable and deliver "
               "an event) instead of running the BIOS's own code for them; where the BIOS lacks what that needs, its "
               "own code runs. This is separate from skipping the boot animation.";
    }
    if (id == "video.pgxp_tolerance") {
        return " How far, in pixels, a precise vertex may lie from the console's own whole-pixel vertex and still be "
               "drawn; a vertex further away is drawn where the console puts it. 0.5 by default; -1 keeps every "
               "precise vertex.";
    }
    if (id == "video.dithering") {
        return " off is true colour: no dither matrix and no 5-bit truncation, so gradients are smooth but no longer "
               "exact 5-bit output. on dithers on the PS1's own pixel grid (chunky, faithful); fine dithers once per "
               "screen pixel (a finer pattern, still 5-bit). Accurate blending keeps both bases exact.";
    }
    if (id == "memcard.dir") return " Explicit per-card paths still take precedence.";
    if (spec.kind == PlayerSettingKind::Resolution) return " Use native,720p,1080p,4k,display,1x-32x or a fixed height.";
    return {};
}

int refuse(const char* message) {
    s_error = message;
    return 0;
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

// What a choice is called on screen; the stored value stays the setting's own word.
std::string choice_label(const std::string& value) {
    static const struct {
        const char* value;
        const char* label;
    } kLabels[] = {{"off", "Off"},   {"on", "On"},     {"fxaa", "FXAA"},     {"fxaa_hq", "FXAA (high quality)"},
                   {"fine", "Fine"}, {"wide", "Wide"}, {"mipmap", "Mipmaps"}, {"redraw", "Redraw"},
                   {"reprojection", "Reprojection"}};
    for (const auto& entry : kLabels) {
        if (value == entry.value) return entry.label;
    }
    return value;
}

// A number without a trailing ".0" and without exponent for the whole numbers of the ranges.
std::string range_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// The refusal of a value the setting does not take, naming the setting and what it takes.
std::string invalid_value_text(const PlayerSettingSpec& setting) {
    const PlayerSettingSpec* spec = &setting;
    std::string text = "That setting value is not valid.";
    const bool bounded = spec->max < 1e12;
    switch (spec->kind) {
        case PlayerSettingKind::Boolean: return text + " " + spec->label + " is on or off.";
        case PlayerSettingKind::Integer:
            return text + " " + spec->label + " takes a whole number " +
                   (bounded ? "from " + range_number(spec->min) + " to " + range_number(spec->max)
                            : "of at least " + range_number(spec->min)) +
                   ".";
        case PlayerSettingKind::Number:
            return text + " " + spec->label + " takes a number " +
                   (bounded ? "from " + range_number(spec->min) + " to " + range_number(spec->max)
                            : "of at least " + range_number(spec->min)) +
                   ".";
        case PlayerSettingKind::Choice: {
            std::string list;
            const std::vector<std::string> choices = split_choices(spec->choices);
            for (size_t i = 0; i < choices.size(); ++i) {
                list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choice_label(choices[i]);
            }
            return text + " " + spec->label + " is one of " + list + ".";
        }
        default: return text;
    }
}

}  // namespace

const ZorvLauncherCModProvider* player_settings_wrap_provider(const ZorvLauncherCModProvider* inner) {
    if (inner == nullptr || inner->feature_count == nullptr || inner->feature_get == nullptr ||
        inner->feature_option_get == nullptr || inner->feature_enable == nullptr || inner->feature_set_option == nullptr) {
        return inner;
    }
    s_inner = inner;
    s_wrapper = *inner;
    s_wrapper.error = player_settings_error;
    s_wrapper.feature_count = player_settings_count;
    s_wrapper.feature_get = player_settings_feature;
    s_wrapper.feature_option_get = player_settings_option;
    s_wrapper.feature_choice_get = player_settings_choice;
    s_wrapper.feature_enable = player_settings_enable;
    s_wrapper.feature_set_option = player_settings_set;
    return &s_wrapper;
}

extern "C" const char* player_settings_error(void* context) {
    if (!s_error.empty()) return s_error.c_str();
    if (s_inner != nullptr && s_inner->error != nullptr) return s_inner->error(context);
    return "";
}

extern "C" int player_settings_count(void* context) { return inner_feature_count(context) + 3; }

extern "C" int player_settings_feature(void* context, int index, ZorvLauncherCModFeature* out) {
    const int n = inner_feature_count(context);
    if (index < n) return s_inner->feature_get(context, index, out);
    if (out == nullptr || index >= n + 3) return 0;
    const int page = index - n;
    std::memset(out, 0, sizeof *out);
    fill(out->id, kIds[page]);
    fill(out->package_id, kPlayerSettingsPackage);
    fill(out->name, kNames[page]);
    fill(out->group, kPages[page]);
    fill(out->note,
         "Saved immediately. Applies on the next game launch; command-line and environment overrides still win.");
    out->enabled = 1;
    out->option_count = static_cast<int32_t>(page_options(page).size());
    return 1;
}

extern "C" int player_settings_option(void* context, const char* package, const char* feature, int index,
                                      ZorvLauncherCModOption* out) {
    if (!ours(package)) return s_inner != nullptr ? s_inner->feature_option_get(context, package, feature, index, out) : 0;
    const int page = page_of_feature(feature);
    if (page < 0 || out == nullptr || index < 0) return 0;
    const std::vector<const PlayerSettingSpec*> options = page_options(page);
    if (static_cast<size_t>(index) >= options.size()) return 0;
    const PlayerSettingSpec& spec = *options[static_cast<size_t>(index)];
    const std::string id = PSXZorvV4::player_setting_id(spec);
    std::memset(out, 0, sizeof *out);
    fill(out->id, id);
    fill(out->label, spec.label);
    char help[512];
    std::snprintf(help, sizeof help,
                  "Saved to [%s] %s. Applies next launch. Explicit command-line/environment overrides win.%s",
                  spec.section, spec.key, extra_help(spec, id).c_str());
    fill(out->help, help);
    fill(out->group, kPages[page]);
    fill(out->value, s_values[id]);
    switch (spec.kind) {
        case PlayerSettingKind::Boolean: out->kind = 0; break;
        case PlayerSettingKind::Choice:
            out->kind = 1;
            out->choice_count = static_cast<int32_t>(split_choices(spec.choices).size());
            break;
        case PlayerSettingKind::Integer:
            out->kind = 2;
            out->minimum = static_cast<int64_t>(spec.min);
            out->maximum = static_cast<int64_t>(spec.max);
            out->step = 1;
            break;
        default: out->kind = 3; break;
    }
    return 1;
}

extern "C" int player_settings_choice(void* context, const char* package, const char* feature, const char* option,
                                      int index, ZorvLauncherCModChoice* out) {
    if (!ours(package)) {
        if (s_inner == nullptr || s_inner->feature_choice_get == nullptr) return 0;
        return s_inner->feature_choice_get(context, package, feature, option, index, out);
    }
    const PlayerSettingSpec* spec = player_setting_named(option);
    if (spec == nullptr || out == nullptr || index < 0 || spec->kind != PlayerSettingKind::Choice) return 0;
    const std::vector<std::string> choices = split_choices(spec->choices);
    if (static_cast<size_t>(index) >= choices.size()) return 0;
    std::memset(out, 0, sizeof *out);
    fill(out->value, choices[static_cast<size_t>(index)]);
    fill(out->label, choice_label(choices[static_cast<size_t>(index)]));
    return 1;
}

extern "C" int player_settings_enable(void* context, const char* package, const char* feature, int enabled) {
    if (ours(package)) return enabled != 0 ? 1 : 0;
    return s_inner != nullptr ? s_inner->feature_enable(context, package, feature, enabled) : 0;
}

extern "C" int player_settings_set(void* context, const char* package, const char* feature, const char* option,
                                   const char* value) {
    s_error.clear();
    if (!ours(package)) return s_inner != nullptr ? s_inner->feature_set_option(context, package, feature, option, value) : 0;
    const PlayerSettingSpec* spec = option != nullptr && value != nullptr ? player_setting_named(option) : nullptr;
    const int page = page_of_feature(feature);
    if (spec == nullptr || page < 0 || std::strcmp(spec->page, kPages[page]) != 0) {
        return refuse("That setting value is not valid.");
    }
    if (!PSXZorvV4::player_setting_valid(*spec, value)) return refuse(invalid_value_text(*spec).c_str());
    std::error_code missing;
    if (std::strcmp(option, "video.post_shader") == 0 && value[0] != '\0' &&
        !std::filesystem::is_regular_file(std::filesystem::u8path(value), missing)) {
        return refuse((std::string("Not saved: there is no post-effect file at ") + value + ".").c_str());
    }
    // The file alone, without this run's overrides: the player's choice is saved, the override still
    // holds for this run.
    PSXZorvV4::UserSettings settings = PSXZorvV4::load_user_settings(s_settings_path, false);
    if (settings.parse_failed) return refuse("Settings file changed and is invalid. Fix it before saving.");
    player_setting_typed_set(settings, option, value);
    std::string why;
    if (!PSXZorvV4::save_user_settings(s_settings_path, settings, false, &why)) {
        return refuse(("Not saved: settings.toml could not be written: " + why).c_str());
    }
    const bool numeric = spec->kind == PlayerSettingKind::Integer || spec->kind == PlayerSettingKind::Number;
    s_values[option] = numeric ? player_setting_number_text(*spec, value) : value;  // the field shows what is saved
    return 1;
}

std::map<std::string, std::string> player_settings_baseline(bool fast_boot, bool bios_hle, bool keep_intro,
                                                            int32_t audio_buffer_ms,
                                                            const std::filesystem::path& memcard_folder) {
    const PlayerSettingsRunValues& v = player_settings_run_values();
    std::string floor = std::to_string(v.dynamic_resolution_min);
    static const std::pair<const char*, int32_t> kPresets[] = {
        {"native", 1}, {"720p", 720}, {"1080p", 1080}, {"1440p", 1440}, {"4k", 2160},
        {"5k", 2880},  {"8k", 4320},  {"display", -1}, {"auto", -2}};
    if (v.dynamic_resolution_min <= -101 && v.dynamic_resolution_min >= -132) {
        floor = std::to_string(-100 - v.dynamic_resolution_min) + "x";
    }
    for (const auto& preset : kPresets) {
        if (preset.second == v.dynamic_resolution_min) floor = preset.first;
    }
    return {
        {"video.antialiasing_mode", v.post_aa_mode == 0 ? "off" : v.post_aa_mode == 1 ? "fxaa" : "fxaa_hq"},
        {"video.bloom", player_setting_text(v.bloom)},
        {"video.post_shader", v.post_shader},
        {"video.supersample", player_setting_text(v.supersample_milli / 1000.0)},
        {"video.pgxp_tolerance", player_setting_text(v.pgxp_tolerance)},
        {"video.pgxp_depth_threshold", player_setting_text(v.pgxp_depth_threshold)},
        {"video.pgxp_position_fallback", bool_text(v.pgxp_position_fallback)},
        {"video.pgxp_preserve_projection", bool_text(v.pgxp_preserve_projection)},
        {"video.pgxp_depth_buffer", bool_text(v.pgxp_depth_buffer)},
        {"video.fmv_chroma_smoothing", bool_text(v.fmv_chroma_smoothing)},
        {"video.fmv_crop_to_picture", bool_text(v.fmv_crop_to_picture)},
        {"video.accurate_blending", bool_text(v.accurate_blending)},
        {"video.pgxp_color_correction", bool_text(v.pgxp_color_correction)},
        {"video.texture_window_batching", bool_text(v.texture_window_batching)},
        {"video.geometry_correction", bool_text(v.geometry_correction)},
        {"video.perspective_texturing", bool_text(v.perspective_texturing)},
        {"controller.experimental_jogcon_force_feedback_invert", bool_text(v.jogcon_force_feedback_invert)},
        {"controller.select_shortcuts", bool_text(v.select_shortcuts)},
        {"video.low_latency_input", bool_text(v.low_latency_input)},
        {"controller.mouse_capture", bool_text(v.mouse_capture)},
        {"video.texture_lod", v.texture_lod == 0 ? "off" : "mipmap"},
        {"video.anisotropic_filtering", std::to_string(v.anisotropic_filtering)},
        {"video.match_display_max_lines", std::to_string(v.match_display_max_lines)},
        {"video.supersample_disable_at_lines", std::to_string(v.supersample_disable_at_lines)},
        {"controller.anti_deadzone", std::to_string(v.anti_deadzone)},
        {"video.dithering", v.dithering == 0 ? "off" : v.dithering == 1 ? "on" : "fine"},
        {"video.pgxp_seam", v.pgxp_seam == 0 ? "off" : v.pgxp_seam == 1 ? "fine" : "wide"},
        {"video.frame_generation_method", v.frame_generation_method == 0 ? "redraw" : "reprojection"},
        {"video.dynamic_resolution_min", floor},
        {"runtime.bios_hle_keep_intro", bool_text(keep_intro)},
        {"runtime.gpu_draw_timing", bool_text(gpu_draw_timing() != 0)},
        {"audio.buffer_ms", std::to_string(audio_buffer_ms)},
        {"video.fast_boot", bool_text(fast_boot)},
        {"video.bios_hle", bool_text(bios_hle)},
        {"video.fov_scale", player_setting_text(v.fov_scale)},
        {"controller.mouse_sensitivity", player_setting_text(v.mouse_sensitivity)},
        {"memcard.dir", memcard_folder.string()},
    };
}

void player_settings_configure(const std::filesystem::path& settings_path, std::map<std::string, std::string> baseline) {
    s_settings_path = settings_path;
    s_values = std::move(baseline);
    const PSXZorvV4::UserSettings settings = PSXZorvV4::load_user_settings(settings_path);
    for (const auto* table : {+PSXZorvV4::kExistingPlayerSettings, +PSXZorvV4::kExtraPlayerSettings}) {
        const size_t count = table == PSXZorvV4::kExistingPlayerSettings ? 7 : 30;
        for (size_t i = 0; i < count; ++i) {
            const std::string id = PSXZorvV4::player_setting_id(table[i]);
            if (std::string text; player_setting_typed_get(settings, id.c_str(), text)) s_values[id] = text;
        }
    }
    s_error.clear();
}

void player_settings_merge(PSXZorvV4::UserSettings& settings) {
    const PSXZorvV4::UserSettings file = PSXZorvV4::load_user_settings(s_settings_path);
    settings.has_adaptive_view = file.has_adaptive_view;
    settings.adaptive_view = file.adaptive_view;
    settings.has_timing_mode = file.has_timing_mode;
    settings.timing_mode = file.timing_mode;
    settings.has_extra_early = file.has_extra_early;
    settings.extra_early = file.extra_early;
    settings.has_extra_late = file.has_extra_late;
    settings.extra_late = file.extra_late;
    for (const auto* table : {+PSXZorvV4::kExistingPlayerSettings, +PSXZorvV4::kExtraPlayerSettings}) {
        const size_t count = table == PSXZorvV4::kExistingPlayerSettings ? 7 : 30;
        for (size_t i = 0; i < count; ++i) {
            const std::string id = PSXZorvV4::player_setting_id(table[i]);
            if (std::string text; player_setting_typed_get(file, id.c_str(), text)) {
                player_setting_typed_set(settings, id.c_str(), text);
            }
        }
    }
}

void player_settings_mod_reset() {
    s_inner = nullptr;
    s_wrapper = ZorvLauncherCModProvider{};
    s_settings_path.clear();
    s_values.clear();
    s_error.clear();
}
