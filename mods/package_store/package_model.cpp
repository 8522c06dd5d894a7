// The mod package record: the identifier rule, release channels and the look-ups over a package.
#include "mods/package_store/package_model.h"

namespace PSXZorvV4 {

bool valid_mod_id(const std::string& text) {
    if (text.empty() || text.size() > 96 || text.front() == '.' || text.back() == '.') return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool mod_channel_from_name(const std::string& name, ModChannel& channel) {
    if (name == "stable") {
        channel = ModChannel::stable;
    } else if (name == "experimental") {
        channel = ModChannel::experimental;
    } else if (name == "developer") {
        channel = ModChannel::developer;
    } else {
        return false;
    }
    return true;
}

std::string mod_channel_name(ModChannel channel) {
    switch (channel) {
    case ModChannel::experimental:
        return "experimental";
    case ModChannel::developer:
        return "developer";
    default:
        return "stable";
    }
}

const ModOption* find_option(const ModPackage& package, const std::string& feature, const std::string& option) {
    for (const ModOption& candidate : package.options) {
        if (candidate.feature == feature && candidate.id == option) return &candidate;
    }
    return nullptr;
}

const ModResource* find_resource(const ModPackage& package, const std::string& feature, const std::string& resource) {
    for (const ModResource& candidate : package.resources) {
        if (candidate.feature == feature && candidate.id == resource) return &candidate;
    }
    return nullptr;
}

bool lowercase_sha256_text(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace PSXZorvV4
