// manifest.toml: resources, verified media, defaults inside the package and preparer inputs.
#include <gtest/gtest.h>

#include <string>

#include "tests/mods/package_store/manifest_fixture.h"

namespace manifest_resources_test {

using namespace PSXZorvV4;
using namespace modtest;  // the manifests and the reader's verdicts

namespace {

const std::string kSha = std::string(64, 'a');

std::string resource(const std::string& lines, const std::string& id = "r", const std::string& feature = "f") {
    return "[[resource]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"Res\"\n" + lines + "\n";
}

std::string media(const std::string& format, const std::string& size, const std::string& sha = kSha) {
    return resource("format = \"" + format + "\"\nsize = " + size + "\nsha256 = \"" + sha + "\"");
}

const std::string kMode = "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"fast\"\n"
                          "choices = [{ value = \"fast\", label = \"Fast\" }, { value = \"slow\", label = \"Slow\" }]\n";

}  // namespace

TEST(ManifestResources, EachRuleIsRefusedWithItsMessage) {
    const struct {
        const char* label;
        std::string manifest;
        std::string message;
    } rows[] = {
        {"below 5", feature_manifest(4, "", resource("")), "resources require format_version 5"},
        {"condition half", feature_manifest(10, "", kMode + resource("when_option = \"mode\"")),
         "resource condition requires both when_option and when_value"},
        {"condition conflict",
         feature_manifest(10, "", kMode + resource("when_option = \"mode\"\nwhen_value = \"fast\"\nwhen = { mode = \"slow\" }")),
         "resource has conflicting conditions for mode"},
        {"condition unknown option", feature_manifest(10, "", kMode + resource("when = { speed = \"1\" }")),
         "resource references unknown option"},
        {"condition other feature", feature_manifest(10, "", kMode + resource("when = { mode = \"fast\" }", "r", "g")),
         "resource references unknown option"},
        {"condition bad value", feature_manifest(10, "", kMode + resource("when = { mode = \"medium\" }")),
         "resource condition has invalid option value"},
        {"condition below 10", feature_manifest(9, "", kMode + resource("when = { mode = \"fast\" }")),
         "conditional resources require format_version 10"},
        {"media below 8", feature_manifest(7, "", media("file", "10")), "verified media requires format_version 8"},
        {"disc alone below 8", feature_manifest(7, "", resource("format = \"psx-disc\"")), "verified media requires format_version 8"},
        {"size 0", feature_manifest(8, "", media("file", "0")), "invalid verified media identity or format"},
        {"file 512 MiB + 1", feature_manifest(8, "", media("file", "536870913")), "invalid verified media identity or format"},
        {"rom 512 MiB + 1", feature_manifest(8, "", media("n64-rom", "536870913")), "invalid verified media identity or format"},
        {"mode2 limit + 1", feature_manifest(8, "", media("psx-mode2", "1051200001")), "invalid verified media identity or format"},
        {"uppercase digest", feature_manifest(8, "", media("file", "10", std::string(64, 'A'))),
         "invalid verified media identity or format"},
        {"63 digits", feature_manifest(8, "", media("file", "10", std::string(63, 'a'))), "invalid verified media identity or format"},
        {"size on a folder", feature_manifest(8, "", media("directory", "10")), "invalid verified media identity or format"},
        {"sha on an unknown format", feature_manifest(8, "", media("tape", "10")), "invalid verified media identity or format"},
        {"default parent step", feature_manifest(5, "", resource("default = \"../x\"")),
         "resource default must be a safe package-relative file or folder"},
        {"default inner parent step", feature_manifest(5, "", resource("default = \"a/../x\"")),
         "resource default must be a safe package-relative file or folder"},
        {"default absolute", feature_manifest(5, "", resource("default = \"/etc/passwd\"")),
         "resource default must be a safe package-relative file or folder"},
        {"default backslash", feature_manifest(5, "", resource("default = \"a\\\\..\\\\..\\\\x\"")),
         "resource default must be a safe package-relative file or folder"},
        {"default NUL", feature_manifest(5, "", resource("default = \"a\\u0000b\"")),
         "resource default must be a safe package-relative file or folder"},
        {"default on an input", feature_manifest(9, "prepare = \"donor\"", resource("input_only = true\ndefault = \"x\"")),
         "resource default must be a safe package-relative file or folder"},
        {"default on shared", feature_manifest(9, "", resource("shared_source = \"s\"\ndefault = \"x\"")),
         "resource default must be a safe package-relative file or folder"},
        {"default on media", feature_manifest(8, "", resource("format = \"psx-disc\"\nsize = 1\nsha256 = \"" + kSha + "\"\ndefault = \"x\"")),
         "resource default must be a safe package-relative file or folder"},
        {"hidden below 9", feature_manifest(8, "", resource("hidden = true")), "source bindings require format_version 9"},
        {"input below 9", feature_manifest(8, "", resource("input_only = true")), "source bindings require format_version 9"},
        {"shared without input", feature_manifest(9, "prepare = \"donor\"", resource("shared_source = \"s\"")),
         "shared_source requires an input resource and valid id"},
        {"shared bad id", feature_manifest(9, "prepare = \"donor\"", resource("input_only = true\nshared_source = \"S\"")),
         "shared_source requires an input resource and valid id"},
        {"input without preparer", feature_manifest(9, "", resource("input_only = true")),
         "source inputs require a trusted preparer"},
        {"unknown feature", feature_manifest(5, "", resource("", "r", "z")), "resource references unknown feature"},
        {"bad id", feature_manifest(5, "", resource("", "R")), "invalid or duplicate resource id"},
        {"repeated id", feature_manifest(5, "", resource("") + resource("")), "invalid or duplicate resource id"},
        {"empty label", feature_manifest(5, "", "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"\"\n"),
         "resource label is empty"},
        {"unknown format", feature_manifest(5, "", resource("format = \"tape\"")), "unsupported resource format"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), row.message) << row.label << "\n" << row.manifest;
}

TEST(ManifestResources, EdgesThatPass) {
    const struct {
        const char* label;
        std::string manifest;
    } rows[] = {
        {"mode2 at its limit", feature_manifest(8, "", media("psx-mode2", "1051200000"))},
        {"file at 512 MiB", feature_manifest(8, "", media("file", "536870912"))},
        {"input with preparer", feature_manifest(9, "prepare = \"donor\"", resource("input_only = true\nshared_source = \"disc\""))},
        {"same id in two features", feature_manifest(5, "", resource("", "rom", "f") + resource("", "rom", "g"))},
        {"folder default", feature_manifest(5, "", resource("format = \"folder\"\ndefault = \"textures/pack\""))},
        {"same condition twice", feature_manifest(10, "", kMode + resource("when_option = \"mode\"\nwhen_value = \"slow\"\nwhen = { mode = \"slow\" }"))},
        {"required as text reads false", feature_manifest(5, "", resource("required = \"yes\""))},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), "accepted") << row.label;
}

TEST(ManifestResources, ReadsEveryField) {
    const ModPackage package = read_ok(feature_manifest(10, "prepare = \"donor\"",
        kMode + resource("description = \"D\"\nfile_patterns = \"*.z64\"\nfile_description = \"ROM\"\ntexture_game_id = \"SLUS\"\n"
                         "format = \"n64-rom\"\nrequired = true\nsize = 8388608\nsha256 = \"" + kSha + "\"\n"
                         "input_only = true\nhidden = true\nwhen = { mode = \"slow\" }") +
        "[[resource]]\nid = \"pack\"\nfeature = \"f\"\nlabel = \"Pack\"\nformat = \"directory\"\ndefault = \"hd\"\n"));
    ASSERT_EQ(package.resources.size(), 2u);
    const ModResource& rom = package.resources[0];
    EXPECT_EQ(rom.format, "n64-rom");
    EXPECT_EQ(rom.size, 8388608);
    EXPECT_EQ(rom.sha256, kSha);
    EXPECT_TRUE(rom.required);
    EXPECT_TRUE(rom.input_only);
    EXPECT_TRUE(rom.hidden);
    EXPECT_EQ(rom.file_patterns, "*.z64");
    EXPECT_EQ(rom.texture_game_id, "SLUS");
    EXPECT_EQ(rom.conditions, (ModConditions{{"mode", "slow"}}));
    EXPECT_EQ(package.resources[1].default_path, "hd");
    EXPECT_EQ(find_resource(package, "f", "pack"), &package.resources[1]);
    EXPECT_EQ(find_resource(package, "g", "pack"), nullptr);

    // A legacy package's resources belong to "legacy" and need no `feature` key.
    EXPECT_EQ(read_ok(legacy_manifest(5, "", "[[resource]]\nid = \"r\"\nlabel = \"R\"\n")).resources[0].feature, "legacy");
}

TEST(ManifestResources, MediaWithoutSizeIsAMissingKey) {
    const std::string reason = refusal(feature_manifest(8, "", resource("format = \"psx-disc\"")));
    EXPECT_NE(reason.find("\"size\""), std::string::npos) << reason;
    EXPECT_NE(reason.find("not found"), std::string::npos) << reason;
}

}  // namespace manifest_resources_test
