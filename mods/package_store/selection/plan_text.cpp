// The canonical plan text.
#include "mods/package_store/selection/plan_text.h"

namespace PSXZorvV4 {

namespace {

std::string hex(uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return out;
}

const char* target_name(ModPatchTarget target) {
    switch (target) {
        case ModPatchTarget::main_exe:
            return "main_exe";
        case ModPatchTarget::disc_raw:
            return "disc_raw";
        default:
            return "disc_user";
    }
}

bool has_visible_feature(const ModPackage& package) {
    for (const ModFeature& feature : package.features)
        if (!feature.host_only) return true;
    return false;
}

void package_lines(std::string& out, const ModPackage& package, const std::map<std::string, ModSelection>& selections) {
    out += package.id + "@" + package.version + "\n";
    const auto stored = selections.find(package.id);
    const ModSelection* selection = stored == selections.end() ? nullptr : &stored->second;
    for (const ModFeature& feature : package.features) {
        if (feature.host_only) continue;
        const ModFeatureSelection* entry = nullptr;
        if (selection != nullptr && !feature.legacy) {
            const auto found = selection->features.find(feature.id);
            if (found != selection->features.end()) entry = &found->second;
        }
        bool enabled = feature.default_enabled;
        if (selection != nullptr && feature.legacy) enabled = selection->enabled;
        else if (entry != nullptr && entry->enabled_set) enabled = entry->enabled;
        out += "feature:" + feature.id + "=" + (enabled ? "enabled" : "disabled") + "\n";
        for (const ModOption& option : package.options) {
            if (option.feature != feature.id) continue;
            std::string value = option.default_value;
            const std::map<std::string, std::string>* values =
                selection == nullptr ? nullptr : feature.legacy ? &selection->values : entry ? &entry->values : nullptr;
            if (values != nullptr) {
                const auto found = values->find(option.id);
                if (found != values->end()) value = found->second;
            }
            out += "feature:" + feature.id + ":" + option.id + "=" + value + "\n";
        }
    }
}

bool host_only_feature(const ModResolution& plan, const std::string& package_id, const std::string& feature_id) {
    for (const ModPackage* package : plan.packages) {
        if (package->id != package_id) continue;
        for (const ModFeature& feature : package->features)
            if (feature.id == feature_id && feature.host_only) return true;
    }
    return false;
}

}  // namespace

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::string byte_resource(ModPatchTarget target, uint64_t address) {
    return std::string(target_name(target)) + ":0x" + hex(address) + "-0x" + hex(address + 1);
}

std::string canonical_plan_text(const ModResolution& plan, const std::string& disc_sha256) {
    std::string out = "source_disc=" + disc_sha256 + "\n";
    for (const ModPackage* package : plan.packages)
        if (has_visible_feature(*package)) package_lines(out, *package, plan.selections);
    for (const ModResolution::Write& write : plan.writes) {
        const std::string owner = ":" + write.package + ":" + write.feature + "\n";
        if (write.fields.empty()) {
            out += std::string(target_name(write.target)) + "@" + hex(write.address) + ":" + hex_bytes(write.expected) +
                   ">" + hex_bytes(write.bytes) + owner;
            continue;
        }
        out += std::string("sparse_") + target_name(write.target) + "@" + hex(write.address) +
               ":guard=" + hex_bytes(write.expected) + ":owned=";
        for (const ModResolution::Write::Field& field : write.fields) out += hex(field.offset) + "=" + hex_bytes(field.bytes) + ",";
        out += owner;
    }
    for (const ModResolution::Overlay& overlay : plan.overlays) {
        out += std::string(overlay.target == ModPatchTarget::disc_raw ? "disc_raw_overlay" : "disc_user_overlay") + "@" +
               hex(overlay.offset) + ":" + overlay.sha256 + ":" + overlay.expected_sha256 + ":" + overlay.package + ":" +
               overlay.feature + "\n";
    }
    for (const ModResolution::DerivedDisc& disc : plan.derived_discs) {
        out += "derived_disc:" + disc.kind + ":" + disc.patch_sha256 + ":" + std::to_string(disc.output_size) + ":" +
               disc.output_sha256 + ":" + disc.package + "\n";
    }
    for (const ModResolution::Plugin& plugin : plan.plugins)
        if (!plugin.netplay_host_only) out += "plugin:" + plugin.id + ":" + plugin.package + ":" + plugin.feature + "\n";
    for (const ModResolution::Resource& resource : plan.resources) {
        if (host_only_feature(plan, resource.package, resource.feature)) continue;
        out += "resource:" + resource.package + ":" + resource.feature + ":" + resource.id + "=";
        // On Linux a path's bytes are its text as the platform spells it.
        out += resource.payload ? resource.format + ":" + std::to_string(resource.payload->size()) + ":" + resource.sha256
                                : resource.path.string();
        out += "\n";
    }
    return out;
}

}  // namespace PSXZorvV4
