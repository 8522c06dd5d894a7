// manifest.toml: disc overlays, plugin declarations, derived discs and host-only features.
#include <gtest/gtest.h>

#include <string>

#include "tests/mods/package_store/manifest_fixture.h"

namespace manifest_overlays_test {

using namespace PSXZorvV4;
using modtest::Files;
using modtest::legacy_manifest;
using modtest::read_ok;
using modtest::refusal;

namespace {

const std::string kSha = std::string(64, 'a');
const std::string kHello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";  // "hello"
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const Files kPayload = {{"data/hello.bin", "hello"}, {"empty.bin", ""}};

// A feature-style package with features f and g, one target with a disc digest, and `tables`.
std::string features(int format, const std::string& tables, const std::string& targets = "", const std::string& top = "") {
    return "format_version = " + std::to_string(format) + "\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n" + top +
           "\n[[target]]\ngame_id = \"SLUS-00001\"\ndisc_sha256 = \"" + kSha +
           "\"\n" + targets + "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n" + tables;
}

std::string overlay(const std::string& lines) { return "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 4096\n" + lines + "\n"; }

std::string file_overlay(const std::string& lines = "") {
    return overlay("file = \"data/hello.bin\"\nsha256 = \"" + kHello + "\"\n" + lines);
}

// A verified file resource "donor" of 100 bytes in feature f, and a resource overlay of it.
const std::string kDonor = "[[resource]]\nfeature = \"f\"\nid = \"donor\"\nlabel = \"Donor\"\nsize = 100\nsha256 = \"" + kSha + "\"\n";

std::string resource_overlay(const std::string& lines) {
    return kDonor + overlay("resource = \"donor\"\nsha256 = \"" + kSha + "\"\nexpected_sha256 = \"" + kSha + "\"\n" + lines);
}

std::string plugin(const std::string& lines, const std::string& feature = "f") {
    return "[[plugin]]\nfeature = \"" + feature + "\"\nid = \"widescreen\"\n" + lines + "\n";
}

std::string derived(const std::string& lines, const std::string& patch = "delta.vcdiff", const std::string& sha = kSha,
                    const std::string& size = "1000") {
    return "[[derived_disc]]\npatch = \"" + patch + "\"\npatch_sha256 = \"" + kSha + "\"\noutput_size = " + size +
           "\noutput_sha256 = \"" + sha + "\"\n" + lines + "\n";
}

const std::string kMode = "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"fast\"\n"
                          "choices = [{ value = \"fast\", label = \"Fast\" }, { value = \"slow\", label = \"Slow\" }]\n";

const std::string kHostOnly = "feature f: a netplay = \"host_only\" plugin's feature may contribute only host_only plugins and local files";

}  // namespace

TEST(ManifestOverlays, EachRuleIsRefusedWithItsMessage) {
    const struct {
        const char* label;
        std::string manifest;
        std::string message;
    } rows[] = {
        {"legacy overlay", legacy_manifest(10, "", "[[overlay]]\nfeature = \"legacy\"\n"),
         "disc overlays require explicit [[feature]] ownership"},
        {"unknown feature", features(10, "[[overlay]]\nfeature = \"z\"\n"), "overlay references unknown feature"},
        {"target disc", features(10, "[[overlay]]\nfeature = \"f\"\ntarget = \"disc\"\n"), "overlay target must be disc_raw or disc_user"},
        {"target main_exe", features(10, "[[overlay]]\nfeature = \"f\"\ntarget = \"main_exe\"\n"),
         "overlay target must be disc_raw or disc_user"},
        {"negative offset", features(10, "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = -1\n"),
         "overlay offset is negative"},
        {"file and resource", features(10, overlay("file = \"a\"\nresource = \"donor\"")), "overlay requires exactly one file or resource"},
        {"neither", features(10, overlay("")), "overlay requires exactly one file or resource"},
        {"resource below 10", features(9, kDonor + overlay("resource = \"nothing\"")), "resource overlays require format_version 10"},
        {"unknown resource", features(10, overlay("resource = \"nothing\"")), "overlay requires a verified same-feature file resource"},
        {"unverified resource",
         features(10, "[[resource]]\nfeature = \"f\"\nid = \"donor\"\nlabel = \"D\"\n" + overlay("resource = \"donor\"")),
         "overlay requires a verified same-feature file resource"},
        {"disc resource",
         features(10, "[[resource]]\nfeature = \"f\"\nid = \"donor\"\nlabel = \"D\"\nformat = \"psx-disc\"\nsize = 9\nsha256 = \"" + kSha +
                          "\"\n" + overlay("resource = \"donor\"")),
         "overlay requires a verified same-feature file resource"},
        {"slice past end", features(10, resource_overlay("resource_offset = 1\nsize = 100")), "overlay resource slice is out of bounds"},
        {"slice size 0", features(10, resource_overlay("size = 0")), "overlay resource slice is out of bounds"},
        {"slice negative", features(10, resource_overlay("resource_offset = -1\nsize = 1")), "overlay resource slice is out of bounds"},
        {"slice huge", features(10, resource_overlay("resource_offset = 9223372036854775807\nsize = 9223372036854775807")),
         "overlay resource slice is out of bounds"},
        {"unsafe file", features(10, overlay("file = \"../hello.bin\"\nsha256 = \"" + kHello + "\"")), "overlay file path is unsafe"},
        {"absolute file", features(10, overlay("file = \"/etc/hostname\"\nsha256 = \"" + kHello + "\"")), "overlay file path is unsafe"},
        {"backslash file", features(10, overlay("file = \"data\\\\..\\\\..\\\\x\"\nsha256 = \"" + kHello + "\"")),
         "overlay file path is unsafe"},
        {"uppercase sha", features(10, overlay("file = \"data/hello.bin\"\nsha256 = \"" + std::string(64, 'A') + "\"")),
         "overlay hashes must be lowercase SHA-256"},
        {"short expected", features(10, file_overlay("expected_sha256 = \"" + std::string(63, 'a') + "\"")),
         "overlay hashes must be lowercase SHA-256"},
        {"resource without expected", features(10, kDonor + overlay("resource = \"donor\"\nsize = 1\nsha256 = \"" + kSha + "\"")),
         "resource overlay requires expected_sha256"},
        {"missing payload", features(10, overlay("file = \"data/none.bin\"\nsha256 = \"" + kHello + "\"")), "cannot open "},
        {"empty payload", features(10, overlay("file = \"empty.bin\"\nsha256 = \"" + kEmpty + "\"")), "overlay payload is empty"},
        {"checksum", features(10, overlay("file = \"data/hello.bin\"\nsha256 = \"" + kSha + "\"")), "overlay payload checksum failed"},
        {"condition", features(10, kMode + file_overlay("when_option = \"mode\"")),
         "overlay condition requires both when_option and when_value"},
        {"when_feature below 4", features(3, file_overlay("when_feature = { package = \"p\", feature = \"q\", enabled = true }")),
         "overlay when_feature requires format_version 4"},
        {"when_feature extra key",
         features(10, file_overlay("when_feature = { package = \"p\", feature = \"q\", enabled = true, version = \"1\" }")),
         "overlay when_feature has unknown field: version"},
        {"when_feature bad id", features(10, file_overlay("when_feature = { package = \"P\", feature = \"q\", enabled = false }")),
         "overlay when_feature references an invalid id"},
        {"target without disc digest", features(10, file_overlay(), "[[target]]\ngame_id = \"SLES-00002\"\n"),
         "feature disc overlays require an exact disc_sha256 on every [[target]]"},
        {"legacy plugin", legacy_manifest(11, "", "[[plugin]]\nid = \"x\"\n"), "plugins require explicit [[feature]] ownership"},
        {"plugin below 5", features(4, plugin("")), "plugins require format_version 5"},
        {"plugin unknown feature", features(5, plugin("", "z")), "plugin references unknown feature"},
        {"plugin id", features(5, "[[plugin]]\nfeature = \"f\"\nid = \".a\"\n"), "invalid plugin id"},
        {"plugin id 97", features(5, "[[plugin]]\nfeature = \"f\"\nid = \"" + std::string(97, 'a') + "\"\n"), "invalid plugin id"},
        {"plugin id capital", features(5, "[[plugin]]\nfeature = \"f\"\nid = \"A\"\n"), "invalid plugin id"},
        {"host_only below 11", features(10, plugin("netplay = \"host_only\"")),
         "plugin netplay = \"host_only\" requires format_version 11"},
        {"netplay Input", features(11, plugin("netplay = \"Input\"")),
         "plugin netplay must be \"local_view\", \"input\", \"host_output\" or \"host_only\""},
        {"plugin condition", features(11, kMode + plugin("when = { mode = \"turbo\" }")), "plugin condition has invalid option value"},
        {"derived in feature package", features(1, derived("")),
         "derived_disc is a legacy conversion artifact and may not be used by feature-style packages"},
        {"derived kind", legacy_manifest(1, "", derived("kind = \"xdelta\"")), "derived_disc kind must be vcdiff"},
        {"derived unsafe", legacy_manifest(1, "", derived("", "../delta.vcdiff")),
         "derived_disc patch path is unsafe"},
        {"derived sha", legacy_manifest(1, "", derived("", "delta.vcdiff", std::string(64, 'F'))),
         "derived_disc hashes must be lowercase SHA-256"},
        {"derived disc sha", legacy_manifest(1, "", derived("disc_sha256 = \"abc\"")),
         "derived_disc hashes must be lowercase SHA-256"},
        {"derived size", legacy_manifest(1, "", derived("", "delta.vcdiff", kSha, "0")),
         "derived_disc output_size must be positive"},
        {"derived condition", legacy_manifest(1, "", derived("when = { speed = \"1\" }")), "derived_disc references unknown option"},
        {"derived missing asset", legacy_manifest(1, "", derived("")), "derived_disc patch asset is missing: delta.vcdiff"},
        {"host-only with patch",
         features(11, plugin("netplay = \"host_only\"") +
                          "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\n"),
         kHostOnly},
        {"host-only with other plugin", features(11, plugin("netplay = \"host_only\"") + plugin("netplay = \"input\"")), kHostOnly},
        {"host-only with overlay", features(11, plugin("netplay = \"host_only\"") + file_overlay()), kHostOnly},
        {"host-only with folder",
         features(11, plugin("netplay = \"host_only\"") + "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nformat = \"folder\"\n"),
         kHostOnly},
        {"host-only with input",
         features(11, plugin("netplay = \"host_only\"") + "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\ninput_only = true\n",
                  "", "prepare = \"donor\""),
         kHostOnly},
        {"host-only with requirement",
         features(11, plugin("netplay = \"host_only\"") + "[[requirement]]\nfeature = \"f\"\npackage = \"p\"\nrequires_feature = \"q\"\n"),
         kHostOnly},
    };
    for (const auto& row : rows) {
        const std::string reason = refusal(row.manifest, kPayload);
        if (row.message == "cannot open ") {
            EXPECT_EQ(reason.rfind("cannot open ", 0), 0u) << row.label << ": " << reason;
            EXPECT_NE(reason.find("data/none.bin"), std::string::npos) << row.label << ": " << reason;
        } else {
            EXPECT_EQ(reason, row.message) << row.label << "\n" << row.manifest;
        }
    }
}

TEST(ManifestOverlays, OffsetAndSizeMayNotWrap) {
    // Offsets are TOML integers (at most 2^63 - 1), so only a resource slice larger than 2^63 could wrap, and
    // no resource is that large: the largest offset plus the largest slice stays inside 64 bits.
    EXPECT_EQ(refusal(features(10, kDonor + "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 9223372036854775807\n"
                                            "resource = \"donor\"\nsize = 100\nsha256 = \"" + kSha + "\"\nexpected_sha256 = \"" + kSha +
                                            "\"\n")),
              "accepted");
}

TEST(ManifestOverlays, ReadsOverlaysPluginsAndDerivedDiscs) {
    const ModPackage package = read_ok(
        features(11, kMode + file_overlay("expected_sha256 = \"" + kSha + "\"\norder = 5\nwhen = { mode = \"slow\" }\n"
                                          "when_feature = { package = \"other\", feature = \"hud\", enabled = false }") +
                         resource_overlay("resource_offset = 99\nsize = 1") + plugin("netplay = \"host_output\"") +
                         plugin("netplay = \"host_only\"", "g") +
                         "[[resource]]\nfeature = \"g\"\nid = \"cfg\"\nlabel = \"Config\"\ndefault = \"cfg.ini\"\n"),
        kPayload);
    ASSERT_EQ(package.overlays.size(), 2u);
    const ModOverlay& file = package.overlays[0];
    EXPECT_EQ(file.target, ModPatchTarget::disc_user);
    EXPECT_EQ(file.offset, 4096u);
    EXPECT_EQ(file.file, package.root / "data/hello.bin");
    EXPECT_EQ(file.size, 5u);
    EXPECT_EQ(file.order, 5);
    EXPECT_EQ(file.conditions, (ModConditions{{"mode", "slow"}}));
    EXPECT_TRUE(file.has_when_feature);
    EXPECT_EQ(file.when_feature_package, "other");
    EXPECT_FALSE(file.when_feature_enabled);
    const ModOverlay& slice = package.overlays[1];
    EXPECT_EQ(slice.resource, "donor");
    EXPECT_EQ(slice.resource_offset, 99u);
    EXPECT_EQ(slice.size, 1u);
    EXPECT_EQ(slice.order, 1);
    EXPECT_TRUE(slice.file.empty());
    EXPECT_TRUE(slice.when_feature_enabled);
    ASSERT_EQ(package.plugins.size(), 2u);
    EXPECT_TRUE(package.plugins[0].netplay_host_output);
    EXPECT_EQ(package.plugins[1].order, 1);
    EXPECT_TRUE(package.plugins[1].netplay_host_only);
    EXPECT_FALSE(package.features[0].host_only);
    EXPECT_TRUE(package.features[1].host_only);  // a local file resource is allowed

    EXPECT_EQ(refusal(features(5, "[[plugin]]\nfeature = \"f\"\nid = \"a.b-c_d\"\n")), "accepted");

    const ModPackage legacy = read_ok(legacy_manifest(1, "", derived("when_option = \"x\"\nwhen_value = \"1\"") +
                                                                "[[option]]\nid = \"x\"\nlabel = \"X\"\ntype = \"integer\"\nmin = 0\n"
                                                                "max = 1\ndefault = 0\n"),
                                      {{"delta.vcdiff", "VCD"}});
    ASSERT_EQ(legacy.derived_discs.size(), 1u);
    EXPECT_EQ(legacy.derived_discs[0].kind, "vcdiff");
    EXPECT_EQ(legacy.derived_discs[0].patch, legacy.root / "delta.vcdiff");
    EXPECT_EQ(legacy.derived_discs[0].output_size, 1000u);
    EXPECT_EQ(legacy.derived_discs[0].when_option, "x");
    EXPECT_EQ(legacy.derived_discs[0].when_value, "1");
    EXPECT_EQ(legacy.derived_discs[0].disc_sha256, "");
    const ModPackage pinned = read_ok(legacy_manifest(1, "", derived("disc_sha256 = \"" + kSha + "\"")),
                                      {{"delta.vcdiff", "VCD"}});
    EXPECT_EQ(pinned.derived_discs[0].disc_sha256, kSha);

    // A folder is no delta file.
    EXPECT_EQ(refusal(legacy_manifest(1, "", derived("")), {{"delta.vcdiff/", ""}}), "derived_disc patch asset is missing: delta.vcdiff");
}

TEST(ManifestOverlays, OverlayTargetsNeedDiscDigestsOnlyWithOverlays) {
    EXPECT_EQ(refusal(features(10, "", "[[target]]\ngame_id = \"SLES-00002\"\n")), "accepted");
}

}  // namespace manifest_overlays_test
