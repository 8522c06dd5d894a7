// The canonical plan text and its fingerprint.
#include <gtest/gtest.h>

#include "mods/package_store/package_files.h"
#include "mods/package_store/selection/plan_text.h"

namespace plan_text_test {

using PSXZorvV4::ModPatchTarget;
using PSXZorvV4::ModResolution;

namespace {

PSXZorvV4::ModPackage package_with_features() {
    PSXZorvV4::ModPackage package;
    package.id = "p";
    package.version = "1.2.0";
    package.features = {{}, {}, {}};
    package.features[0].id = "f";
    package.features[0].default_enabled = true;
    package.features[1].id = "g";
    package.features[2].id = "host";
    package.features[2].host_only = true;
    package.options.resize(3);
    package.options[0].feature = "f";
    package.options[0].id = "speed";
    package.options[0].default_value = "2";
    package.options[1].feature = "g";
    package.options[1].id = "mode";
    package.options[1].default_value = "a";
    package.options[2].feature = "host";
    package.options[2].id = "view";
    package.options[2].default_value = "x";
    return package;
}

TEST(PlanText, Formatting) {
    EXPECT_EQ(PSXZorvV4::hex_bytes({0x00, 0x0a, 0xff}), "000aff");
    EXPECT_EQ(PSXZorvV4::hex_bytes({}), "");
    EXPECT_EQ(PSXZorvV4::byte_resource(ModPatchTarget::disc_raw, 0), "disc_raw:0x0-0x1");
    EXPECT_EQ(PSXZorvV4::byte_resource(ModPatchTarget::main_exe, 255), "main_exe:0xff-0x100");
    EXPECT_EQ(PSXZorvV4::byte_resource(static_cast<ModPatchTarget>(7), 0x10), "disc_user:0x10-0x11");
    EXPECT_EQ(PSXZorvV4::fingerprint_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PlanText, EmptyPlanNamesOnlyTheDisc) {
    const ModResolution plan;
    EXPECT_EQ(PSXZorvV4::canonical_plan_text(plan, "d1"), "source_disc=d1\n");
    EXPECT_NE(PSXZorvV4::fingerprint_text(PSXZorvV4::canonical_plan_text(plan, "d1")),
              PSXZorvV4::fingerprint_text(PSXZorvV4::canonical_plan_text(plan, "d2")));
}

TEST(PlanText, GoldenText) {
    const PSXZorvV4::ModPackage package = package_with_features();
    ModResolution plan;
    plan.packages = {&package};
    PSXZorvV4::ModSelection& selection = plan.selections["p"];
    selection.features["g"].values["mode"] = "b";  // used although g follows its default (off)
    selection.features["host"] = {true, true, {{"view", "y"}}, {}};
    ModResolution::Write whole;
    whole.address = 16;
    whole.expected = {0, 0};
    whole.bytes = {1, 2};
    whole.package = "p";
    whole.feature = "f";
    ModResolution::Write sparse;
    sparse.target = ModPatchTarget::disc_user;
    sparse.address = 0x8000;
    sparse.expected = {0, 0, 0, 0, 0, 0};
    sparse.fields = {{0, {0xaa}}, {4, {0xbb, 0xcc}}};
    sparse.package = "p";
    sparse.feature = "g";
    plan.writes = {whole, sparse};
    plan.overlays = {{ModPatchTarget::disc_raw, 0x930, {1}, "s1", "e1", "p", "f"}};
    plan.derived_discs = {{"vcdiff", "delta.vcdiff", "ps", 1234, "os", "p", ""}};
    plan.plugins = {{"shown", "p", "f", false, false, false, false}, {"hidden", "p", "host", false, false, false, true}};
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(5, 0));
    plan.resources = {{"p", "f", "music", "/data/music", "folder", "", nullptr},
                      {"p", "f", "donor", "/x/donor.bin", "psx-disc", "dd", bytes},
                      {"p", "host", "skin", "/skin", "folder", "", nullptr}};
    const std::string text = PSXZorvV4::canonical_plan_text(plan, "disc");
    EXPECT_EQ(text,
              "source_disc=disc\n"
              "p@1.2.0\n"
              "feature:f=enabled\n"
              "feature:f:speed=2\n"
              "feature:g=disabled\n"
              "feature:g:mode=b\n"
              "main_exe@10:0000>0102:p:f\n"
              "sparse_disc_user@8000:guard=000000000000:owned=0=aa,4=bbcc,:p:g\n"
              "disc_raw_overlay@930:s1:e1:p:f\n"
              "derived_disc:vcdiff:ps:1234:os:p\n"
              "plugin:shown:p:f\n"
              "resource:p:f:music=/data/music\n"
              "resource:p:f:donor=psx-disc:5:dd\n");

    // Host-only switches leave the text alone; a moved resource folder changes it, a moved
    // verified file does not.
    ModResolution changed = plan;
    changed.selections["p"].features["host"].enabled = false;
    changed.resources[1].path = "/elsewhere/donor.bin";
    EXPECT_EQ(PSXZorvV4::canonical_plan_text(changed, "disc"), text);
    changed.resources[0].path = "/data/music2";
    EXPECT_NE(PSXZorvV4::canonical_plan_text(changed, "disc"), text);
}

TEST(PlanText, LegacyFeatureFollowsThePackageSwitch) {
    PSXZorvV4::ModPackage package;
    package.id = "old";
    package.version = "1.0.0";
    package.features.resize(1);
    package.features[0].id = "legacy";
    package.features[0].legacy = true;
    package.options.resize(1);
    package.options[0].feature = "legacy";
    package.options[0].id = "o";
    package.options[0].default_value = "1";
    ModResolution plan;
    plan.packages = {&package};
    EXPECT_EQ(PSXZorvV4::canonical_plan_text(plan, "d"), "source_disc=d\nold@1.0.0\nfeature:legacy=disabled\nfeature:legacy:o=1\n");
    plan.selections["old"] = {true, "", {{"o", "5"}}, {}};
    EXPECT_EQ(PSXZorvV4::canonical_plan_text(plan, "d"), "source_disc=d\nold@1.0.0\nfeature:legacy=enabled\nfeature:legacy:o=5\n");
}

}  // namespace

}  // namespace plan_text_test
