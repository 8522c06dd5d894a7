// manifest.toml files made to hurt the reader: each is refused with one line, and nothing crashes.
#include <gtest/gtest.h>

#include <string>

#include "tests/mods/package_store/manifest_fixture.h"

namespace manifest_hostile_test {

using modtest::feature_manifest;
using modtest::legacy_manifest;
using modtest::refusal;

namespace {

std::string repeated(const std::string& text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) out += text;
    return out;
}

std::string numbered(const std::string& before, const std::string& after, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += before + std::to_string(i) + after;
    return out;
}

}  // namespace

TEST(ManifestHostile, RefusedWithOneLineEach) {
    const std::string options = numbered("[[option]]\nfeature = \"f\"\nid = \"o", "\"\nlabel = \"O\"\ntype = \"boolean\"\n", 10001);
    const struct {
        const char* label;
        std::string manifest;
        std::string message;
    } rows[] = {
        {"10 MB", legacy_manifest(1) + "# " + std::string(10 << 20, 'x') + "\n", "manifest is larger than 8 MiB"},
        {"nested arrays", legacy_manifest(1, "x = " + repeated("[", 100000) + repeated("]", 100000)),
         "arrays or inline tables nested deeper than 64 levels (line 5)"},
        {"nested inline tables", legacy_manifest(1, "x = " + repeated("{ a = ", 100000) + "1" + repeated(" }", 100000)),
         "arrays or inline tables nested deeper than 64 levels (line 5)"},
        {"100,000 features", legacy_manifest(1, "", numbered("[[feature]]\nid = \"f", "\"\nname = \"F\"\n", 100000)),
         "more than 10000 [[feature]] tables (line 30008)"},
        {"features under two spellings of one name",
         legacy_manifest(1, "", numbered("[[feature]]\nid = \"f", "\"\nname = \"F\"\n", 5001) +
                                    numbered("[[\"feature\"]]\nid = \"g", "\"\nname = \"G\"\n", 5000)),
         "[[feature]] has more than 10000 entries"},
        {"10,001 options", feature_manifest(1, "", options), "more than 10000 [[option]] tables (line 50014)"},
        {"10,001 fields",
         feature_manifest(4, "", "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"" +
                                     repeated("00", 10001) + "\"\nfields = [" + numbered("{ offset = ", ", replace = \"01\" },", 10001) +
                                     "]\n"),
         "an inline array or table has more than 1000 entries (line 19)"},
        {"100,000 conflicts", legacy_manifest(1, "conflicts = [" + repeated("\"a\",", 100000) + "]"),
         "an inline array or table has more than 1000 entries (line 5)"},
        {"conflicts over lines", legacy_manifest(1, "conflicts = [\n" + repeated("  \"a\", # a comma, in a comment\n", 1001) + "]"),
         "an inline array or table has more than 1000 entries (line 1005)"},
        {"100,000 conditions",
         feature_manifest(10, "", "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nwhen = {" +
                                      numbered(" o", " = \"1\",", 100000).substr(0, numbered(" o", " = \"1\",", 100000).size() - 1) +
                                      " }\n"),
         "an inline array or table has more than 1000 entries (line 18)"},
        {"not UTF-8", legacy_manifest(1, "description = \"caf\xff\""), "byte 0xFF is not UTF-8 (line 5)"},
        {"overlong UTF-8", legacy_manifest(1, "# \xc0\xaf"), "byte 0xC0 is not UTF-8 (line 5)"},
        {"integer beyond 64 bits", legacy_manifest(1, "x = 99999999999999999999"), "integer 99999999999999999999 does not fit 64 bits (line 5)"},
        {"line feed in a key", feature_manifest(7, "", "[[requirement]]\nfeature = \"f\"\n\"a\\nb\" = 1\n"),
         "requirement has unknown field: a\\x0Ab"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), row.message) << row.label;
}

TEST(ManifestHostile, LargeButBoundedManifestsStillRead) {
    // The most entries of each kind, with look-ups over all of them.
    const std::string options = numbered("[[option]]\nfeature = \"f\"\nid = \"o", "\"\nlabel = \"O\"\ntype = \"boolean\"\n", 10000);
    const std::string patches =
        numbered("[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\nwhen_option = \"o",
                 "\"\nwhen_value = \"true\"\n", 10000);
    EXPECT_EQ(refusal(feature_manifest(4, "", options + patches)), "accepted");
    EXPECT_EQ(refusal(legacy_manifest(1, "", numbered("[[feature]]\nid = \"f", "\"\nname = \"F\"\n", 10000))), "accepted");
}

TEST(ManifestHostile, KeysOfManyDottedParts) {
    const std::string dotted = "a" + repeated(".a", 100000);
    const std::string parts64 = "a" + repeated(".a", 63);
    const struct {
        std::string manifest;
        std::string message;
    } rows[] = {
        {legacy_manifest(1, dotted + " = 1"), "a key has more than 64 dotted parts (line 5)"},
        {legacy_manifest(1, "x = { " + dotted + " = 1 }"), "a key has more than 64 dotted parts (line 5)"},
        {legacy_manifest(1, "", "[" + dotted + "]\n"), "a key has more than 64 dotted parts (line 8)"},
        {legacy_manifest(1, "", "[[" + dotted + "]]\n"), "a key has more than 64 dotted parts (line 8)"},
        {legacy_manifest(1, parts64 + " = 1.5"), "accepted"},
        {legacy_manifest(1, "x = [1.5, 2.5, \"a.b.c\", { " + parts64 + " = 1 }]"), "accepted"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), row.message) << row.manifest.substr(0, 120);
}

TEST(ManifestHostile, InlineEntriesUpToTheLimitRead) {
    // 1,000 entries read; commas and brackets inside strings are no entries.
    EXPECT_EQ(refusal(legacy_manifest(1, "conflicts = [" + repeated("\"a\", ", 999) + "\"a\"]")), "accepted");
    EXPECT_EQ(refusal(legacy_manifest(1, "x = \"" + repeated(",", 5000) + "\"\ny = '" + repeated("[", 5000) + "'")), "accepted");
}

}  // namespace manifest_hostile_test
