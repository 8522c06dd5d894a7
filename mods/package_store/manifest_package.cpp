// manifest.toml: package keys, author and source links, targets, dependencies, conflicts and
// disables.
#include "mods/package_store/manifest_keys.h"
#include "mods/package_store/semver.h"

namespace PSXZorvV4::manifest {

namespace {

bool valid_web_url(const std::string& text) { return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0; }

}  // namespace

void read_package_keys(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    const int64_t format_version = required_int(document, "format_version");
    // Out-of-range values are refused by check_package_keys; 0 keeps them out of u32 wrap-around.
    package.format_version = format_version >= 1 && format_version <= 13 ? static_cast<uint32_t>(format_version) : 0;
    package.id = required_string(document, "id");
    package.version = required_string(document, "version");
    package.name = required_string(document, "name");
    package.author = optional_string(document, "author", "");
    if (const toml::array* links = table_array(document, "author_link")) {
        for (const toml::value& table : *links) {
            ModAuthorLink link;
            link.name = required_string(table, "name");
            link.url = required_string(table, "url");
            bool duplicate = false;
            for (const ModAuthorLink& earlier : package.author_links) duplicate = duplicate || earlier.name == link.name;
            if (link.name.empty() || duplicate) refuse("empty or duplicate author link name");
            if (!valid_web_url(link.url)) refuse("author link URL must use http or https");
            package.author_links.push_back(link);
        }
    }
    package.description = optional_string(document, "description", "");
    package.license = optional_string(document, "license", "");
    package.source_name = optional_string(document, "source_name", "");
    package.source_url = optional_string(document, "source_url", "");
    if (!package.source_url.empty()) {
        if (!valid_web_url(package.source_url)) refuse("source URL must use http or https");
        if (package.source_name.empty()) package.source_name = "Project page";
    }
    package.resolver = optional_string(document, "resolver", "declarative");
    package.save_compatibility = optional_string(document, "save_compatibility", "shared");
    if (entry(document, "channel") != nullptr &&
        !mod_channel_from_name(required_string(document, "channel"), package.channel)) {
        refuse("channel must be stable, experimental or developer");
    }
}

void check_package_keys(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (package.format_version == 0) refuse("unsupported format_version");
    if (!valid_mod_id(package.id)) refuse("invalid package id");
    if (!parse_semver(package.version).valid) refuse("invalid semantic version");
    if (package.name.empty()) refuse("package name is empty");
    if (package.resolver != "declarative" && package.resolver.rfind("builtin:", 0) != 0) {
        refuse("resolver must be declarative or builtin:<id>");
    }
    if (package.save_compatibility != "shared" && package.save_compatibility != "isolated") {
        refuse("save_compatibility must be shared or isolated");
    }
    package.prepare = lenient_string(document, "prepare", "");
    if (!package.prepare.empty() && (package.format_version < 9 || !valid_mod_id(package.prepare))) {
        refuse("media preparation requires format_version 9 and a valid provider id");
    }
}

void read_targets_and_relations(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (const toml::array* targets = table_array(document, "target")) {
        for (const toml::value& table : *targets) {
            ModTarget target;
            target.game_id = required_string(table, "game_id");
            target.exe_sha256 = optional_string(table, "exe_sha256", "");
            target.disc_sha256 = optional_string(table, "disc_sha256", "");
            if (target.game_id.empty()) refuse("target game_id is empty");
            package.targets.push_back(target);
        }
    }
    if (package.targets.empty()) refuse("package has no [[target]] entries");
    if (const toml::array* dependencies = table_array(document, "dependency")) {
        for (const toml::value& table : *dependencies) {
            ModRequirement dependency;
            dependency.id = required_string(table, "id");
            dependency.version = optional_string(table, "version", "*");
            if (!valid_mod_id(dependency.id)) refuse("invalid dependency id");
            package.dependencies.push_back(dependency);
        }
    }
    if (entry(document, "conflicts") != nullptr) {
        package.conflicts = required_strings(document, "conflicts");
        for (const std::string& id : package.conflicts) {
            if (!valid_mod_id(id)) refuse("invalid conflict id");
        }
    }
    if (entry(document, "disables") != nullptr) {
        if (package.format_version < 11) refuse("disables requires format_version 11");
        package.disables = required_strings(document, "disables");
        for (const std::string& id : package.disables) {
            if (!valid_mod_id(id) || id == package.id) refuse("invalid disabled package id");
        }
    }
}

}  // namespace PSXZorvV4::manifest
