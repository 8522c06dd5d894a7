// Carries the enhancement settings of older releases ([video] and [audio] of settings.toml) once into
// selections of the built-in enhancement packages.
#include "mods/package_store/legacy_settings_migration.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "config/toml_read.h"
#include "mods/package_store/option_values.h"

namespace PSXZorvV4 {

namespace {

struct MigrationFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const toml::value& settings_table(const toml::value& document, const char* key) {
    static const toml::value empty = toml::table{};
    if (!document.is_table()) return empty;
    const auto& table = document.as_table();
    const auto found = table.find(key);
    return found != table.end() && found->second.is_table() ? found->second : empty;
}

const toml::value* setting(const toml::value& table, const char* key) {
    const auto& entries = table.as_table();
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : &found->second;
}

std::string setting_text(const toml::value& table, const char* key) {
    const toml::value* value = setting(table, key);
    if (value == nullptr) return {};
    if (value->is_integer()) return std::to_string(value->as_integer());
    if (value->is_floating()) {
        std::ostringstream out;
        out.precision(12);
        out << value->as_floating();
        return out.str();
    }
    if (value->is_string()) return value->as_string().str;
    return {};
}

std::optional<bool> setting_flag(const toml::value& table, const char* key) {
    const toml::value* value = setting(table, key);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->as_boolean();
}

// A leading decimal number of the text; a failure when there is none or it is out of range.
double leading_number(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(start, &end);
    if (end == start || errno == ERANGE) throw MigrationFailure("scanline_strength is not a number: " + text);
    return value;
}

struct Group {
    const char* package;
    const char* feature;
    std::map<std::string, std::string> options;
    bool apply = false;
    bool enable = true;
};

// True when the group was applied.
bool apply_group(ModPackageManager& store, const std::map<std::string, ModSelection>& snapshot, const Group& group) {
    const auto decided = snapshot.find(group.package);
    if (decided != snapshot.end() && decided->second.features.count(group.feature) != 0) return false;
    const ModPackage* package = store.selected_package(group.package);
    if (package == nullptr || store.selected_feature(group.package, group.feature) == nullptr) return false;
    std::map<std::string, std::string> kept;
    for (const auto& [option_id, value] : group.options) {
        const ModOption* option = find_option(*package, group.feature, option_id);
        if (option != nullptr && valid_option_value(*option, value)) kept[option_id] = value;
    }
    if (!group.options.empty() && kept.empty()) return false;
    std::string reason;
    if (!store.set_feature_enabled(group.package, group.feature, group.enable, &reason)) throw MigrationFailure(reason);
    for (const auto& [option_id, value] : kept)
        if (!store.set_feature_option(group.package, group.feature, option_id, value, &reason))
            throw MigrationFailure(reason);
    return true;
}

std::vector<Group> legacy_groups(const toml::value& video, const toml::value& audio) {
    Group filtering{"psx.enhancement.image-filtering", "image-filtering", {}};
    Group crt{"psx.enhancement.crt-filter", "crt-filter", {}};
    Group resolution{"psx.enhancement.internal-resolution", "internal-resolution", {}};
    Group pgxp{"psx.enhancement.pgxp", "pgxp", {}};
    Group rewind{"psx.feature.rewind", "rewind", {}};
    Group audio_group{"psx.enhancement.enhanced-audio", "enhanced-audio", {}};
    const auto add_text = [](Group& group, const char* option, const std::string& text) {
        if (!text.empty()) group.options[option] = text;
    };
    const auto on_off = [](bool flag) { return std::string(flag ? "on" : "off"); };

    add_text(filtering, "texture_filtering", setting_text(video, "texture_filtering"));
    add_text(filtering, "fmv_filtering", setting_text(video, "fmv_filter"));
    std::string dithering = setting_text(video, "dithering");
    if (dithering == "on" || dithering == "scaled") dithering = "native";
    if (dithering == "off" || dithering == "native" || dithering == "fine") filtering.options["dithering"] = dithering;
    if (const auto smooth = setting_flag(video, "antialiasing")) filtering.options["smoothing"] = *smooth ? "smooth" : "sharp";

    add_text(crt, "screen_model", setting_text(video, "crt_filter"));
    if (const auto scanlines = setting_flag(video, "scanlines")) crt.options["scanlines"] = on_off(*scanlines);
    const std::string strength_text = setting_text(video, "scanline_strength");
    if (!strength_text.empty()) {
        const double strength = leading_number(strength_text);
        if (std::isfinite(strength) && strength >= 0.0 && strength <= 1.0) {
            const long long percent = std::max(1LL, std::llround(strength * 100.0));
            crt.options["scanline_strength"] = std::to_string(percent);
            const auto scanlines = crt.options.find("scanlines");
            if (strength == 0.0 && scanlines != crt.options.end() && scanlines->second == "on") scanlines->second = "off";
        }
    }

    add_text(resolution, "resolution", setting_text(video, "internal_resolution"));
    const std::string supersampling = setting_text(video, "supersampling");
    if (!supersampling.empty() && resolution.options.count("resolution") == 0)
        resolution.options["resolution"] = supersampling + "x";
    add_text(resolution, "minimum", setting_text(video, "dynamic_resolution_min"));
    add_text(resolution, "supersample", setting_text(video, "supersample"));
    if (const auto dynamic = setting_flag(video, "dynamic_resolution"))
        resolution.options["dynamic_resolution"] = on_off(*dynamic);

    const auto geometry = setting_flag(video, "geometry_correction");
    const auto perspective = setting_flag(video, "perspective_texturing");
    if (geometry || perspective) {
        pgxp.options["geometry"] = geometry.value_or(false) ? "true" : "false";
        pgxp.options["perspective"] = perspective.value_or(false) ? "true" : "false";
        pgxp.apply = true;
        pgxp.enable = geometry.value_or(false) || perspective.value_or(false);
    }

    add_text(rewind, "buffer", setting_text(video, "rewind_depth"));
    add_text(rewind, "interval", setting_text(video, "rewind_interval"));
    const auto rewind_flag = setting_flag(video, "rewind");
    rewind.apply = rewind_flag.has_value() || !rewind.options.empty();
    rewind.enable = rewind_flag.value_or(true);

    const auto spu_hq = setting_flag(audio, "spu_hq");
    audio_group.apply = spu_hq.has_value();
    audio_group.enable = spu_hq.value_or(false);

    filtering.apply = !filtering.options.empty();
    crt.apply = !crt.options.empty();
    resolution.apply = !resolution.options.empty();
    return {filtering, crt, resolution, pgxp, rewind, audio_group};
}

}  // namespace

bool migrate_legacy_video_settings(ModPackageManager& store, const std::filesystem::path& settings, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(settings, ec) || ec) return true;
    const std::map<std::string, ModSelection> snapshot = store.selections;
    bool changed = false;
    try {
        const toml::value document = parse_toml_file(settings);
        for (const Group& group : legacy_groups(settings_table(document, "video"), settings_table(document, "audio"))) {
            if (!group.apply) continue;
            if (apply_group(store, snapshot, group)) changed = true;
        }
    } catch (const MigrationFailure& failure) {
        store.exchange_selections(snapshot);
        if (error) *error = std::string("legacy video settings: ") + failure.what();
        return false;
    } catch (const std::exception& failure) {
        store.exchange_selections(snapshot);
        if (error) *error = "legacy video settings: " + toml_error_line(failure);
        return false;
    }
    if (changed && !store.save_state(error)) {
        store.exchange_selections(snapshot);
        return false;
    }
    return true;
}

}  // namespace PSXZorvV4
