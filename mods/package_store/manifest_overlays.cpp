// manifest.toml: disc overlays, plugin declarations, derived discs and the netplay host-only rule.
#include <set>

#include "mods/package_store/manifest_keys.h"
#include "mods/package_store/package_files.h"

namespace PSXZorvV4::manifest {

namespace {

void read_resource_overlay(const toml::value& table, const ModPackage& package, ModOverlay& overlay) {
    if (package.format_version < 10) refuse("resource overlays require format_version 10");
    overlay.resource = required_string(table, "resource");
    const ModResource* resource = find_resource(package, overlay.feature, overlay.resource);
    if (resource == nullptr || resource->input_only || resource->format != "file" || resource->size == 0 ||
        !lowercase_sha256_text(resource->sha256)) {
        refuse("overlay requires a verified same-feature file resource");
    }
    const int64_t start = lenient_int(table, "resource_offset", 0);
    const int64_t size = required_int(table, "size");
    // resource->size is positive, so start <= resource->size - size cannot overflow.
    if (start < 0 || size < 1 || size > resource->size || start > resource->size - size) {
        refuse("overlay resource slice is out of bounds");
    }
    overlay.resource_offset = static_cast<uint64_t>(start);
    overlay.size = static_cast<uint64_t>(size);
}

void check_overlay_range(const ModOverlay& overlay) {
    if (overlay.size > UINT64_MAX - overlay.offset) refuse("overlay range overflows");
}

}  // namespace

void read_overlays(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (entry(document, "overlay") == nullptr) return;
    if (!feature_style(document)) refuse("disc overlays require explicit [[feature]] ownership");
    int64_t index = 0;
    for (const toml::value& table : *table_array(document, "overlay")) {
        ModOverlay overlay;
        overlay.feature = required_string(table, "feature");
        if (!reading.has_feature(overlay.feature)) refuse("overlay references unknown feature");
        const std::string target = required_string(table, "target");
        if (target == "disc_raw") {
            overlay.target = ModPatchTarget::disc_raw;
        } else if (target == "disc_user") {
            overlay.target = ModPatchTarget::disc_user;
        } else {
            refuse("overlay target must be disc_raw or disc_user");
        }
        const int64_t offset = required_int(table, "offset");
        if (offset < 0) refuse("overlay offset is negative");
        overlay.offset = static_cast<uint64_t>(offset);
        const bool from_file = entry(table, "file") != nullptr;
        if (from_file == (entry(table, "resource") != nullptr)) refuse("overlay requires exactly one file or resource");
        std::string file;
        if (from_file) {
            file = required_string(table, "file");
            if (!safe_archive_name(file)) refuse("overlay file path is unsafe");
            overlay.file = package.root / file;
        } else {
            read_resource_overlay(table, package, overlay);
        }
        overlay.sha256 = required_string(table, "sha256");
        overlay.expected_sha256 = optional_string(table, "expected_sha256", "");
        if (!lowercase_sha256_text(overlay.sha256) ||
            (!overlay.expected_sha256.empty() && !lowercase_sha256_text(overlay.expected_sha256))) {
            refuse("overlay hashes must be lowercase SHA-256");
        }
        if (!from_file) {
            if (overlay.expected_sha256.empty()) refuse("resource overlay requires expected_sha256");
            check_overlay_range(overlay);
        } else {
            std::vector<uint8_t> payload;
            std::string reason;
            if (!read_file(overlay.file, payload, &reason)) refuse(reason);
            if (payload.empty()) refuse("overlay payload is empty");
            if (fingerprint_text(std::string(payload.begin(), payload.end())) != overlay.sha256) {
                refuse("overlay payload checksum failed");
            }
            overlay.size = payload.size();
            check_overlay_range(overlay);
        }
        overlay.order = lenient_int(table, "order", index);
        read_conditions(table, reading, overlay.feature, overlay.conditions, "overlay");
        if (entry(table, "when_feature") != nullptr) {
            if (package.format_version < 4) refuse("overlay when_feature requires format_version 4");
            const toml::value& when = sub_table(table, "when_feature");
            refuse_unknown_keys(when, {"package", "feature", "enabled"}, "overlay when_feature has unknown field: ");
            overlay.has_when_feature = true;
            overlay.when_feature_package = required_string(when, "package");
            overlay.when_feature_feature = required_string(when, "feature");
            overlay.when_feature_enabled = required_bool(when, "enabled");
            if (!valid_mod_id(overlay.when_feature_package) || !valid_mod_id(overlay.when_feature_feature)) {
                refuse("overlay when_feature references an invalid id");
            }
        }
        package.overlays.push_back(overlay);
        ++index;
    }
    if (!package.overlays.empty()) {
        for (const ModTarget& target : package.targets) {
            if (!lowercase_sha256_text(target.disc_sha256)) {
                refuse("feature disc overlays require an exact disc_sha256 on every [[target]]");
            }
        }
    }
}

void read_plugins(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (entry(document, "plugin") == nullptr) return;
    if (!feature_style(document)) refuse("plugins require explicit [[feature]] ownership");
    if (package.format_version < 5) refuse("plugins require format_version 5");
    int64_t index = 0;
    for (const toml::value& table : *table_array(document, "plugin")) {
        ModPlugin plugin;
        plugin.feature = required_string(table, "feature");
        if (!reading.has_feature(plugin.feature)) refuse("plugin references unknown feature");
        plugin.id = required_string(table, "id");
        if (!valid_mod_id(plugin.id)) refuse("invalid plugin id");
        plugin.order = lenient_int(table, "order", index);
        const std::string netplay = lenient_string(table, "netplay", "");
        if (netplay == "local_view") {
            plugin.netplay_local_view = true;
        } else if (netplay == "input") {
            plugin.netplay_input = true;
        } else if (netplay == "host_output") {
            plugin.netplay_host_output = true;
        } else if (netplay == "host_only") {
            if (package.format_version < 11) refuse("plugin netplay = \"host_only\" requires format_version 11");
            plugin.netplay_host_only = true;
        } else if (!netplay.empty()) {
            refuse("plugin netplay must be \"local_view\", \"input\", \"host_output\" or \"host_only\"");
        }
        read_conditions(table, reading, plugin.feature, plugin.conditions, "plugin");
        package.plugins.push_back(plugin);
        ++index;
    }
}

void read_derived_discs(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (entry(document, "derived_disc") == nullptr) return;
    if (feature_style(document)) {
        refuse("derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
    }
    for (const toml::value& table : *table_array(document, "derived_disc")) {
        ModDerivedDisc disc;
        disc.kind = lenient_string(table, "kind", "vcdiff");
        const std::string patch = required_string(table, "patch");
        disc.patch_sha256 = required_string(table, "patch_sha256");
        const int64_t output_size = required_int(table, "output_size");
        disc.output_sha256 = required_string(table, "output_sha256");
        disc.disc_sha256 = optional_string(table, "disc_sha256", "");
        if (disc.kind != "vcdiff") refuse("derived_disc kind must be vcdiff");
        if (!safe_archive_name(patch)) refuse("derived_disc patch path is unsafe");
        if (!lowercase_sha256_text(disc.patch_sha256) || !lowercase_sha256_text(disc.output_sha256) ||
            (!disc.disc_sha256.empty() && !lowercase_sha256_text(disc.disc_sha256))) {
            refuse("derived_disc hashes must be lowercase SHA-256");
        }
        if (output_size < 1) refuse("derived_disc output_size must be positive");
        disc.output_size = static_cast<uint64_t>(output_size);
        read_conditions(table, reading, "legacy", disc.conditions, "derived_disc");
        if (!disc.conditions.empty()) {
            disc.when_option = disc.conditions.begin()->first;
            disc.when_value = disc.conditions.begin()->second;
        }
        disc.patch = package.root / patch;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(disc.patch, ec)) refuse("derived_disc patch asset is missing: " + patch);
        package.derived_discs.push_back(disc);
    }
}

void mark_host_only_features(ModPackage& package) {
    std::set<std::string> host_only;
    for (const ModPlugin& plugin : package.plugins) {
        if (plugin.netplay_host_only) host_only.insert(plugin.feature);
    }
    if (host_only.empty()) return;
    // Features that contribute more than host-only plugins and local files.
    std::set<std::string> shared;
    for (const ModPlugin& plugin : package.plugins) {
        if (!plugin.netplay_host_only) shared.insert(plugin.feature);
    }
    for (const ModPatch& patch : package.patches) shared.insert(patch.feature);
    for (const ModOverlay& overlay : package.overlays) shared.insert(overlay.feature);
    for (const ModFeatureRequirement& requirement : package.requirements) shared.insert(requirement.feature);
    for (const ModResource& resource : package.resources) {
        if (resource.format != "file" || resource.input_only) shared.insert(resource.feature);
    }
    for (ModFeature& feature : package.features) {
        if (host_only.count(feature.id) == 0) continue;
        if (shared.count(feature.id) != 0) {
            refuse("feature " + feature.id +
                   ": a netplay = \"host_only\" plugin's feature may contribute only host_only plugins and local files");
        }
        feature.host_only = true;
    }
}

}  // namespace PSXZorvV4::manifest
