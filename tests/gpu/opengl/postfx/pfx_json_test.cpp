// The bounded JSON string writer of the post-processing reports: escapes, and what happens when the
// text does not fit.
#include <gtest/gtest.h>

#include <string>

#include "gpu/opengl/postfx/pfx_json.h"

namespace pfx_json_test {

namespace {

struct Result {
    std::string text;
    int ok;
};

Result quote(const char* prefix, const char* s, size_t cap) {
    std::string buf(cap, 'X');
    PfxJsonOut out{buf.data(), cap, 0, 1};
    for (const char* p = prefix; *p; ++p) buf[out.len++] = *p;
    buf[out.len] = '\0';
    pfx_json_quote(&out, s);
    return {std::string(buf.c_str(), out.len), out.ok};
}

TEST(PfxJson, StringsAreQuotedAndEscaped) {
    const struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"tab\there\n", "\"tab\\u0009here\\u000a\""},
        {"\x1f", "\"\\u001f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const auto& c : cases) {
        const Result r = quote("", c.in, 64);
        EXPECT_EQ(r.text, c.want) << c.in;
        EXPECT_EQ(r.ok, 1) << c.in;
    }
}

TEST(PfxJson, APieceThatDoesNotFitStopsTheOutput) {
    const struct {
        const char* name;
        const char* prefix;
        const char* in;
        size_t cap;
        const char* want;
        int ok;
    } cases[] = {
        {"exact fit", "", "ab", 5, "\"ab\"", 1},
        {"no room for the closing quote", "", "abc", 5, "\"abc", 0},
        {"no room for the opening quote", "1234", "a", 5, "1234", 0},
        {"escape is never split", "", "a\n", 8, "\"a", 0},
        {"two-byte escape is never split", "", "ab\"", 5, "\"ab", 0},
    };
    for (const auto& c : cases) {
        const Result r = quote(c.prefix, c.in, c.cap);
        EXPECT_EQ(r.text, c.want) << c.name;
        EXPECT_EQ(r.ok, c.ok) << c.name;
    }
}

TEST(PfxJson, AFailedOutputStaysUnchanged) {
    char buf[16] = "kept";
    PfxJsonOut out{buf, sizeof buf, 4, 0};
    pfx_json_quote(&out, "more");
    EXPECT_STREQ(buf, "kept");
    EXPECT_EQ(out.len, 4u);
}

}  // namespace

}  // namespace pfx_json_test
