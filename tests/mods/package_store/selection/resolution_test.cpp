// Resolution: which packages take part and in which order, the error lines, the contributions of
// each package, preview resolutions and the plan fingerprint.
#include <gtest/gtest.h>

#include <functional>

#include "mods/runtime/mod_services.h"
#include "mods/package_store/package_files.h"
#include "tests/mods/package_store/store_fixture.h"
#include "support/files.h"

namespace resolution_test {

namespace fs = std::filesystem;
using modtest::package_manifest;
using PSXZorvV4::ModResolution;

namespace {

const std::string kGame = "SLUS-00001";
const std::string kExe = std::string(64, 'e');
const std::string kDisc = std::string(64, 'a');
const std::string kHello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";  // "hello"

std::string feature(const std::string& id, bool on = true) {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"" + id + "\"\n" + (on ? "default_enabled = true\n" : "");
}

std::string patch(const std::string& owner, const std::string& where, const std::string& expected,
                  const std::string& replace) {
    return "[[patch]]\nfeature = \"" + owner + "\"\n" + where + "\nexpected = \"" + expected + "\"\nreplace = \"" +
           replace + "\"\n";
}

// A package whose targets all name the disc kDisc, as disc overlays require.
std::string disc_package(const std::string& id, const std::string& top, const std::string& tables) {
    return "format_version = 13\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id + "\"\n" + top +
           "\n[[target]]\ngame_id = \"" + kGame + "\"\ndisc_sha256 = \"" + kDisc + "\"\n" + tables;
}

std::string file_overlay(const std::string& lines = "") {
    return "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 4096\nfile = \"hello.bin\"\nsha256 = \"" +
           kHello + "\"\n" + lines + "\n";
}

struct Resolution : modtest::FixtureStore {
    void put_with_file(const std::string& id, const std::string& text, const std::string& name, const std::string& bytes) {
        const fs::path folder = root / "installed" / id / "1.0.0";
        fs::create_directories(folder);
        ASSERT_TRUE(testsupport::write_text(folder / name, bytes));
        put(id, "1.0.0", text);
    }
    ModResolution run(bool preview = false) const { return store.resolve(kGame, kExe, kDisc, preview); }
};

std::vector<std::string> ids(const ModResolution& plan) {
    std::vector<std::string> out;
    for (const PSXZorvV4::ModPackage* package : plan.packages) out.push_back(package->id);
    return out;
}

// Three packages switched on by default (addon depends on base), a legacy package without a stored
// selection and a package that is off.
TEST(Resolution, FixtureStorePlanTextAndFingerprint) {
    Resolution t;
    t.put("base", "1.0.0",
          package_manifest("base", "1.0.0", "",
                           feature("core") +
                               "[[option]]\nfeature = \"core\"\nid = \"speed\"\nlabel = \"S\"\ntype = \"integer\"\n"
                               "min = 0\nmax = 9\ndefault = 2\n" +
                               patch("core", "target = \"main_exe\"\naddress = 2147549184", "0000", "0102")));
    t.put("addon", "2.1.0",
          package_manifest("addon", "2.1.0", "", feature("extra") + patch("extra", "target = \"disc_raw\"\noffset = 2352", "aa", "bb") +
                                                    "[[dependency]]\nid = \"base\"\nversion = \"^1.0.0\"\n"));
    t.put("zeta", "1.0.0", package_manifest("zeta", "1.0.0", "", feature("look")));
    t.put("old", "1.0.0", package_manifest("old", "1.0.0", ""));
    t.put("off", "1.0.0", package_manifest("off", "1.0.0", "", feature("f", false)));
    t.scan();
    const ModResolution plan = t.run();
    ASSERT_TRUE(plan.ok) << ::testing::PrintToString(plan.errors);
    EXPECT_EQ(ids(plan), (std::vector<std::string>{"base", "addon", "zeta"}));
    ASSERT_EQ(plan.writes.size(), 2u);
    EXPECT_EQ(plan.writes[0].package, "base");
    const std::string text = "source_disc=" + kDisc +
                             "\n"
                             "base@1.0.0\n"
                             "feature:core=enabled\n"
                             "feature:core:speed=2\n"
                             "addon@2.1.0\n"
                             "feature:extra=enabled\n"
                             "zeta@1.0.0\n"
                             "feature:look=enabled\n"
                             "main_exe@80010000:0000>0102:base:core\n"
                             "disc_raw@930:aa>bb:addon:extra\n";
    EXPECT_EQ(plan.fingerprint, PSXZorvV4::fingerprint_text(text));
    EXPECT_EQ(plan.fingerprint, "5f385d5ff11a659cea2955df88e56e70d5471b44fbcc3ec77379224ab37821c6");
    EXPECT_TRUE(plan.selections.empty());  // nothing stored: the defaults decide
    EXPECT_NE(t.store.resolve(kGame, kExe, std::string(64, 'b'), false).fingerprint, plan.fingerprint);
}

// The player's option values and feature switches enter the fingerprint.
TEST(Resolution, FingerprintCoversStoredOptionValuesAndSwitches) {
    Resolution t;
    t.put("base", "1.0.0",
          package_manifest("base", "1.0.0", "",
                           feature("core") + feature("look") +
                               "[[option]]\nfeature = \"core\"\nid = \"speed\"\nlabel = \"S\"\ntype = \"integer\"\n"
                               "min = 0\nmax = 9\ndefault = 2\n"));
    t.scan();
    const auto with = [&](const std::string& speed, bool look) {
        PSXZorvV4::ModSelection& selection = t.store.selections["base"];
        selection.features["core"] = {true, true, {{"speed", speed}}, {}};
        selection.features["look"] = {look, true, {}, {}};
        const ModResolution plan = t.run();
        EXPECT_TRUE(plan.ok) << ::testing::PrintToString(plan.errors);
        const std::string text = "source_disc=" + kDisc + "\nbase@1.0.0\nfeature:core=enabled\nfeature:core:speed=" +
                                 speed + "\nfeature:look=" + (look ? "enabled" : "disabled") + "\n";
        EXPECT_EQ(plan.fingerprint, PSXZorvV4::fingerprint_text(text));
        return plan.fingerprint;
    };
    const std::string slow = with("1", true);
    EXPECT_NE(slow, with("5", true));
    EXPECT_NE(slow, with("1", false));
    EXPECT_EQ(slow, with("1", true));
}

TEST(Resolution, DependencyOrder) {
    const struct {
        const char* label;
        std::string b_depends_on;
        std::vector<std::string> order;
    } rows[] = {
        {"B after A", "a", {"a", "b", "c"}},
        {"B after C", "c", {"a", "c", "b"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Resolution t;
        t.put("a", "1.0.0", package_manifest("a", "1.0.0", "", feature("f")));
        t.put("b", "1.0.0", package_manifest("b", "1.0.0", "", feature("f") + "[[dependency]]\nid = \"" + row.b_depends_on + "\"\n"));
        t.put("c", "1.0.0", package_manifest("c", "1.0.0", "", feature("f")));
        t.scan();
        const ModResolution plan = t.run();
        ASSERT_TRUE(plan.ok) << ::testing::PrintToString(plan.errors);
        EXPECT_EQ(ids(plan), row.order);
    }
}

TEST(Resolution, ErrorLines) {
    using Setup = std::function<void(Resolution&)>;
    const auto two = [](const std::string& a_top, const std::string& a_tables, const std::string& b_top,
                        const std::string& b_tables, bool b_on = true) {
        return Setup([=](Resolution& t) {
            t.put("a", "1.0.0", package_manifest("a", "1.0.0", a_top, feature("f") + a_tables));
            t.put("b", "1.0.0", package_manifest("b", "1.0.0", b_top, feature("g", b_on) + b_tables));
        });
    };
    const std::string integer = "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 1\n";
    const struct {
        const char* label;
        Setup setup;
        std::function<void(PSXZorvV4::ModPackageManager&)> choose;
        std::vector<std::string> errors;
    } rows[] = {
        {"version not installed",
         two("", "", "", ""),
         [](auto& s) { s.selections["a"].version = "2.0.0"; },
         {"selected package/version is not installed: a"}},
        {"selection without any installed version", two("", "", "", ""),
         [](auto& s) { s.selections["gone"].enabled = true; }, {}},
        {"another game",
         [](Resolution& t) {
             t.put("a", "1.0.0", "format_version = 13\nid = \"a\"\nversion = \"1.0.0\"\nname = \"A\"\n[[target]]\n"
                                 "game_id = \"SLUS-00002\"\n[[target]]\ngame_id = \"SLUS-00001\"\nexe_sha256 = \"" +
                                     std::string(64, '0') + "\"\n" + feature("f"));
         },
         nullptr, {"package does not target this game/image: a"}},
        {"dependency off", two("", "[[dependency]]\nid = \"b\"\n", "", "", false), nullptr,
         {"a requires enabled package b"}},
        {"dependency version", two("", "[[dependency]]\nid = \"b\"\nversion = \">=2.0.0\"\n", "", ""), nullptr,
         {"a requires b >=2.0.0"}},
        {"conflict", two("conflicts = [\"b\", \"nobody\"]", "", "", ""), nullptr, {"a conflicts with b"}},
        {"cycle", two("", "[[dependency]]\nid = \"b\"\n", "", "[[dependency]]\nid = \"a\"\n"), nullptr,
         {"dependency cycle includes a"}},
        {"invalid stored value", two("", integer, "", ""),
         [](auto& s) { s.selections["a"].features["f"].values["n"] = "12"; }, {"a/f: invalid value for n"}},
        {"invalid value of a feature that is off", two("", integer, "", ""),
         [](auto& s) { s.selections["a"].features["f"] = {false, true, {{"n", "12"}}, {}}; }, {}},
        {"built-in resolver missing", two("resolver = \"builtin:nope\"", "", "", ""), nullptr,
         {"a: built-in resolver is unavailable: nope"}},
        {"plugin not registered", two("", "[[plugin]]\nfeature = \"f\"\nid = \"widescreen\"\n", "", ""), nullptr,
         {"a/f: trusted plugin is unavailable: widescreen"}},
        {"required resource", two("", "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nrequired = true\n", "", ""),
         nullptr, {"a/f: required resource not selected: r"}},
        {"verified resource missing",
         two("", "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nsize = 5\nsha256 = \"" + kHello + "\"\n", "", ""),
         [](auto& s) { s.selections["a"].features["f"].resource_paths["r"] = "/no/such/file"; },
         {"a/f: r: cannot open donor file"}},
        {"write collision",
         two("", patch("f", "target = \"main_exe\"\naddress = 16", "0000", "0102"), "",
             patch("g", "target = \"main_exe\"\naddress = 16", "0000", "0103")),
         nullptr, {"b/g collides at main_exe:0x11-0x12 with a/f"}},
        {"two derived discs",
         [](Resolution& t) {
             for (const char* id : {"a", "b"})
                 t.put_with_file(id,
                                 package_manifest(id, "1.0.0", "",
                                                  "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + kDisc +
                                                      "\"\noutput_size = 10\noutput_sha256 = \"" + kDisc + "\"\n"),
                                 "d.vcdiff", "VCD");
         },
         [](auto& s) { s.selections["a"].enabled = s.selections["b"].enabled = true; },
         {"more than one derived-disc provider is active: a, b"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Resolution t;
        row.setup(t);
        t.scan();
        if (row.choose) row.choose(t.store);
        const ModResolution plan = t.run();
        EXPECT_EQ(plan.errors, row.errors);
        EXPECT_EQ(plan.ok, row.errors.empty());
        if (!plan.ok) {
            EXPECT_TRUE(plan.fingerprint.empty());
            EXPECT_TRUE(plan.packages.empty() && plan.writes.empty() && plan.derived_discs.empty() &&
                        plan.plugins.empty() && plan.resources.empty() && plan.selections.empty());
        }
    }
}

TEST(Resolution, LegacyDerivedDiscFollowsItsCondition) {
    Resolution t;
    t.put_with_file("a",
                    package_manifest("a", "1.0.0", "",
                                     "[[option]]\nfeature = \"legacy\"\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\n"
                                     "default = \"false\"\n[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" +
                                         kDisc + "\"\noutput_size = 10\noutput_sha256 = \"" + kDisc +
                                         "\"\ndisc_sha256 = \"" + kExe + "\"\nwhen_option = \"on\"\nwhen_value = \"true\"\n"),
                    "d.vcdiff", "VCD");
    t.scan();
    t.store.selections["a"].enabled = true;
    EXPECT_TRUE(t.run().derived_discs.empty());
    t.store.selections["a"].values["on"] = "true";
    const ModResolution plan = t.run();
    ASSERT_EQ(plan.derived_discs.size(), 1u);
    EXPECT_EQ(plan.derived_discs[0].patch, (t.root / "installed/a/1.0.0/d.vcdiff").string());
    EXPECT_EQ(plan.derived_discs[0].output_size, 10u);
    EXPECT_EQ(plan.derived_discs[0].disc_sha256, kExe);  // the image the delta was made for
}

TEST(Resolution, OverlayFilesStayInsideThePackageAndMatchTheirDigest) {
    Resolution t;
    t.put_with_file("a", disc_package("a", "", feature("f") + file_overlay()), "hello.bin", "hello");
    t.scan();
    ModResolution plan = t.run();
    ASSERT_TRUE(plan.ok) << ::testing::PrintToString(plan.errors);
    ASSERT_EQ(plan.overlays.size(), 1u);
    EXPECT_EQ(plan.overlays[0].payload, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));

    const fs::path file = t.root / "installed/a/1.0.0/hello.bin";
    ASSERT_TRUE(testsupport::write_text(file, "HELLO"));
    EXPECT_EQ(t.run().errors, std::vector<std::string>{"a/f: overlay payload changed after installation"});

    // The same bytes behind a link that leaves the package folder are not read.
    const fs::path outside = t.scratch.path() / "outside.bin";
    ASSERT_TRUE(testsupport::write_text(outside, "hello"));
    fs::remove(file);
    fs::create_symlink(outside, file);
    EXPECT_EQ(t.run().errors, std::vector<std::string>{"a/f: overlay file leaves the package folder"});
    fs::remove(file);
    EXPECT_EQ(t.run().errors, std::vector<std::string>{"a/f: cannot open " + file.string()});
}

TEST(Resolution, WhenFeatureOfAPackageThatDoesNotTakePart) {
    for (const bool wanted : {false, true}) {
        SCOPED_TRACE(wanted);
        Resolution t;
        t.put_with_file("a",
                        disc_package("a", "", feature("f") + file_overlay(std::string("when_feature = { package = \"ghost\", "
                                                                                      "feature = \"x\", enabled = ") +
                                                                          (wanted ? "true" : "false") + " }")),
                        "hello.bin", "hello");
        t.scan();
        const ModResolution plan = t.run();
        ASSERT_TRUE(plan.ok);
        EXPECT_EQ(plan.overlays.size(), wanted ? 0u : 1u);
    }
}

// A package with a media preparer, a verified resource "donor" and an overlay cut from it.
TEST(Resolution, PreviewLeavesOutPreparedContent) {
    Resolution t;
    const std::string resources =
        "[[resource]]\nfeature = \"f\"\nid = \"src\"\nlabel = \"Src\"\ninput_only = true\n"
        "[[resource]]\nfeature = \"f\"\nid = \"donor\"\nlabel = \"Donor\"\nrequired = true\nsize = 5\nsha256 = \"" + kHello +
        "\"\n[[resource]]\nfeature = \"f\"\nid = \"notes\"\nlabel = \"Notes\"\nformat = \"folder\"\n"
        "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 0\nresource = \"donor\"\nresource_offset = 1\n"
        "size = 3\nsha256 = \"" + PSXZorvV4::fingerprint_text("ell") + "\"\nexpected_sha256 = \"" + kDisc + "\"\n";
    t.put("p", "1.0.0", disc_package("p", "prepare = \"maker\"", feature("f") + resources));
    t.scan();

    // Nothing prepared yet: the committed plan reports the missing resource, the preview does not.
    EXPECT_EQ(t.run().errors, (std::vector<std::string>{"p/f: cannot open donor file",
                                                        "p/f: required resource not selected: donor"}));
    ModResolution preview = t.run(true);
    ASSERT_TRUE(preview.ok) << ::testing::PrintToString(preview.errors);
    EXPECT_TRUE(preview.overlays.empty() && preview.resources.empty());

    const fs::path donor = t.scratch.path() / "donor.bin";
    const fs::path notes = t.scratch.path() / "notes";
    ASSERT_TRUE(testsupport::write_text(donor, "hello"));
    fs::create_directories(notes);
    t.store.selections["p"].features["f"].resource_paths = {{"donor", donor.string()}, {"notes", notes.string()}};
    const ModResolution plan = t.run();
    ASSERT_TRUE(plan.ok) << ::testing::PrintToString(plan.errors);
    ASSERT_EQ(plan.overlays.size(), 1u);
    EXPECT_EQ(plan.overlays[0].payload, (std::vector<uint8_t>{'e', 'l', 'l'}));
    ASSERT_EQ(plan.resources.size(), 2u);
    EXPECT_EQ(plan.resources[0].id, "donor");
    ASSERT_TRUE(plan.resources[0].payload);
    EXPECT_EQ(plan.resources[0].payload->size(), 5u);
    EXPECT_EQ(plan.resources[1].id, "notes");
    EXPECT_FALSE(plan.resources[1].payload);
    const ModResolution copy = plan;
    EXPECT_EQ(copy.resources[0].payload, plan.resources[0].payload);  // shared, not copied
    EXPECT_NE(t.run(true).fingerprint, plan.fingerprint);
}

std::function<bool(const PSXZorvV4::ModPackage&, const PSXZorvV4::ModSelection&,
                   const PSXZorvV4::ModBuiltinResolverContext&, std::vector<ModResolution::Write>&,
                   std::vector<std::string>&)>
    g_builtin;

TEST(Resolution, BuiltinResolver) {
    static const bool registered = PSXZorvV4::mod_register_builtin_resolver(
        "test-builtin", [](const auto& p, const auto& s, const auto& c, auto& w, auto& e) { return g_builtin(p, s, c, w, e); });
    ASSERT_TRUE(registered);
    const auto refuse = [](const auto&, const auto&, const auto&, auto&, auto&) { return true; };
    EXPECT_FALSE(PSXZorvV4::mod_register_builtin_resolver("test-builtin", refuse));  // the first one stays
    EXPECT_FALSE(PSXZorvV4::mod_register_builtin_resolver("Bad Id", refuse));
    EXPECT_FALSE(PSXZorvV4::mod_register_builtin_resolver("test-empty", nullptr));

    Resolution t;
    t.put("a", "1.0.0", package_manifest("a", "1.0.0", "resolver = \"builtin:test-builtin\"", feature("f")));
    t.put("b", "1.0.0", package_manifest("b", "1.0.0", "", feature("g")));
    t.scan();
    std::vector<std::string> seen;
    g_builtin = [&](const auto& package, const auto&, const auto& context, auto& writes, auto&) {
        for (const auto& [id, taking] : context.packages) seen.push_back(id);
        ModResolution::Write write;
        write.address = 8;
        write.expected = {0};
        write.bytes = {package.id == "a" ? uint8_t(1) : uint8_t(2)};
        write.package = package.id;
        write.feature = "f";
        writes.push_back(write);
        return true;
    };
    ModResolution plan = t.run();
    ASSERT_TRUE(plan.ok) << ::testing::PrintToString(plan.errors);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(plan.writes.size(), 1u);
    EXPECT_EQ(plan.writes[0].bytes, std::vector<uint8_t>{1});

    g_builtin = [](const auto&, const auto&, const auto&, auto&, auto& errors) {
        errors.push_back("a: no table for this disc");
        return false;
    };
    EXPECT_EQ(t.run().errors, std::vector<std::string>{"a: no table for this disc"});
    g_builtin = [](const auto&, const auto&, const auto&, auto&, auto&) { return false; };
    EXPECT_EQ(t.run().errors, std::vector<std::string>{"a: built-in resolver failed"});
    g_builtin = [](const auto&, const auto&, const auto&, auto& writes, auto&) {
        ModResolution::Write invalid;
        invalid.expected = {0, 0};
        invalid.bytes = {1};
        invalid.package = "a";
        invalid.feature = "f";
        writes.push_back(invalid);
        return true;
    };
    EXPECT_EQ(t.run().errors, std::vector<std::string>{"a/f: resolver emitted invalid write"});
    g_builtin = nullptr;
}

}  // namespace

}  // namespace resolution_test
