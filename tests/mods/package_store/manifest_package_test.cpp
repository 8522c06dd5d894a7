// manifest.toml: reading conventions, package keys, author and source links, targets and package
// relations.
#include <gtest/gtest.h>

#include <string>

#include "tests/mods/package_store/manifest_fixture.h"
#include "mods/package_store/package_manager.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace manifest_package_test {

using namespace PSXZorvV4;
using namespace modtest;  // the manifests and the reader's verdicts

namespace {

std::string manifest_with(const std::string& format, const std::string& id, const std::string& version,
                          const std::string& name, const std::string& top = "") {
    return "format_version = " + format + "\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + name +
           "\"\n" + top + "\n[[target]]\ngame_id = \"SLUS-00001\"\n";
}

}  // namespace

TEST(ManifestPackage, TheLeastManifestGetsTheLegacyFeature) {
    const ModPackage package = read_ok(legacy_manifest(1));
    EXPECT_EQ(package.format_version, 1u);
    EXPECT_EQ(package.id, "demo");
    EXPECT_EQ(package.resolver, "declarative");
    EXPECT_EQ(package.save_compatibility, "shared");
    EXPECT_EQ(package.channel, ModChannel::stable);
    EXPECT_EQ(package.origin, ModPackageOrigin::installed);
    ASSERT_EQ(package.features.size(), 1u);
    EXPECT_EQ(package.features[0].id, "legacy");
    EXPECT_EQ(package.features[0].name, "Demo");
    EXPECT_TRUE(package.features[0].legacy);
    ASSERT_EQ(package.targets.size(), 1u);
    EXPECT_EQ(package.targets[0].game_id, "SLUS-00001");
}

TEST(ManifestPackage, EachRuleIsRefusedWithItsMessage) {
    const struct {
        const char* label;
        std::string manifest;
        const char* message;
    } rows[] = {
        {"empty link name", legacy_manifest(1, "author_link = [{ name = \"\", url = \"https://a\" }]"),
         "empty or duplicate author link name"},
        {"repeated link name",
         legacy_manifest(1, "author_link = [{ name = \"a\", url = \"https://a\" }, { name = \"a\", url = \"https://b\" }]"),
         "empty or duplicate author link name"},
        {"link url", legacy_manifest(1, "author_link = [{ name = \"a\", url = \"ftp://a\" }]"),
         "author link URL must use http or https"},
        {"source url capitals", legacy_manifest(1, "source_url = \"HTTPS://example.org\""),
         "source URL must use http or https"},
        {"channel capital", legacy_manifest(1, "channel = \"Stable\""),
         "channel must be stable, experimental or developer"},
        {"format 0", manifest_with("0", "demo", "1.0.0", "Demo"), "unsupported format_version"},
        {"format 14", manifest_with("14", "demo", "1.0.0", "Demo"), "unsupported format_version"},
        {"format 2^32+1", manifest_with("4294967297", "demo", "1.0.0", "Demo"), "unsupported format_version"},
        {"id capital", manifest_with("1", "Demo", "1.0.0", "Demo"), "invalid package id"},
        {"id leading dot", manifest_with("1", ".demo", "1.0.0", "Demo"), "invalid package id"},
        {"id trailing dot", manifest_with("1", "demo.", "1.0.0", "Demo"), "invalid package id"},
        {"id empty", manifest_with("1", "", "1.0.0", "Demo"), "invalid package id"},
        {"id 97 bytes", manifest_with("1", std::string(97, 'a'), "1.0.0", "Demo"), "invalid package id"},
        {"version", manifest_with("1", "demo", "1.0", "Demo"), "invalid semantic version"},
        {"name", manifest_with("1", "demo", "1.0.0", ""), "package name is empty"},
        {"resolver", legacy_manifest(1, "resolver = \"Declarative\""), "resolver must be declarative or builtin:<id>"},
        {"save compatibility", legacy_manifest(1, "save_compatibility = \"private\""),
         "save_compatibility must be shared or isolated"},
        {"prepare below 9", legacy_manifest(8, "prepare = \"donor\""),
         "media preparation requires format_version 9 and a valid provider id"},
        {"prepare bad id", legacy_manifest(9, "prepare = \"Donor\""),
         "media preparation requires format_version 9 and a valid provider id"},
        {"empty game id", legacy_manifest(1, "", "[[target]]\ngame_id = \"\"\n"), "target game_id is empty"},
        {"no target", "format_version = 1\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n",
         "package has no [[target]] entries"},
        {"dependency id", legacy_manifest(1, "", "[[dependency]]\nid = \"Other\"\n"), "invalid dependency id"},
        {"conflict id", legacy_manifest(1, "conflicts = [\"ok\", \"Not-ok\"]"), "invalid conflict id"},
        {"disables below 11", legacy_manifest(10, "disables = []"), "disables requires format_version 11"},
        {"disables itself", legacy_manifest(11, "disables = [\"demo\"]"), "invalid disabled package id"},
        {"disables bad id", legacy_manifest(11, "disables = [\"a.\"]"), "invalid disabled package id"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), row.message) << row.label << "\n" << row.manifest;
}

TEST(ManifestPackage, PackageKeysAcceptTheirEdges) {
    const struct {
        const char* label;
        std::string manifest;
    } rows[] = {
        {"format 13", legacy_manifest(13)},
        {"id with inner dots", manifest_with("1", "a-b_c.d9", "1.0.0", "Demo")},
        {"id 96 bytes", manifest_with("1", std::string(96, 'a'), "1.0.0", "Demo")},
        {"resolver builtin:", legacy_manifest(1, "resolver = \"builtin:\"")},
        {"prepare not a string", legacy_manifest(1, "prepare = 5")},
        {"prepare format 9", legacy_manifest(9, "prepare = \"donor\"")},
        {"conflict names itself", legacy_manifest(1, "conflicts = [\"demo\"]")},
        {"unlisted top-level key", legacy_manifest(1, "homepage_colour = 3")},
        {"http link", legacy_manifest(1, "author_link = [{ name = \"a\", url = \"http://\" }]")},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), "accepted") << row.label;
}

TEST(ManifestPackage, StoresTextsLinksTargetsAndRelations) {
    const ModPackage package = read_ok(legacy_manifest(11,
        "author = \"Ann\"\nsource_url = \"https://\"\nchannel = \"developer\"\nconflicts = [\"x\"]\n"
        "disables = [\"y\", \"z\"]\nauthor_link = [{ name = \"Site\", url = \"https://a.example\" }]",
        "[[target]]\ngame_id = \"SLES-00002\"\nexe_sha256 = \"E\"\ndisc_sha256 = \"d\"\n"
        "[[dependency]]\nid = \"base\"\n[[dependency]]\nid = \"base\"\nversion = \"^1.2.0\"\n"));
    EXPECT_EQ(package.source_name, "Project page");
    EXPECT_EQ(package.channel, ModChannel::developer);
    EXPECT_EQ(package.features[0].channel, ModChannel::developer);
    EXPECT_EQ(package.features[0].author, "Ann");
    ASSERT_EQ(package.author_links.size(), 1u);
    EXPECT_EQ(package.author_links[0].url, "https://a.example");
    ASSERT_EQ(package.targets.size(), 2u);
    EXPECT_EQ(package.targets[1].exe_sha256, "E");  // stored as written
    ASSERT_EQ(package.dependencies.size(), 2u);
    EXPECT_EQ(package.dependencies[0].version, "*");
    EXPECT_EQ(package.dependencies[1].version, "^1.2.0");
    EXPECT_EQ(package.conflicts, (std::vector<std::string>{"x"}));
    EXPECT_EQ(package.disables, (std::vector<std::string>{"y", "z"}));

    // A source name given stays.
    EXPECT_EQ(read_ok(legacy_manifest(1, "source_name = \"Repo\"\nsource_url = \"http://x\"")).source_name, "Repo");
}

TEST(ManifestPackage, LibraryErrorsNameTheKeyAndLine) {
    // Missing required key, optional key of another type, array element of another type.
    const struct {
        const char* label;
        std::string manifest;
        const char* key;
        const char* line;
    } rows[] = {
        {"missing name", "format_version = 1\nid = \"demo\"\nversion = \"1.0.0\"\n[[target]]\ngame_id = \"x\"\n",
         "name", "line"},
        {"description integer", legacy_manifest(1, "description = 3"), "description", "line 5"},
        {"format_version text", manifest_with("\"1\"", "demo", "1.0.0", "Demo"), "format_version", "line 1"},
        {"conflicts element", legacy_manifest(1, "conflicts = [\"a\", 2]"), "conflicts", "line 5"},
        {"target not a table", "format_version = 1\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"D\"\ntarget = 3\n",
         "target", "line 5"},
        {"target element", "format_version = 1\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"D\"\ntarget = [1]\n",
         "target", "line 5"},
    };
    for (const auto& row : rows) {
        const std::string reason = refusal(row.manifest);
        EXPECT_NE(reason, "accepted") << row.label;
        EXPECT_NE(reason.find(row.key), std::string::npos) << row.label << ": " << reason;
        EXPECT_NE(reason.find(row.line), std::string::npos) << row.label << ": " << reason;
    }
}

TEST(ManifestPackage, LenientKeysTakeTheirDefaultSilently) {
    const ModPackage package =
        read_ok(feature_manifest(1, "", "[[feature]]\nid = \"h\"\nname = \"H\"\nhidden = 1\ndefault_enabled = \"yes\"\n"));
    ASSERT_EQ(package.features.size(), 3u);
    EXPECT_FALSE(package.features[2].hidden);
    EXPECT_FALSE(package.features[2].default_enabled);
}

TEST(ManifestPackage, ErrorTextIsThePathAndTheReasonOrNothing) {
    testsupport::ScratchDir folder("manifest-error");
    const std::filesystem::path path = folder.path() / "example" / "1.0.0" / "manifest.toml";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(testsupport::write_text(path, manifest_with("1", "demo", "1.0.0", "")));
    ModPackage package;
    std::string error;
    EXPECT_FALSE(ModPackageManager::read_manifest(path, package, &error));
    EXPECT_EQ(error, path.string() + ": package name is empty");
    EXPECT_FALSE(ModPackageManager::read_manifest(path, package, nullptr));

    // A file that cannot be opened keeps the record as it was.
    package.id = "kept";
    EXPECT_FALSE(ModPackageManager::read_manifest(folder.path() / "missing.toml", package, &error));
    EXPECT_EQ(package.id, "kept");
    EXPECT_EQ(error.rfind((folder.path() / "missing.toml").string() + ": ", 0), 0u);
}

TEST(ManifestPackage, ASecondReadReplacesEveryMember) {
    testsupport::ScratchDir folder("manifest-reread");
    const std::string first = folder.file("first.toml");
    const std::string second = folder.file("second.toml");
    ASSERT_TRUE(testsupport::write_text(
        first, feature_manifest(11, "conflicts = [\"x\"]\ndisables = [\"y\"]\nauthor = \"A\"",
                                "[[dependency]]\nid = \"base\"\n[[option]]\nfeature = \"f\"\nid = \"o\"\nlabel = \"O\"\n"
                                "type = \"boolean\"\n")));
    ASSERT_TRUE(testsupport::write_text(second, legacy_manifest(1)));
    ModPackage package;
    std::string error;
    ASSERT_TRUE(ModPackageManager::read_manifest(first, package, &error)) << error;
    ASSERT_TRUE(ModPackageManager::read_manifest(second, package, &error)) << error;
    EXPECT_TRUE(package.conflicts.empty());
    EXPECT_TRUE(package.disables.empty());
    EXPECT_TRUE(package.dependencies.empty());
    EXPECT_TRUE(package.options.empty());
    EXPECT_TRUE(package.author.empty());
    EXPECT_EQ(package.features.size(), 1u);
    EXPECT_EQ(package.root, folder.path());
}

}  // namespace manifest_package_test
