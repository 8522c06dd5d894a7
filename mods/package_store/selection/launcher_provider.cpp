// The launcher's mod provider table and its listing slots: packages, versions, options, choices,
// features, diagnostics and resources as fixed-size records, read afresh from the store each call.
#include "mods/package_store/selection/launcher_provider.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gpu/hd_textures/hd_textures_session.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/package_store/selection/launcher_provider_changes.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/runtime_mods.h"
#include "mods/runtime/video/texture_install_check.h"

namespace PSXZorvV4 {

namespace {

template <size_t N>
void put(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

int put_links(ZorvLauncherCModAuthorLink (&links)[8], const std::vector<ModAuthorLink>& from) {
    int count = 0;
    for (const ModAuthorLink& link : from) {
        if (count == 8) break;
        put(links[count].name, link.name);
        put(links[count].url, link.url);
        ++count;
    }
    return count;
}

ModPackageManager& store() { return runtime_mods().manager; }

bool netplay_context() { return runtime_mods().launcher_netplay_context || psx_mod_netplay_is_active() != 0; }

// The package's options whose display context fits the play context, in manifest order.
std::vector<const ModOption*> provider_options(const ModPackage& package) {
    const ModDisplayContext wanted = netplay_context() ? ModDisplayContext::online : ModDisplayContext::offline;
    std::vector<const ModOption*> out;
    for (const ModOption& option : package.options) {
        if (option.display_context == ModDisplayContext::any || option.display_context == wanted) out.push_back(&option);
    }
    return out;
}

std::vector<const ModOption*> provider_feature_options(const ModPackage& package, const std::string& feature) {
    std::vector<const ModOption*> out;
    for (const ModOption* option : provider_options(package)) {
        if (option->feature == feature) out.push_back(option);
    }
    return out;
}

// The value the stored selection holds for the option (its feature's values, then the package's),
// else the option's default.
std::string selected_value(const ModPackage& package, const ModOption& option) {
    const auto selection = store().selections.find(package.id);
    if (selection == store().selections.end()) return option.default_value;
    if (const auto feature = selection->second.features.find(option.feature);
        feature != selection->second.features.end()) {
        if (const auto found = feature->second.values.find(option.id); found != feature->second.values.end()) {
            return found->second;
        }
    }
    const auto found = selection->second.values.find(option.id);
    return found != selection->second.values.end() ? found->second : option.default_value;
}

bool option_is_disabled(const ModPackage& package, const ModOption& option) {
    if (option.disabled_by.empty()) return false;
    const ModOption* target = find_option(package, option.feature, option.disabled_by);
    return target != nullptr && selected_value(package, *target) == "true";
}

bool package_in_use(const ModPackage& package) {
    for (const ModFeature& feature : package.features) {
        if (store().feature_enabled(package.id, feature.id) ||
            store().feature_implicitly_enabled(package.id, feature.id)) {
            return true;
        }
    }
    return false;
}

bool diagnostic_matches(const ModResolution::Diagnostic& d, const std::string& package, const std::string& feature) {
    return (d.package == package && d.feature == feature) ||
           (d.related_package == package && d.related_feature == feature);
}

int32_t option_kind(ModOptionKind kind) {
    switch (kind) {
        case ModOptionKind::boolean: return 0;
        case ModOptionKind::choice: return 1;
        case ModOptionKind::decimal: return 3;
        default: return 2;
    }
}

void fill_option(const ModPackage& package, const ModOption& option, const std::string& value,
                 ZorvLauncherCModOption* out) {
    std::memset(out, 0, sizeof *out);
    put(out->id, option.id);
    put(out->label, option.label);
    put(out->help, option.description);
    put(out->group, option.group);
    put(out->value, value);
    put(out->default_value, option.default_value);
    out->kind = option_kind(option.kind);
    out->minimum = option.min;
    out->maximum = option.max;
    out->step = option.step;
    out->choice_count = static_cast<int32_t>(option.choices.size());
    out->disabled = option_is_disabled(package, option) ? 1 : 0;
}

int fill_choice(const ModOption* option, int index, ZorvLauncherCModChoice* out) {
    if (option == nullptr || static_cast<size_t>(index) >= option->choices.size()) return 0;
    std::memset(out, 0, sizeof *out);
    put(out->value, option->choices[index].value);
    put(out->label, option->choices[index].label);
    return 1;
}

struct ListedFeature {
    const ModPackage* package;
    const ModFeature* feature;
};

// Package ids in byte order, each selected version's features in manifest order.
std::vector<ListedFeature> listed_features() {
    std::vector<ListedFeature> out;
    for (const auto& [id, versions] : store().packages) {
        const ModPackage* package = store().selected_package(id);
        if (package == nullptr) continue;
        for (const ModFeature& feature : package->features) out.push_back({package, &feature});
    }
    return out;
}

std::vector<const ModResource*> listed_resources(const ModPackage& package, const std::string& feature) {
    std::vector<const ModResource*> out;
    for (const ModResource& resource : package.resources) {
        if (resource.feature == feature && !resource.hidden &&
            store().feature_resource_active(package.id, feature, resource.id)) {
            out.push_back(&resource);
        }
    }
    return out;
}

bool existing_item(const std::string& path, const std::string& format) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) return false;
    return format == "directory" || format == "folder" ? std::filesystem::is_directory(status)
                                                       : std::filesystem::is_regular_file(status);
}

int provider_package_count(void*) { return static_cast<int>(store().packages.size()); }

int provider_package_get(void*, int index, ZorvLauncherCModPackage* out) {
    if (index < 0 || out == nullptr || static_cast<size_t>(index) >= store().packages.size()) return 0;
    const ModPackage* package = store().selected_package(std::next(store().packages.begin(), index)->first);
    if (package == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    put(out->id, package->id);
    put(out->version, package->version);
    put(out->name, package->name);
    put(out->author, package->author);
    out->link_count = put_links(out->links, package->author_links);
    put(out->description, package->description);
    put(out->license, package->license);
    put(out->source_name, package->source_name);
    put(out->source_url, package->source_url);
    for (const ModFeature& feature : package->features) {
        if (store().feature_enabled(package->id, feature.id)) out->enabled = 1;
    }
    out->option_count = static_cast<int32_t>(provider_options(*package).size());
    out->removable = !package_in_use(*package) && package->origin == ModPackageOrigin::installed ? 1 : 0;
    return 1;
}

int provider_option_get(void*, const char* package_id, int index, ZorvLauncherCModOption* out) {
    if (index < 0 || package_id == nullptr || out == nullptr) return 0;
    const ModPackage* package = store().selected_package(package_id);
    if (package == nullptr) return 0;
    const std::vector<const ModOption*> options = provider_options(*package);
    if (static_cast<size_t>(index) >= options.size()) return 0;
    fill_option(*package, *options[index], selected_value(*package, *options[index]), out);
    return 1;
}

int provider_choice_get(void*, const char* package_id, const char* option_id, int index, ZorvLauncherCModChoice* out) {
    if (index < 0 || package_id == nullptr || option_id == nullptr || out == nullptr) return 0;
    const ModPackage* package = store().selected_package(package_id);
    if (package == nullptr) return 0;
    for (const ModOption& option : package->options) {
        if (option.id == option_id) return fill_choice(&option, index, out);
    }
    return 0;
}

int provider_version_count(void*, const char* package_id) {
    if (package_id == nullptr) return 0;
    const auto found = store().packages.find(package_id);
    return found == store().packages.end() ? 0 : static_cast<int>(found->second.size());
}

int provider_version_get(void*, const char* package_id, int index, ZorvLauncherCModVersion* out) {
    if (index < 0 || package_id == nullptr || out == nullptr) return 0;
    const auto found = store().packages.find(package_id);
    if (found == store().packages.end() || static_cast<size_t>(index) >= found->second.size()) return 0;
    const std::string& version = std::next(found->second.begin(), index)->first;
    const ModPackage* selected = store().selected_package(package_id);
    std::memset(out, 0, sizeof *out);
    put(out->version, version);
    out->current = selected != nullptr && selected->version == version ? 1 : 0;
    return 1;
}

const char* provider_error(void*) { return runtime_mods().last_error.c_str(); }

int provider_feature_count(void*) { return static_cast<int>(listed_features().size()); }

int provider_feature_get(void*, int index, ZorvLauncherCModFeature* out) {
    if (index < 0 || out == nullptr) return 0;
    const std::vector<ListedFeature> listed = listed_features();
    if (static_cast<size_t>(index) >= listed.size()) return 0;
    const ModPackage& package = *listed[index].package;
    const ModFeature& feature = *listed[index].feature;
    std::memset(out, 0, sizeof *out);
    put(out->id, feature.id);
    put(out->package_id, package.id);
    put(out->package_version, package.version);
    put(out->package_name, package.name);
    put(out->name, feature.name);
    put(out->author, feature.author.empty() ? package.author : feature.author);
    out->link_count = put_links(out->links, package.author_links);
    put(out->description, feature.description);
    put(out->source_name, package.source_name);
    put(out->source_url, package.source_url);
    put(out->group, feature.group);
    for (const ModResolution::Diagnostic& d : runtime_mods().last_plan.diagnostics) {
        if (!diagnostic_matches(d, package.id, feature.id)) continue;
        put(out->note, d.message);
        out->has_note = 1;
        break;
    }
    out->enabled = store().feature_enabled(package.id, feature.id) ? 1 : 0;
    out->option_count = static_cast<int32_t>(provider_feature_options(package, feature.id).size());
    out->hidden = feature.hidden ? 1 : 0;
    out->channel = static_cast<uint32_t>(feature.channel) < 3 ? static_cast<int32_t>(feature.channel) : 0;
    out->quick_visible = store().quick_visible(package.id, feature.id) ? 1 : 0;
    out->forces_vsync_off = feature.vsync_off || vsync_forced().count(package.id + "/" + feature.id) != 0 ? 1 : 0;
    return 1;
}

int provider_feature_option_get(void*, const char* package_id, const char* feature_id, int index,
                                ZorvLauncherCModOption* out) {
    if (index < 0 || package_id == nullptr || feature_id == nullptr || out == nullptr) return 0;
    const ModPackage* package = store().selected_package(package_id);
    if (package == nullptr) return 0;
    const std::vector<const ModOption*> options = provider_feature_options(*package, feature_id);
    if (static_cast<size_t>(index) >= options.size()) return 0;
    const ModOption& option = *options[index];
    fill_option(*package, option, store().feature_option_value(package_id, feature_id, option.id), out);
    return 1;
}

int provider_feature_choice_get(void*, const char* package_id, const char* feature_id, const char* option_id,
                                int index, ZorvLauncherCModChoice* out) {
    if (index < 0 || package_id == nullptr || feature_id == nullptr || option_id == nullptr || out == nullptr) return 0;
    const ModPackage* package = store().selected_package(package_id);
    if (package == nullptr) return 0;
    return fill_choice(find_option(*package, feature_id, option_id), index, out);
}

int provider_diagnostic_count(void*, const char* package_id, const char* feature_id) {
    if (package_id == nullptr || feature_id == nullptr) return 0;
    int count = 0;
    for (const ModResolution::Diagnostic& d : runtime_mods().last_plan.diagnostics) {
        count += diagnostic_matches(d, package_id, feature_id) ? 1 : 0;
    }
    return count;
}

int provider_diagnostic_get(void*, const char* package_id, const char* feature_id, int index,
                            ZorvLauncherCModDiagnostic* out) {
    if (index < 0 || package_id == nullptr || feature_id == nullptr || out == nullptr) return 0;
    for (const ModResolution::Diagnostic& d : runtime_mods().last_plan.diagnostics) {
        if (!diagnostic_matches(d, package_id, feature_id) || index-- > 0) continue;
        const bool first = d.package == package_id && d.feature == feature_id;
        std::memset(out, 0, sizeof *out);
        out->severity = 2;
        put(out->message, d.message);
        put(out->other_package, first ? d.related_package : d.package);
        put(out->other_feature, first ? d.related_feature : d.feature);
        return 1;
    }
    return 0;
}

// The store's scan lines read "<file>: <reason>".
int provider_load_failure_count(void*) { return static_cast<int>(store().scan_errors.size()); }

int provider_load_failure_get(void*, int index, ZorvLauncherCModDiagnostic* out) {
    if (index < 0 || out == nullptr || size_t(index) >= store().scan_errors.size()) return 0;
    const std::string& line = store().scan_errors[size_t(index)];
    const size_t split = line.find(": ");
    std::memset(out, 0, sizeof *out);
    out->severity = 2;
    if (split == std::string::npos) {
        put(out->message, line);
        return 1;
    }
    const std::string location = line.substr(0, split);
    std::string reason = line.substr(split + 2);
    // A reader's reason that names the file again starts with it.
    if (reason.rfind(location + ": ", 0) == 0) reason.erase(0, location.size() + 2);
    put(out->location, location);
    put(out->message, reason);
    return 1;
}

int provider_feature_resource_count(void*, const char* package_id, const char* feature_id) {
    if (package_id == nullptr || feature_id == nullptr) return 0;
    const ModPackage* package = store().selected_package(package_id);
    return package == nullptr ? 0 : static_cast<int>(listed_resources(*package, feature_id).size());
}

int provider_feature_resource_get(void*, const char* package_id, const char* feature_id, int index,
                                  ZorvLauncherCModResource* out) {
    if (index < 0 || package_id == nullptr || feature_id == nullptr || out == nullptr) return 0;
    const ModPackage* package = store().selected_package(package_id);
    if (package == nullptr) return 0;
    const std::vector<const ModResource*> resources = listed_resources(*package, feature_id);
    if (static_cast<size_t>(index) >= resources.size()) return 0;
    const ModResource& resource = *resources[index];
    const std::string path = store().feature_resource_path(package_id, feature_id, resource.id);
    bool valid = !path.empty() && existing_item(path, resource.format);
    std::string status = path.empty() ? "Not selected" : valid ? "Selected" : "Selected path is missing";
    if (!resource.texture_game_id.empty()) {
        const TextureValidation& check = texture_validate(resource.texture_game_id, path, false);
        valid = check.passed;
        status = check.status;
    }
    std::memset(out, 0, sizeof *out);
    put(out->id, resource.id);
    put(out->label, resource.label);
    put(out->description, resource.description);
    put(out->path, path);
    put(out->status, status);
    put(out->patterns, resource.file_patterns);
    put(out->file_description, resource.file_description);
    out->required = resource.required ? 1 : 0;
    out->verified = valid ? 1 : 0;
    put(out->kind, resource.format);
    return 1;
}

int provider_feature_enable(void*, const char* package_id, const char* feature_id, int enabled) {
    return feature_enable_impl(package_id, feature_id, enabled);
}

int provider_feature_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                                const char* value) {
    return feature_set_option_impl(package_id, feature_id, option_id, value);
}

ZorvLauncherCModProvider s_provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    ".zip",  // packages are ZIP archives with manifest.toml at their root
    "Mod package (.zip)",
    provider_commit_netplay,
    provider_feature_resource_count,
    provider_feature_resource_get,
    provider_feature_resource_set_path,
    provider_load_failure_count,
    provider_load_failure_get,
    0,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

const ZorvLauncherCModProvider* mod_runtime_launcher_provider() {
    s_provider.feature_set_quick = provider_feature_set_quick;
    return &s_provider;
}

void mod_runtime_set_hide_hidden_features(bool hide) { s_provider.conceal_hidden = hide ? 1 : 0; }

void mod_runtime_set_launcher_netplay_context(bool netplay) { runtime_mods().launcher_netplay_context = netplay; }

}  // namespace PSXZorvV4
