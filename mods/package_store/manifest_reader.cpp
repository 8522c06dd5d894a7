// manifest.toml of a mod package version: parsing the file and reading its sections in order.
#include <cstdio>
#include <optional>

#include "config/toml_plain.h"
#include "config/toml_read.h"
#include "mods/package_store/manifest_keys.h"
#include "mods/package_store/manifest_limits.h"
#include "mods/package_store/package_manager.h"

namespace PSXZorvV4 {

namespace {

// The file's text within the manifest's own limits; a manifest larger than the TOML cap is refused
// without being read whole.
std::string manifest_text(const std::filesystem::path& path) {
    std::string text;
    try {
        text = read_toml_source(path);
    } catch (const TomlFileTooLarge&) {
        throw std::runtime_error("manifest is larger than " + std::to_string(kTomlMaxBytes >> 20) + " MiB");
    }
    check_manifest_limits(text);
    return text;
}

// The sections of `document` into `package` (reset first); throws on the first refused rule.
void read_document(const toml::value& document, const std::filesystem::path& manifest, ModPackage& package) {
    package = ModPackage{};
    manifest::Reading reading{document, package, {}, {}};
    manifest::read_package_keys(reading);
    package.root = manifest.parent_path();
    manifest::check_package_keys(reading);
    manifest::read_targets_and_relations(reading);
    manifest::read_features(reading);
    manifest::read_options(reading);
    manifest::read_resources(reading);
    manifest::read_constraints(reading);
    manifest::read_requirements(reading);
    manifest::read_patches(reading);
    manifest::read_overlays(reading);
    manifest::read_plugins(reading);
    manifest::read_derived_discs(reading);
    manifest::mark_host_only_features(package);
}

// The reason as one line: control bytes (a key may hold a line feed) are written as \xNN.
std::string one_line(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool ModPackageManager::read_manifest(const std::filesystem::path& manifest, ModPackage& package, std::string* error) {
    try {
        const std::string text = manifest_text(manifest);
        // Manifests in the plain subset are read without the TOML library, whose parser costs
        // thousands of instructions a byte. Its documents carry no source lines, so a manifest refused
        // that way is read again through the library, whose messages point at the line.
        if (const std::optional<toml::value> plain = parse_plain_toml(text)) {
            try {
                read_document(*plain, manifest, package);
                return true;
            } catch (const std::exception&) {
            }
        }
        read_document(parse_toml_text(text, manifest.string()), manifest, package);
        return true;
    } catch (const manifest::Refusal& refusal) {
        if (error) *error = manifest.string() + ": " + one_line(refusal.what());
    } catch (const std::exception& failure) {
        // The TOML library's messages span lines (file, source line, pointer); keep them on one.
        if (error) *error = manifest.string() + ": " + one_line(toml_error_line(failure));
    }
    return false;
}

}  // namespace PSXZorvV4
