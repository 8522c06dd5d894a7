// The plain TOML reader: texts of the plain subset give the TOML library's own document, and every
// other text, valid or not, is left to the library.
#include <gtest/gtest.h>

#include <string>

#include "config/toml_plain.h"
#include "config/toml_read.h"

namespace toml_plain_test {

namespace {

using PSXZorvV4::parse_plain_toml;

TEST(TomlPlain, PlainTextsGiveTheLibrarysDocument) {
    const char* const texts[] = {
        "",
        "\n\n# only a comment\n",
        "a = 1\nb = -42\nc = 0\nd = 9223372036854775807\ne = -9223372036854775808\n",
        "t = true\nf = false # a comment after a value\n",
        "s = \"basic \\\"quoted\\\" \\\\ \\t\\n\\r\\b\\f é\"\nl = 'C:\\path\\no escapes'\nempty = \"\"\nnone = ''\n",
        "\"quoted key\" = 1\n'literal key' = 2\nbare-key_9 = 3\n",
        "a=1\r\nb = 'x'\r\n[t]\r\nk = \"v\"\r\n",
        "[[target]]\ngame_id = \"*\"\n\n[[target]]\ngame_id = \"SLUS-00001\"\n[[feature]]\nid = \"f\"\n",
        "top = 1\n[table]\nkey = 'v'\n[other]\n[[list]]\n[[list]]\nx = 1\n",
        ("choices = [{ value = \"1x\", label = \"1x (Native)\" }, { value = \"2x\", label = \"2x\" },\n"
         "           { value = \"4k\", label = \"4K\" }]\n"),
        "a = [\n  1, # one\n  2,\n]\nb = []\nc = [[1, 2], ['x'], []]\nd = [ {} , { k = [1] } ]\n",
        "nested = { inner = { deeper = { x = true } }, list = [1, 2] }\n",
        "x = 1 # no line end at the end",
        "  indented = 'yes'\n\t[  spaced  ]\n  k = 1\n[[ \"quoted list\" ]]\n",
        "1 = 2\nk\t=\t'tab'\na = \"has # a hash\" # and a comment \xC3\xA9\n[t] # on the header\nk = {b='c'} # c\n",
        "a = [ 'x', # a comment\n  'y' ] # after\n[[list]] # on the header\n",
    };
    for (const char* text : texts) {
        const std::optional<toml::value> plain = parse_plain_toml(text);
        ASSERT_TRUE(plain.has_value()) << text;
        EXPECT_EQ(*plain, PSXZorvV4::parse_toml_text(text, "plain.toml")) << text;
    }
}

TEST(TomlPlain, TextsBeyondThePlainSubsetAreLeftToTheLibrary) {
    const char* const texts[] = {
        // valid TOML outside the subset
        "f = 1.5\n", "f = 1e3\n", "i = +1\n", "i = 1_000\n", "i = 0x1F\n", "i = 0o7\n", "i = 0b1\n", "n = nan\n",
        "x = inf\n", "d = 1979-05-27\n", "d = 1979-05-27T07:32:00Z\n", "t = 07:32:00\n", "a.b = 1\n", "[a.b]\n",
        "[[a.b]]\n", "s = \"\"\"multi\nline\"\"\"\n", "s = '''multi'''\n", "s = \"\\u00E9\"\n", "s = \"\\U0001F600\"\n",
        "m = [1, 'x']\n", "t = { a = [1,\n2] }\n", ("\xEF\xBB\xBF" "a = 1\n"), "\"\" = 1\n",
        // not TOML at all
        "a = 1\na = 2\n", "[t]\n[t]\n", "[t]\nk = 1\nk = 2\n", "a = 1\n[a]\n", "a = [{}]\n[[a]]\n", "[t]\n[[t]]\n",
        "[[t]]\n[t]\n", "a = 1 2\n", "a = \n", "= 1\n", "a = 'open\n", "a = \"open\n", "a = [1, 2\n", "a = [1,,2]\n",
        "t = { a = 1, }\n", "t = { a = 1, a = 2 }\n", "a = 01\n", "a = -\n", "a = truex\n", "a = 1x\n",
        "a = \"bad \\q escape\"\n", "a = \"tab\x01\"\n", "# control \x01 in a comment\n", "a = 1\rb = 2\n",
        "a = 9223372036854775808\n", "a = -9223372036854775809\n", "[t\n", "[[t]\n",
        "a = \"\xC3\x28\"\n", "[t]x\n", "a = 1,\n", "a = [1] 2\n", "[[t]] x\n",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(parse_plain_toml(text).has_value()) << text;
    }
}

TEST(TomlPlain, NestingPastTheGuardedEntrysBoundIsLeftToIt) {
    const std::string deep = "a = " + std::string(65, '[') + std::string(65, ']') + "\n";
    EXPECT_FALSE(parse_plain_toml(deep).has_value());
    const std::string bound = "a = " + std::string(64, '[') + std::string(64, ']') + "\n";
    const std::optional<toml::value> plain = parse_plain_toml(bound);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, PSXZorvV4::parse_toml_text(bound, "deep.toml"));
}

}  // namespace

}  // namespace toml_plain_test
