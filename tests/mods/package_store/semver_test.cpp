// Semantic versions: the grammar, the order and version ranges.
#include <gtest/gtest.h>

#include "mods/package_store/semver.h"

namespace semver_test {

using PSXZorvV4::compare_semver;
using PSXZorvV4::parse_semver;
using PSXZorvV4::version_satisfies;

TEST(Semver, ParsesThreeNumbersAndAnOptionalPrerelease) {
    const struct {
        const char* text;
        bool valid;
        int64_t major, minor, patch;
        const char* prerelease;
    } rows[] = {
        {"1.4.0", true, 1, 4, 0, ""},
        {"01.2.3", true, 1, 2, 3, ""},
        {"1.2.3-", true, 1, 2, 3, ""},
        {"1.2.3-rc.1", true, 1, 2, 3, "rc.1"},
        {"2.0.0-beta-2", true, 2, 0, 0, "beta-2"},
        {"9223372036854775807.0.0", true, INT64_MAX, 0, 0, ""},
        {"9223372036854775808.0.0", false, 0, 0, 0, ""},
        {"1.2", false, 0, 0, 0, ""},
        {"1.2.3.4", false, 0, 0, 0, ""},
        {"1.2.3+build", false, 0, 0, 0, ""},
        {"1.2.3.", false, 0, 0, 0, ""},  // a trailing dot is refused
        {"1..3", false, 0, 0, 0, ""},
        {"1.2.x", false, 0, 0, 0, ""},
        {" 1.2.3", false, 0, 0, 0, ""},
        {"+1.2.3", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
        {"-1.2.3", false, 0, 0, 0, ""},
    };
    for (const auto& row : rows) {
        const PSXZorvV4::ParsedSemver parsed = parse_semver(row.text);
        EXPECT_EQ(parsed.valid, row.valid) << row.text;
        if (!row.valid) continue;
        EXPECT_EQ(parsed.major, row.major) << row.text;
        EXPECT_EQ(parsed.minor, row.minor) << row.text;
        EXPECT_EQ(parsed.patch, row.patch) << row.text;
        EXPECT_EQ(parsed.prerelease, row.prerelease) << row.text;
    }
}

TEST(Semver, OrdersNumbersThenReleasesAfterPrereleasesThenRawText) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {
        {"1.10.0", "1.9.0", 1},       {"1.0.0-beta", "1.0.0", -1},   {"1.0.0", "1.0.0-beta", 1},
        {"1.0.0-alpha", "1.0.0-beta", -1}, {"1.0.0-rc.10", "1.0.0-rc.9", -1}, {"abc", "abd", -1},
        {"1.0.0", "01.0.0", 0},       {"2.0.0", "10.0.0", -1},       {"1.0.0", "1.0.0-", 0},
        {"ab", "abc", -1},            {"1.0.0", "x", -1},            {"\xff", "a", 1},
    };
    for (const auto& row : rows) {
        const int order = compare_semver(row.a, row.b);
        EXPECT_EQ((order > 0) - (order < 0), row.sign) << row.a << " vs " << row.b;
    }
}

TEST(Semver, RangesTakeOneOperatorOrTheExactText) {
    const struct {
        const char* version;
        const char* range;
        bool satisfied;
    } rows[] = {
        {"2.0.0", "^1.0.0", false}, {"1.5.0", "^1.2.0", true},  {"1.1.0", "^1.2.0", false},
        {"0.9.1", "^0.2.0", true},  {"1.0.0", ">1.0.0", false}, {"1.0.1", ">1.0.0", true},
        {"1.0.0", ">=1.0.0", true}, {"1.0.0", "<=1.0.0", true}, {"1.0.0", "<1.0.0", false},
        {"1.0.0-rc", "<1.0.0", true}, {"1.0.0", "1.0.0", true}, {"1.0.0", "=1.0.0", false},
        {"1.0.0", "*", true},       {"garbage", "", true},      {"1.0.0", "^x", false},
        {"x", "^1.0.0", false},
        // No trimming: the text after ">=" begins with a space and compares as raw bytes.
        {"1.0.0", ">= 1.0.0", true}, {"1.0.0", "<= 1.0.0", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(version_satisfies(row.version, row.range), row.satisfied) << row.version << " in " << row.range;
    }
}

}  // namespace semver_test
