// Manifests for the reader tests.
#include "tests/mods/package_store/manifest_fixture.h"

#include <gtest/gtest.h>

#include "mods/package_store/package_manager.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace modtest {

std::string legacy_manifest(int format, const std::string& top, const std::string& tables) {
    return "format_version = " + std::to_string(format) +
           "\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n" + top +
           "\n[[target]]\ngame_id = \"SLUS-00001\"\n" + tables;
}

std::string feature_manifest(int format, const std::string& top, const std::string& tables) {
    return legacy_manifest(format, top,
                           "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n" + tables);
}

namespace {

void write_files(const testsupport::ScratchDir& folder, const Files& files) {
    for (const auto& [name, contents] : files) {
        const std::filesystem::path path = folder.path() / name;
        if (name.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            std::filesystem::create_directories(path.parent_path());
            EXPECT_TRUE(testsupport::write_text(path, contents)) << name;
        }
    }
}

// Reads the manifest text with its files beside it in a scratch folder; `path` is the manifest's.
bool read_in_scratch(const std::string& text, const Files& files, PSXZorvV4::ModPackage& package, std::string& path,
                     std::string& error) {
    testsupport::ScratchDir folder("manifest");
    path = folder.file("manifest.toml");
    EXPECT_TRUE(testsupport::write_text(path, text));
    write_files(folder, files);
    return PSXZorvV4::ModPackageManager::read_manifest(path, package, &error);
}

}  // namespace

std::string refusal(const std::string& text, const Files& files) {
    PSXZorvV4::ModPackage package;
    std::string path, error;
    if (read_in_scratch(text, files, package, path, error)) return "accepted";
    const std::string prefix = path + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    return error.substr(prefix.size());
}

PSXZorvV4::ModPackage read_ok(const std::string& text, const Files& files) {
    PSXZorvV4::ModPackage package;
    std::string path, error;
    EXPECT_TRUE(read_in_scratch(text, files, package, path, error)) << error << "\n" << text;
    return package;
}

}  // namespace modtest
