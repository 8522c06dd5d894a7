// manifest.toml: features, options, and the values each option kind accepts.
#include <gtest/gtest.h>

#include <string>

#include "tests/mods/package_store/manifest_fixture.h"
#include "mods/package_store/option_values.h"

namespace manifest_features_test {

using namespace PSXZorvV4;
using namespace modtest;  // the manifests and the reader's verdicts

namespace {

// One [[option]] of feature "f" with the given lines after id and label.
std::string option(const std::string& lines, const std::string& id = "o") {
    return "[[option]]\nfeature = \"f\"\nid = \"" + id + "\"\nlabel = \"Option\"\n" + lines + "\n";
}

std::string integer_option(int64_t min, int64_t max, int64_t step, int64_t value) {
    return option("type = \"integer\"\nmin = " + std::to_string(min) + "\nmax = " + std::to_string(max) +
                  "\nstep = " + std::to_string(step) + "\ndefault = " + std::to_string(value));
}

ModOption kind(ModOptionKind k, int64_t min = 0, int64_t max = 0, int64_t step = 1) {
    ModOption o;
    o.kind = k;
    o.min = min;
    o.max = max;
    o.step = step;
    return o;
}

}  // namespace

TEST(ManifestFeatures, EachRuleIsRefusedWithItsMessage) {
    const std::string feature_h = "[[feature]]\nid = \"h\"\nname = \"H\"\n";
    const struct {
        const char* label;
        std::string manifest;
        const char* message;
    } rows[] = {
        {"vsync below 11", feature_manifest(10, "", feature_h + "vsync = \"off\"\n"), "feature vsync requires format_version 11"},
        {"vsync on", feature_manifest(11, "", feature_h + "vsync = \"on\"\n"), "feature vsync must be \"off\""},
        {"channel below 6", feature_manifest(5, "", feature_h + "channel = \"stable\"\n"),
         "per-feature channel requires format_version 6"},
        {"channel word", feature_manifest(6, "", feature_h + "channel = \"beta\"\n"),
         "channel must be stable, experimental or developer"},
        {"repeated feature", feature_manifest(1, "", "[[feature]]\nid = \"f\"\nname = \"Again\"\n"),
         "invalid or duplicate feature id"},
        {"bad feature id", feature_manifest(1, "", "[[feature]]\nid = \"F\"\nname = \"X\"\n"), "invalid or duplicate feature id"},
        {"empty feature name", feature_manifest(1, "", "[[feature]]\nid = \"h\"\nname = \"\"\n"), "feature name is empty"},
        {"no features", legacy_manifest(1, "feature = []"), "package has no [[feature]] entries"},
        {"display context", feature_manifest(1, "", option("type = \"boolean\"\ndisplay_context = \"lan\"")),
         "option display_context must be any, offline or online"},
        {"divisor on format 12 slider",
         feature_manifest(12, "", option("type = \"integer\"\nslider = true\ndisplay_divisor = 1000\nmin = 0\nmax = 9\ndefault = 0")),
         "display_divisor requires a format-13 integer slider"},
        {"divisor without slider", feature_manifest(13, "", option("type = \"integer\"\ndisplay_divisor = 10\nmin = 0\nmax = 9\ndefault = 0")),
         "display_divisor requires a format-13 integer slider"},
        {"divisor 500",
         feature_manifest(13, "", option("type = \"integer\"\nslider = true\ndisplay_divisor = 500\nmin = 0\nmax = 9\ndefault = 0")),
         "display_divisor must be a power of ten from 1 to 1000000"},
        {"slider below 12", feature_manifest(11, "", option("type = \"integer\"\nslider = true\nmin = 0\nmax = 9\ndefault = 0")),
         "binding/slider options require format_version 12"},
        {"binding below 12", feature_manifest(11, "", option("type = \"binding\"\ndefault = \"none\"")),
         "binding/slider options require format_version 12"},
        {"wheel below 12", feature_manifest(11, "", option("type = \"boolean\"\nallow_wheel = true")),
         "binding/slider options require format_version 12"},
        {"choice slider", feature_manifest(12, "", option("type = \"choice\"\nslider = true")), "slider requires an integer option"},
        {"wheel on boolean", feature_manifest(12, "", option("type = \"boolean\"\nallow_wheel = true")),
         "allow_wheel requires a binding option"},
        {"unknown feature", feature_manifest(1, "", "[[option]]\nfeature = \"z\"\nid = \"o\"\nlabel = \"O\"\ntype = \"boolean\"\n"),
         "option references unknown feature"},
        {"bad option id", feature_manifest(1, "", option("type = \"boolean\"", "O")), "invalid or duplicate option id"},
        {"repeated option", feature_manifest(1, "", option("type = \"boolean\"") + option("type = \"boolean\"")),
         "invalid or duplicate option id"},
        {"boolean default", feature_manifest(1, "", option("type = \"boolean\"\ndefault = \"yes\"")),
         "boolean default must be true or false"},
        {"choice default", feature_manifest(1, "", option("type = \"choice\"\ndefault = \"c\"\nchoices = [{ value = \"a\", label = \"A\" }]")),
         "choice default is not declared"},
        {"integer off step", feature_manifest(1, "", integer_option(0, 10, 3, 10)), "invalid integer bounds/default"},
        {"integer step 0", feature_manifest(1, "", integer_option(0, 10, 0, 0)), "invalid integer bounds/default"},
        {"integer max below min", feature_manifest(1, "", integer_option(5, 4, 1, 5)), "invalid integer bounds/default"},
        {"integer default above max", feature_manifest(1, "", integer_option(0, 4, 1, 5)), "invalid integer bounds/default"},
        {"decimal default", feature_manifest(1, "", option("type = \"decimal\"\nmin = 0\nmax = 2\ndefault = \"2.5\"")),
         "invalid decimal bounds/default"},
        {"decimal bounds", feature_manifest(1, "", option("type = \"decimal\"\nmin = 3\nmax = 2\ndefault = \"default\"")),
         "invalid decimal bounds/default"},
        {"binding default", feature_manifest(12, "", option("type = \"binding\"\ndefault = \"key:0\"")),
         "invalid input binding default"},
        {"wheel without allow_wheel", feature_manifest(12, "", option("type = \"binding\"\ndefault = \"wheel:up\"")),
         "invalid input binding default"},
        {"unknown type", feature_manifest(1, "", option("type = \"text\"")), "unknown option type"},
        {"disabled_by itself", feature_manifest(1, "", option("type = \"boolean\"\ndisabled_by = \"o\"")),
         "option disabled_by references itself"},
        {"disabled_by other feature",
         feature_manifest(1, "", option("type = \"boolean\"\ndisabled_by = \"b\"") +
                                     "[[option]]\nfeature = \"g\"\nid = \"b\"\nlabel = \"B\"\ntype = \"boolean\"\n"),
         "option disabled_by must name a boolean option in the same feature"},
        {"disabled_by choice",
         feature_manifest(1, "", option("type = \"boolean\"\ndisabled_by = \"c\"") +
                                     option("type = \"choice\"\ndefault = \"a\"\nchoices = [{ value = \"a\", label = \"A\" }]", "c")),
         "option disabled_by must name a boolean option in the same feature"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), row.message) << row.label << "\n" << row.manifest;
}

TEST(ManifestFeatures, ReadsFeatureKeysAndOptionsInOrder) {
    const ModPackage package = read_ok(feature_manifest(13, "channel = \"experimental\"",
        "[[feature]]\nid = \"h\"\nname = \"H\"\ngroup = \"Video\"\nvsync = \"off\"\nchannel = \"stable\"\nquick = true\n"
        "default_enabled = true\n" +
        option("type = \"integer\"\nslider = true\ndisplay_divisor = 1000\nmin = -5\nmax = 5\ndefault = -5", "speed") +
        "[[option]]\nfeature = \"g\"\nid = \"speed\"\nlabel = \"S\"\ntype = \"boolean\"\ndefault = \"true\"\n" +
        option("type = \"boolean\"\ndefault = true\ndisabled_by = \"late\"\ndisplay_context = \"online\"", "early") +
        option("type = \"boolean\"", "late") +
        option("type = \"choice\"\ndefault = \"b\"\nchoices = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }, "
               "{ value = \"b\", label = \"again\" }]", "pick") +
        option("type = \"binding\"\nallow_wheel = true\ndefault = \"key:42,mouse:1,wheel:up\"", "bind")));
    ASSERT_EQ(package.features.size(), 3u);
    EXPECT_EQ(package.features[0].channel, ModChannel::experimental);
    const ModFeature& h = package.features[2];
    EXPECT_EQ(h.group, "Video");
    EXPECT_TRUE(h.vsync_off);
    EXPECT_TRUE(h.quick);
    EXPECT_TRUE(h.default_enabled);
    EXPECT_EQ(h.channel, ModChannel::stable);
    EXPECT_FALSE(h.legacy);
    ASSERT_EQ(package.options.size(), 6u);
    EXPECT_EQ(package.options[0].default_value, "-5");
    EXPECT_EQ(package.options[0].display_divisor, 1000);
    EXPECT_EQ(package.options[1].feature, "g");  // the same option id in another feature
    EXPECT_EQ(package.options[1].default_value, "true");
    EXPECT_EQ(package.options[2].default_value, "false");  // a TOML boolean is not a string
    EXPECT_EQ(package.options[2].display_context, ModDisplayContext::online);
    EXPECT_EQ(package.options[4].choices.size(), 3u);
    EXPECT_EQ(package.options[5].kind, ModOptionKind::binding);
}

TEST(ManifestFeatures, LegacyOptionsBelongToTheLegacyFeature) {
    // The key `feature` is not read in a legacy package.
    const ModPackage package =
        read_ok(legacy_manifest(1, "", "[[option]]\nfeature = \"other\"\nid = \"o\"\nlabel = \"O\"\ntype = \"boolean\"\n"));
    ASSERT_EQ(package.options.size(), 1u);
    EXPECT_EQ(package.options[0].feature, "legacy");

    // A feature-style option without `feature` is a missing key.
    const std::string reason = refusal(feature_manifest(1, "", "[[option]]\nid = \"o\"\nlabel = \"O\"\ntype = \"boolean\"\n"));
    EXPECT_NE(reason.find("feature"), std::string::npos) << reason;
    EXPECT_NE(reason.find("not found"), std::string::npos) << reason;
}

TEST(ManifestFeatures, OptionEdgesThatPass) {
    const struct {
        const char* label;
        std::string manifest;
    } rows[] = {
        {"integer step 3 default 9", feature_manifest(1, "", integer_option(0, 10, 3, 9))},
        {"decimal 1.5", feature_manifest(1, "", option("type = \"decimal\"\nmin = 0\nmax = 2\ndefault = \"1.5\""))},
        {"decimal default sentinel", feature_manifest(1, "", option("type = \"decimal\"\nmin = 0\nmax = 2\ndefault = \"default\""))},
        {"divisor as text reads as 1",
         feature_manifest(13, "", option("type = \"integer\"\nslider = true\ndisplay_divisor = \"x\"\nmin = 0\nmax = 9\ndefault = 0"))},
        {"disabled_by declared later",
         feature_manifest(1, "", option("type = \"integer\"\nmin = 0\nmax = 1\ndefault = 0\ndisabled_by = \"b\"") +
                                     option("type = \"boolean\"", "b"))},
        {"integer extremes", feature_manifest(1, "", integer_option(INT64_MIN, INT64_MAX, INT64_MAX, -1))},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), "accepted") << row.label;
}

TEST(OptionValues, EachKindAcceptsItsOwnTexts) {
    ModOption choice = kind(ModOptionKind::choice);
    choice.choices = {{"fast", "Fast"}, {"slow", "Slow"}};
    ModOption no_choices = kind(ModOptionKind::choice);
    const ModOption integer = kind(ModOptionKind::integer, 0, 10, 1);
    const ModOption stepped = kind(ModOptionKind::integer, -3, 9, 4);
    const ModOption extreme = kind(ModOptionKind::integer, INT64_MIN, INT64_MAX, 2);
    const ModOption decimal = kind(ModOptionKind::decimal, 0, 2);
    ModOption sentinel = decimal;
    sentinel.default_value = "default";
    const ModOption binding = kind(ModOptionKind::binding);
    ModOption wheel = binding;
    wheel.allow_wheel = true;
    const struct {
        const ModOption& option;
        std::string text;
        bool valid;
    } rows[] = {
        {kind(ModOptionKind::boolean), "true", true}, {kind(ModOptionKind::boolean), "True", false},
        {kind(ModOptionKind::boolean), "1", false},
        {choice, "slow", true}, {choice, "Slow", false}, {no_choices, "", false},
        {integer, "7", true}, {integer, "07", false}, {integer, "+7", false}, {integer, " 7", false},
        {integer, "7 ", false}, {integer, "-0", false}, {integer, "0", true}, {integer, "11", false},
        {integer, "", false}, {stepped, "5", true}, {stepped, "6", false}, {stepped, "-3", true},
        {extreme, "9223372036854775806", true}, {extreme, "9223372036854775807", false},
        {extreme, "9223372036854775808", false}, {extreme, "-9223372036854775808", true},
        {decimal, "1.5", true}, {decimal, "2", true}, {decimal, "2.5", false}, {decimal, ".5", false},
        {decimal, "-1", false}, {decimal, "1x", false}, {decimal, "nan", false}, {decimal, "1e400", false},
        {decimal, "0.000000000000000000000000000001", true}, {decimal, "0.0000000000000000000000000000001", false},
        {decimal, "default", false}, {sentinel, "default", true},
        {binding, "key:42,mouse:1", true}, {binding, "none", true}, {binding, "key:511", true},
        {binding, "key:0", false}, {binding, "key:512", false}, {binding, "key:042", false},
        {binding, "key:1000", false}, {binding, "mouse:5", true}, {binding, "mouse:6", false},
        {binding, "key:42,", false}, {binding, ",key:42", false}, {binding, "key:1,,key:2", false},
        {binding, "none,none,none", true}, {binding, "none,none,none,none", false}, {binding, "", false},
        {binding, "key: 4", false}, {binding, "Key:4", false}, {binding, "wheel:up", false},
        {wheel, "wheel:up", true}, {wheel, "key:1,wheel:down", true}, {wheel, "wheel:left", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(valid_option_value(row.option, row.text), row.valid)
            << "kind " << static_cast<int>(row.option.kind) << " text '" << row.text << "'";
    }
}

TEST(OptionValues, CanonicalIntegersRoundTripExactly) {
    const struct {
        const char* text;
        bool canonical;
        int64_t value;
    } rows[] = {
        {"-5", true, -5}, {"0", true, 0}, {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN}, {"+5", false, 0}, {"05", false, 0}, {" 5", false, 0},
        {"-0", false, 0}, {"", false, 0}, {"9223372036854775808", false, 0}, {"5x", false, 0},
    };
    for (const auto& row : rows) {
        int64_t value = 12345;
        EXPECT_EQ(parse_canonical_int64(row.text, value), row.canonical) << row.text;
        if (row.canonical) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

}  // namespace manifest_features_test
