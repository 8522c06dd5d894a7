// manifest.toml: resources, verified media and the inputs of media preparers.
#include <set>

#include "mods/package_store/manifest_keys.h"
#include "mods/package_store/package_files.h"

namespace PSXZorvV4::manifest {

namespace {

constexpr int64_t kMediaMaxBytes = 536870912;       // 512 MiB
constexpr int64_t kMode2MediaMaxBytes = 1051200000;  // 450,000 sectors of 2,336 bytes

bool media_format(const std::string& format) {
    return format == "n64-rom" || format == "psx-disc" || format == "psx-mode2";
}

bool folder_format(const std::string& format) { return format == "directory" || format == "folder"; }

}  // namespace

void read_resources(Reading& reading) {
    const toml::value& document = reading.document;
    ModPackage& package = reading.package;
    if (entry(document, "resource") == nullptr) return;
    if (package.format_version < 5) refuse("resources require format_version 5");
    std::set<std::pair<std::string, std::string>> ids;
    for (const toml::value& table : *table_array(document, "resource")) {
        ModResource resource;
        resource.feature = entry_feature(document, table);
        resource.id = required_string(table, "id");
        resource.label = required_string(table, "label");
        resource.description = lenient_string(table, "description", "");
        resource.file_patterns = lenient_string(table, "file_patterns", "");
        resource.file_description = lenient_string(table, "file_description", "");
        resource.texture_game_id = lenient_string(table, "texture_game_id", "");
        resource.format = lenient_string(table, "format", "file");
        resource.required = lenient_bool(table, "required", false);

        read_conditions(table, reading, resource.feature, resource.conditions, "resource");
        if (!resource.conditions.empty() && package.format_version < 10) {
            refuse("conditional resources require format_version 10");
        }

        const bool verified =
            entry(table, "size") != nullptr || entry(table, "sha256") != nullptr || media_format(resource.format);
        if (verified) {
            if (package.format_version < 8) refuse("verified media requires format_version 8");
            resource.size = required_int(table, "size");
            resource.sha256 = required_string(table, "sha256");
            const int64_t limit = resource.format == "psx-mode2" ? kMode2MediaMaxBytes : kMediaMaxBytes;
            const bool known = resource.format == "file" || media_format(resource.format);
            if (resource.size < 1 || resource.size > limit || !lowercase_sha256_text(resource.sha256) || !known) {
                refuse("invalid verified media identity or format");
            }
        }

        resource.shared_source = lenient_string(table, "shared_source", "");
        resource.input_only = lenient_bool(table, "input_only", false);
        resource.hidden = lenient_bool(table, "hidden", false);
        resource.default_path = lenient_string(table, "default", "");
        if (!resource.default_path.empty()) {
            const bool plain = resource.format == "file" || folder_format(resource.format);
            if (!safe_archive_name(resource.default_path) || resource.input_only || !resource.shared_source.empty() ||
                !plain) {
                refuse("resource default must be a safe package-relative file or folder");
            }
        }

        if ((resource.input_only || resource.hidden || !resource.shared_source.empty()) && package.format_version < 9) {
            refuse("source bindings require format_version 9");
        }
        if (!resource.shared_source.empty() && (!resource.input_only || !valid_mod_id(resource.shared_source))) {
            refuse("shared_source requires an input resource and valid id");
        }
        if (resource.input_only && package.prepare.empty()) refuse("source inputs require a trusted preparer");

        if (!reading.has_feature(resource.feature)) refuse("resource references unknown feature");
        if (!valid_mod_id(resource.id) || !ids.emplace(resource.feature, resource.id).second) {
            refuse("invalid or duplicate resource id");
        }
        if (resource.label.empty()) refuse("resource label is empty");
        if (resource.format != "file" && !folder_format(resource.format) && !media_format(resource.format)) {
            refuse("unsupported resource format");
        }
        package.resources.push_back(resource);
    }
}

}  // namespace PSXZorvV4::manifest
