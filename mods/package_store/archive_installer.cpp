// The ZIP package installer: the archive is checked whole, extracted into a private staging folder,
// its manifest read there, and the folder renamed into the installed root.
#include <cstdio>
#include <system_error>

#include "mods/package_store/package_files.h"
#include "mods/package_store/package_manager.h"
#include "mods/package_store/zip_archive.h"
#include "runtime/crc32.h"
#include "runtime/path_trust.h"

namespace PSXZorvV4 {

namespace fs = std::filesystem;

namespace {

bool write_whole(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = path_create_file(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Writes every entry below `staging`; false with the reason in `error`.
bool extract_entries(const std::vector<uint8_t>& bytes, const std::vector<ZipEntry>& entries, const fs::path& staging,
                     std::string& error) {
    std::vector<uint8_t> contents;
    for (const ZipEntry& entry : entries) {
        const fs::path out = staging / entry.name;
        std::error_code ec;
        if (entry.directory) {
            fs::create_directories(out, ec);
            if (ec) {
                error = "cannot create archive directory: " + ec.message();
                return false;
            }
            continue;
        }
        if (!read_zip_entry(bytes, entry, contents, &error)) return false;
        fs::create_directories(out.parent_path(), ec);
        if (ec) {
            error = "cannot create archive parent directory: " + ec.message();
            return false;
        }
        if (!write_whole(out, contents)) {
            error = "cannot extract archive entry: " + printable_zip_name(entry.name);
            return false;
        }
    }
    return true;
}

// The manifest reader's message about the staged manifest, told of the archive instead: the staging
// folder is gone by the time the player reads it.
std::string archive_manifest_error(std::string message, const fs::path& staged, const fs::path& archive) {
    const std::string staged_text = staged.string();
    if (message.rfind(staged_text + ": ", 0) == 0) message.erase(0, staged_text.size() + 2);
    for (size_t at = message.find(staged_text); at != std::string::npos; at = message.find(staged_text, at))
        message.replace(at, staged_text.size(), "manifest.toml");
    return archive.string() + ": manifest.toml: " + message;
}

}  // namespace

bool ModPackageManager::install_archive(const fs::path& archive, std::string* id, std::string* version,
                                        std::string* error) {
    std::string reason;
    const auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    std::vector<uint8_t> bytes;
    if (!read_file(archive, bytes, &reason)) return fail(reason);
    std::vector<ZipEntry> entries;
    if (!read_zip_directory(bytes, entries, &reason)) return fail(reason);
    bool has_manifest = false;
    for (const ZipEntry& entry : entries) has_manifest = has_manifest || (!entry.directory && entry.name == "manifest.toml");
    if (!has_manifest) return fail("archive root does not contain manifest.toml");

    std::error_code ec;
    const fs::path staging_root = mods_root / ".staging";
    fs::create_directories(staging_root, ec);
    if (ec) return fail("cannot create install staging root: " + ec.message());
    const fs::path staging =
        staging_root / ("install-" + std::to_string(crc32_compute(bytes.data(), bytes.size())));
    if (fs::exists(fs::symlink_status(staging, ec)))
        return fail("install staging path already exists; remove " + staging.string());
    // From here on every failure removes the staging folder this call created.
    const auto discard = [&](const std::string& text) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return fail(text);
    };
    if (!fs::create_directory(staging, ec) || ec) return discard("cannot create staging directory: " + ec.message());
    if (!extract_entries(bytes, entries, staging, reason)) return discard(reason);

    ModPackage package;
    if (!read_manifest(staging / "manifest.toml", package, &reason))
        return discard(archive_manifest_error(reason, staging / "manifest.toml", archive));
    if (!keep_developer_features && !strip_developer_features(package))
        return discard("this package contains only developer-channel features, which are not available in this build");
    // The id and version become folder names: each must stay one element inside the installed root.
    if (!safe_path_element(package.id) || !safe_path_element(package.version))
        return discard("package id or version is not a safe folder name");
    const fs::path final_folder = installed_root() / package.id / package.version;
    if (fs::exists(fs::symlink_status(final_folder, ec))) return discard("package version is already installed");
    fs::create_directories(final_folder.parent_path(), ec);
    if (ec) return discard("cannot create package directory: " + ec.message());
    fs::rename(staging, final_folder, ec);
    if (ec) return discard("cannot publish installed package: " + ec.message());

    package.root = final_folder;
    package.origin = ModPackageOrigin::installed;
    if (id) *id = package.id;
    if (version) *version = package.version;
    packages[package.id][package.version] = std::move(package);
    return true;
}

}  // namespace PSXZorvV4
