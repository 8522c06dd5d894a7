// The ZIP package installer: installs, refusals with their messages, and that nothing lands outside
// the mods root's staging folder when an archive is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mods/package_store/package_manager.h"
#include "mods/package_store/zip_archive.h"
#include "tests/mods/package_store/zip_fixture.h"
#include "runtime/crc32.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace archive_installer_test {

namespace fs = std::filesystem;
using PSXZorvV4::ModPackageManager;
using ziptest::Entry;

namespace {

std::string manifest(const std::string& version = "1.0.0", const std::string& features = "") {
    return "format_version = 13\nid = \"demo\"\nversion = \"" + version +
           "\"\nname = \"Demo\"\n[[target]]\ngame_id = \"SLUS-00001\"\n" +
           (features.empty() ? "[[feature]]\nid = \"f\"\nname = \"F\"\n" : features);
}

// Every regular file below `folder`, relative and sorted.
std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (!item.is_directory()) out.push_back(fs::relative(item.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Installer {
    testsupport::ScratchDir scratch{"zip_install"};
    ModPackageManager store{scratch.path() / "mods"};
    fs::path archive = scratch.path() / "in" / "package.zip";

    // The error of installing `bytes`, or "installed <id> <version>".
    std::string install(const std::vector<uint8_t>& bytes) {
        fs::create_directories(archive.parent_path());
        EXPECT_TRUE(testsupport::write_bytes(archive, bytes));
        std::string id = "untouched";
        std::string version = "untouched";
        std::string error;
        if (store.install_archive(archive, &id, &version, &error)) return "installed " + id + " " + version;
        EXPECT_EQ(id, "untouched");
        EXPECT_EQ(version, "untouched");
        return error;
    }
    fs::path installed(const std::string& version = "1.0.0") const {
        return scratch.path() / "mods" / "installed" / "demo" / version;
    }
};

TEST(ArchiveInstaller, InstallsFilesFoldersAndCataloguesTheVersion) {
    Installer t;
    const std::string big(100000, 'z');
    EXPECT_EQ(t.install(ziptest::make_zip({{"manifest.toml", manifest()},
                                           {"data/", ""},
                                           {"data/stored.bin", "abc", 0},
                                           {"data/deep/big.bin", big},
                                           {"empty.txt", ""}})),
              "installed demo 1.0.0");
    EXPECT_EQ(testsupport::read_text(t.installed() / "manifest.toml"), manifest());
    EXPECT_EQ(testsupport::read_text(t.installed() / "data/stored.bin"), "abc");
    EXPECT_EQ(testsupport::read_text(t.installed() / "data/deep/big.bin"), big);
    EXPECT_TRUE(fs::is_regular_file(t.installed() / "empty.txt"));
    ASSERT_EQ(t.store.packages.count("demo"), 1u);
    const PSXZorvV4::ModPackage& package = t.store.packages["demo"].at("1.0.0");
    EXPECT_EQ(package.origin, PSXZorvV4::ModPackageOrigin::installed);
    EXPECT_EQ(package.root, t.installed());
    EXPECT_TRUE(fs::is_empty(t.scratch.path() / "mods" / ".staging"));
}

// An archive made on Windows: backslashes separate its folders, and a\b.txt names a/b.txt.
TEST(ArchiveInstaller, BackslashesSeparateFolders) {
    Installer t;
    EXPECT_EQ(t.install(ziptest::make_zip({{"manifest.toml", manifest()},
                                           {"data\\", ""},
                                           {"data\\deep\\file.bin", "win"},
                                           {"a\\b.txt", "first"},
                                           {"a/b.txt", "second"}})),
              "installed demo 1.0.0");
    EXPECT_EQ(testsupport::read_text(t.installed() / "data/deep/file.bin"), "win");
    EXPECT_EQ(testsupport::read_text(t.installed() / "a/b.txt"), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(t.installed() / "a"), fs::directory_iterator()), 1);
}

TEST(ArchiveInstaller, ReinstallIsRefusedAndANewerVersionInstallsBeside) {
    Installer t;
    ASSERT_EQ(t.install(ziptest::make_zip({{"manifest.toml", manifest()}})), "installed demo 1.0.0");
    // A different archive of the same version (another staging name) is refused at publication.
    EXPECT_EQ(t.install(ziptest::make_zip({{"manifest.toml", manifest()}, {"extra.txt", "x"}})),
              "package version is already installed");
    EXPECT_FALSE(fs::exists(t.installed() / "extra.txt"));
    EXPECT_TRUE(fs::is_empty(t.scratch.path() / "mods" / ".staging"));
    EXPECT_EQ(t.install(ziptest::make_zip({{"manifest.toml", manifest("1.1.0")}})), "installed demo 1.1.0");
    EXPECT_EQ(t.store.packages["demo"].size(), 2u);
    EXPECT_TRUE(fs::exists(t.installed("1.0.0") / "manifest.toml"));
}

TEST(ArchiveInstaller, RefusedArchivesWriteNothingOutsideStaging) {
    const std::string m = manifest();
    std::vector<Entry> many;
    for (int i = 0; i < 4097; ++i) many.push_back({"f" + std::to_string(i), "", 0});
    std::string bomb_text(1000000, '\0');
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"parent", ziptest::make_zip({{"manifest.toml", m}, {"../x.txt", "x"}}), "unsafe ZIP path: ../x.txt"},
        {"deep parent", ziptest::make_zip({{"manifest.toml", m}, {"a/../../../x.txt", "x"}}),
         "unsafe ZIP path: a/../../../x.txt"},
        {"inner parent", ziptest::make_zip({{"manifest.toml", m}, {"a/../b", "x"}}), "unsafe ZIP path: a/../b"},
        {"absolute", ziptest::make_zip({{"manifest.toml", m}, {"/tmp/x.txt", "x"}}), "unsafe ZIP path: /tmp/x.txt"},
        {"drive", ziptest::make_zip({{"manifest.toml", m}, {"C:x.txt", "x"}}), "unsafe ZIP path: C:x.txt"},
        {"backslash", ziptest::make_zip({{"manifest.toml", m}, {"a\\..\\..\\x", "x"}}), "unsafe ZIP path: a/../../x"},
        {"leading backslash", ziptest::make_zip({{"manifest.toml", m}, {"\\x", "x"}}), "unsafe ZIP path: /x"},
        {"root only", ziptest::make_zip({{"manifest.toml", m}, {"/", ""}}), "unsafe ZIP path: /"},
        {"too long", ziptest::make_zip({{"manifest.toml", m}, {std::string(513, 'n'), "x"}}),
         "unsafe ZIP path: " + std::string(513, 'n')},
        {"symlink", ziptest::make_zip({{"manifest.toml", m}, {"link", "/etc", 0, 0, 0120777}}),
         "ZIP symbolic links are not supported: link"},
        {"encrypted", ziptest::make_zip({{"manifest.toml", m, 8, 1}}), "encrypted ZIP entries are not supported"},
        {"method", ziptest::make_zip({{"manifest.toml", m, 12}}), "ZIP compression method is not supported"},
        {"4097 entries", ziptest::make_zip(many), "ZIP central directory is invalid"},
        {"declared total",
         ziptest::make_zip({{"manifest.toml", m}, {"a", "", 0, 0, 0, 200u << 20}, {"b", "", 0, 0, 0, 100u << 20}}),
         "expanded archive exceeds the size limit"},
        {"declared bomb", ziptest::make_zip({{"manifest.toml", m}, {"a", "", 8, 0, 0, 200u << 20}}),
         "ZIP entry declares more data than it holds: a"},
        {"declared past the ratio", ziptest::make_zip({{"manifest.toml", m}, {"z", std::string(4096, 'z'), 8, 0, 0, 1u << 20}}),
         "ZIP entry declares more data than it holds: z"},
        {"NUL in a name", ziptest::make_zip({{"manifest.toml", m}, {std::string("ok\0/../../x", 11), "x"}}),
         "unsafe ZIP path: ok\\x00/../../x"},
        {"stream past size", ziptest::make_zip({{"manifest.toml", m}, {"bomb", bomb_text, 8, 0, 0, 1000}}),
         "cannot inflate ZIP entry: bomb"},
        {"stream short", ziptest::make_zip({{"manifest.toml", m}, {"short", "abc", 8, 0, 0, 4}}),
         "cannot inflate ZIP entry: short"},
        {"stored sizes", ziptest::make_zip({{"manifest.toml", m}, {"s", "0123456789", 0, 0, 0, 12}}),
         "stored ZIP entry has inconsistent size"},
        {"checksum", ziptest::make_zip({{"manifest.toml", m}, {"c", "data", 8, 0, 0, std::nullopt, true}}),
         "ZIP entry checksum failed: c"},
        {"no manifest", ziptest::make_zip({{"readme.txt", "x"}}), "archive root does not contain manifest.toml"},
        {"nested manifest", ziptest::make_zip({{"pkg/manifest.toml", m}}), "archive root does not contain manifest.toml"},
        {"manifest folder", ziptest::make_zip({{"manifest.toml/", ""}}), "archive root does not contain manifest.toml"},
        {"empty", ziptest::make_zip({}), "archive root does not contain manifest.toml"},
        {"short file", std::vector<uint8_t>(21, 0), "not a ZIP archive"},
        {"no end record", std::vector<uint8_t>(100, 0), "ZIP end record is missing"},
        {"version escapes", ziptest::make_zip({{"manifest.toml", manifest("1.0.0-x/../../../..")}}),
         "package id or version is not a safe folder name"},
        {"developer only",
         ziptest::make_zip({{"manifest.toml", manifest("1.0.0", "[[feature]]\nid = \"d\"\nname = \"D\"\nchannel = \"developer\"\n")}}),
         "this package contains only developer-channel features, which are not available in this build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Installer t;
        EXPECT_EQ(t.install(c.bytes), c.error);
        EXPECT_EQ(files_below(t.scratch.path()), std::vector<std::string>{"in/package.zip"});
        EXPECT_FALSE(fs::exists(t.scratch.path() / "mods" / "installed" / "demo" / "1.0.0"));
        EXPECT_TRUE(t.store.packages.empty());
    }
}

// The staging folder is gone when the player reads the refusal: it names the archive instead.
TEST(ArchiveInstaller, ManifestErrorsNameTheArchive) {
    for (const std::string text : {"format_version = 13\nid = \"demo\"\n", "format_version = [\n"}) {
        SCOPED_TRACE(text);
        Installer t;
        const std::string error = t.install(ziptest::make_zip({{"manifest.toml", text}}));
        EXPECT_EQ(error.rfind(t.archive.string() + ": manifest.toml: ", 0), 0u) << error;
        EXPECT_EQ(error.find(".staging"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_empty(t.scratch.path() / "mods" / ".staging"));
    }
}

TEST(ArchiveInstaller, LeftoverStagingFolderIsReportedAndKept) {
    Installer t;
    const std::vector<uint8_t> bytes = ziptest::make_zip({{"manifest.toml", manifest()}});
    // The staging name comes from the archive's CRC-32.
    const fs::path staging = t.scratch.path() / "mods" / ".staging" /
                             ("install-" + std::to_string(crc32_compute(bytes.data(), bytes.size())));
    fs::create_directories(staging);
    ASSERT_TRUE(testsupport::write_text(staging / "keep.txt", "mine"));
    EXPECT_EQ(t.install(bytes), "install staging path already exists; remove " + staging.string());
    EXPECT_EQ(testsupport::read_text(staging / "keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(t.installed()));
}

TEST(ArchiveInstaller, EndRecordBehindACommentIsFoundWithinReach) {
    Installer t;
    EXPECT_EQ(t.install(ziptest::make_zip({{"manifest.toml", manifest()}}, "0123456789")), "installed demo 1.0.0");
    Installer far;
    std::vector<uint8_t> bytes = ziptest::make_zip({{"manifest.toml", manifest()}});
    bytes.resize(bytes.size() + 65536, 0);  // the record now lies 65,558 bytes before the end
    EXPECT_EQ(far.install(bytes), "ZIP end record is missing");
}

TEST(ArchiveInstaller, DeveloperFeaturesAreLeftOutOfTheCatalogueRecordOnly) {
    Installer t;
    const std::string features = "[[feature]]\nid = \"s\"\nname = \"S\"\n[[feature]]\nid = \"d\"\nname = \"D\"\n"
                                 "channel = \"developer\"\n";
    ASSERT_EQ(t.install(ziptest::make_zip({{"manifest.toml", manifest("1.0.0", features)}, {"dev.bin", "d"}})),
              "installed demo 1.0.0");
    const PSXZorvV4::ModPackage& package = t.store.packages["demo"].at("1.0.0");
    ASSERT_EQ(package.features.size(), 1u);
    EXPECT_EQ(package.features[0].id, "s");
    EXPECT_TRUE(fs::exists(t.installed() / "dev.bin"));
}

TEST(ArchiveInstaller, InflateNeedsExactlyTheDeclaredSize) {
    const std::string text = "hello hello hello hello";
    const std::string packed = ziptest::raw_deflate(text);
    const auto* data = reinterpret_cast<const uint8_t*>(packed.data());
    std::vector<uint8_t> out;
    EXPECT_TRUE(PSXZorvV4::inflate_deflate(data, packed.size(), text.size(), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
    EXPECT_FALSE(PSXZorvV4::inflate_deflate(data, packed.size(), text.size() + 1, out));
    EXPECT_FALSE(PSXZorvV4::inflate_deflate(data, packed.size(), text.size() - 1, out));
    EXPECT_FALSE(PSXZorvV4::inflate_deflate(data, packed.size() - 2, text.size(), out));
    EXPECT_TRUE(out.empty());
    const std::string nothing = ziptest::raw_deflate("");
    EXPECT_TRUE(PSXZorvV4::inflate_deflate(reinterpret_cast<const uint8_t*>(nothing.data()), nothing.size(), 0, out));
}

}  // namespace

TEST(ArchiveInstaller, ARefusedDirectoryLeavesNoEntriesBehind) {
    const std::vector<uint8_t> zip = ziptest::make_zip({{"manifest.toml", "id = \"a\"\n"}, {"../escape.bin", "x"}});
    std::vector<PSXZorvV4::ZipEntry> entries;
    std::string error;
    EXPECT_FALSE(PSXZorvV4::read_zip_directory(zip, entries, &error));
    EXPECT_EQ(error, "unsafe ZIP path: ../escape.bin");
    EXPECT_TRUE(entries.empty());
}

}  // namespace archive_installer_test
