// The request field scan: keys found anywhere by substring, bare numbers turned into hex text.
#include <gtest/gtest.h>

#include <string>

#include "debug/server/request_fields.h"
#include "support/json_check.h"

namespace request_fields_test {

namespace {

struct StrCase {
    const char* line;
    const char* key;
    size_t size;
    const char* expected;  // null: the key is not found
};

TEST(DebugRequestFields, StringValues) {
    const StrCase cases[] = {
        {R"({"cmd":"read_ram","addr":2147483648})", "addr", 32, "0x80000000"},
        {R"({"addr":"100"})", "addr", 32, "100"},
        {R"({"addr" :  "0x10"})", "addr", 32, "0x10"},
        {R"({"addr":abc def})", "addr", 32, "abc"},
        {R"({"addr":,"x":1})", "addr", 32, ""},
        {R"({"name":"a\"b"})", "name", 32, "a\\"},
        {R"({"name":"abcdef"})", "name", 4, "abc"},
        {R"({"name":"abcdef"})", "name", 1, ""},
        {R"({"x":1})", "name", 32, nullptr},
        {R"({"a":"1","a":"2"})", "a", 32, "1"},
        {R"({"tag":"addr","addr":5})", "addr", 32, ""},
        {R"({"addr":	5})", "addr", 32, "\t5"},
    };
    for (const StrCase& c : cases) {
        char out[64] = "unchanged";
        const char* got = json_get_str(c.line, c.key, out, c.size);
        if (c.expected == nullptr) {
            EXPECT_EQ(got, nullptr) << c.line;
        } else {
            ASSERT_NE(got, nullptr) << c.line;
            EXPECT_STREQ(got, c.expected) << c.line;
        }
    }
}

TEST(DebugRequestFields, IntegerValues) {
    const struct {
        const char* line;
        int64_t expected;
    } cases[] = {
        {R"({"n":5})", 5},         {R"({"n" : 5})", 5},   {R"({"n":"5"})", 5},  {R"({"n":010})", 8},
        {R"({"n":0x10})", 16},     {R"({"n":-3})", -3},   {R"({"n":"x3"})", 77}, {R"({"n":true})", 77},
        {R"({"n":+4})", 77},       {R"({"m":1})", 77},    {R"({"n":null})", 77}, {R"({"n":"-2"})", -2},
        {R"({"n":99999999999999999999})", INT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(json_get_int(c.line, "n", 77), c.expected) << c.line;
}

TEST(DebugRequestFields, HexText) {
    EXPECT_EQ(hex_to_u32("0x1F"), 0x1Fu);
    EXPECT_EQ(hex_to_u32("0X1f"), 0x1Fu);
    EXPECT_EQ(hex_to_u32("10"), 0x10u);
    EXPECT_EQ(hex_to_u32("123456789"), 0x23456789u);
}

TEST(DebugRequestFields, RequestId) {
    const struct {
        const char* line;
        int32_t expected;
    } cases[] = {
        {R"({"cmd":"frame","id":7})", 7},   {R"({"id":"0x10"})", 16}, {R"({"id":010})", 8},
        {R"({"id":true})", 0},              {"frame", 0},             {R"({"cmd":"x","tag":"id","id":4})", 0},
        {R"({"id":-3,"cmd":"nothing"})", -3},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_request_id(c.line), c.expected) << c.line;
}

TEST(DebugRequestFields, CommandName) {
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {R"({"cmd":"frame","id":7})", "frame"},
        {"frame", "frame"},
        {"frame  \r", "frame"},
        {"frame now", "frame now"},
        {R"({"cmd":"a_very_long_command_name_that_goes_on_and_on_beyond_sixty_three_characters_total"})",
         "a_very_long_command_name_that_goes_on_and_on_beyond_sixty_three"},
    };
    for (const auto& c : cases) {
        char name[64];
        debug_request_name(c.line, name);
        EXPECT_STREQ(name, c.expected) << c.line;
    }
}

TEST(DebugRequestFields, WellFormedObjects) {
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {R"({"cmd":"frame","id":7})", true},
        {R"({})", true},
        {R"({"a":[1,2.5e3,{"b":null}],"c":"\u00e9\n"})", true},
        {R"({"cmd":"frame")", false},
        {R"({"cmd":"frame",})", false},
        {R"({"cmd":frame})", false},
        {R"({"cmd":"frame"} x)", false},
        {R"({"a":01})", false},
        {R"({"a":"\q"})", false},
        {R"({"a":[1,]})", false},
        {R"({"a":tru})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(testsupport::json_well_formed(c.line), c.ok) << c.line;
    // Deep nesting is judged without recursion.
    const std::string deep = "{\"a\":" + std::string(4000, '[') + std::string(4000, ']') + "}";
    EXPECT_TRUE(testsupport::json_well_formed(deep.c_str()));
    const std::string open = "{\"a\":" + std::string(8000, '[');
    EXPECT_FALSE(testsupport::json_well_formed(open.c_str()));
}

TEST(DebugRequestFields, ScannableObjects) {
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {R"({"cmd":"frame","id":7})", true},
        {R"({"cmd":frame})", true},
        {R"({"cmd":"frame","n":010})", true},
        {R"({"addr":0x80001000})", true},
        {R"({"cmd":"frame"} x)", true},
        {R"({"a":"}]{"})", true},
        {R"({"a":"\"}"})", true},
        {R"({"a":[[1],{"b":2}]})", true},
        {R"({"cmd":"frame")", false},
        {R"({"cmd":"frame"}})", false},
        {R"({"cmd":"frame})", false},
        {R"({"a":[1})", false},
        {R"({}{)", false},
        {R"({"a":"\)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_request_scannable(c.line), c.ok) << c.line;
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_TRUE(debug_request_scannable(deep.c_str()));
    EXPECT_FALSE(debug_request_scannable(deep.substr(0, deep.size() - 1).c_str()));
}

}  // namespace

}  // namespace request_fields_test
