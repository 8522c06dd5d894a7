// Native text catalogue and the strict UTF-8 decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/native/native_text.h"

namespace native_catalog_test {

using PSXZorvV4::NativeTextCatalog;
using PSXZorvV4::native_text_utf8;

const std::string kSha(64, 'a');

std::string element(const std::string& id, const std::string& translation = "\"Hello\"",
                    const std::string& sha = kSha, const std::string& original = "\"\\u3053\"") {
    return "{\"id\":\"" + id + "\",\"original\":" + original + ",\"translation\":" + translation +
           ",\"source_sha256\":\"" + sha + "\",\"note\":1}";
}

std::string doc(const std::string& elements, const std::string& language = "fr", const std::string& schema = "1") {
    return "{\"schema\":" + schema + ",\"language\":\"" + language + "\",\"entries\":[" + elements + "]}";
}

TEST(NativeTextUtf8, Cases) {
    struct Case {
        std::string text;
        bool ok;
        const char* error;
        std::vector<uint32_t> points;
    };
    const Case cases[] = {
        {"A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", true, "", {'A', 0xE9, 0x3042, 0x1F600}},
        {"", true, "", {}},
        {"a\xC0\xAF", false, "Invalid UTF-8 text", {'a'}},
        {"\xE0\x80\xAF", false, "Invalid Unicode scalar", {}},
        {"\xED\xA0\x80", false, "Invalid Unicode scalar", {}},
        {"\xF4\x90\x80\x80", false, "Invalid Unicode scalar", {}},
        {"x\xE3\x81", false, "Truncated UTF-8 text", {'x'}},
        {std::string("a\0b", 3), false, "Invalid UTF-8 text", {'a'}},
        {"\x80", false, "Invalid UTF-8 text", {}},
        {"\xF5\x80\x80\x80", false, "Invalid UTF-8 text", {}},
        {"\xC3\x41", false, "Invalid UTF-8 continuation", {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> points = {99};
        std::string error = "old";
        EXPECT_EQ(native_text_utf8(c.text, points, error), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(points, c.points) << c.text;
    }
}

TEST(NativeTextCatalog, LoadsAndFinds) {
    NativeTextCatalog catalog;
    std::string error;
    ASSERT_TRUE(catalog.load(doc(element("m1") + "," + element("m2", "\"\"")), "fr", error)) << error;
    EXPECT_EQ(error, "");
    ASSERT_NE(catalog.find("m1"), nullptr);
    EXPECT_EQ(catalog.find("m1")->original, "\xE3\x81\x93");
    EXPECT_EQ(catalog.find("m1")->translation, "Hello");
    EXPECT_EQ(catalog.find("m1")->source_sha256, kSha);
    EXPECT_EQ(catalog.find("m2")->translation, "");
    EXPECT_EQ(catalog.find("m3"), nullptr);
    EXPECT_TRUE(catalog.load(doc(""), "", error));  // empty entries; any language
    EXPECT_EQ(catalog.find("m1"), nullptr);
}

TEST(NativeTextCatalog, Refusals) {
    struct Case {
        std::string document;
        const char* language;
        std::string error;  // empty: the parser's own message
    };
    const std::string schema = "Expected native-text schema 1 and the selected language";
    const Case cases[] = {
        {"{", "", ""},
        {doc(element("m1"), "fr"), "de", schema},
        {doc(element("m1"), ""), "", schema},
        {doc(element("m1"), "fr", "2"), "fr", schema},
        {doc(element("m1"), "fr", "\"1\""), "fr", schema},
        {"[1]", "", schema},
        {"{\"schema\":1,\"language\":\"fr\",\"entries\":{}}", "", schema},
        {doc(element("m1") + "," + element("m1")), "fr", "Invalid or duplicate translation ID: m1"},
        {doc(element("")), "fr", "Invalid or duplicate translation ID: "},
        {doc(element(std::string(161, 'x'))), "fr", "Invalid or duplicate translation ID: " + std::string(161, 'x')},
        {doc(element(std::string(160, 'x')) + ",5"), "fr", "Invalid or duplicate translation ID: "},
        {doc(element("m5", "5")), "fr", "Invalid or duplicate translation ID: m5"},
        {doc(element("m6", "\"a\"", kSha, "\"\"")), "fr", "Invalid or duplicate translation ID: m6"},
        {doc(element("m7", "\"a\"", std::string(64, 'A'))), "fr", "Missing source SHA-256: m7"},
        {doc(element("m8", "\"a\"", std::string(63, 'a'))), "fr", "Missing source SHA-256: m8"},
        {doc(element("m9", "\"a\\u0000\"")), "fr", "m9: Invalid UTF-8 text"},
        {std::string(8388609, ' '), "", "Translation catalog exceeds 8 MiB"},
    };
    for (const Case& c : cases) {
        NativeTextCatalog catalog;
        std::string error;
        ASSERT_TRUE(catalog.load(doc(element("keep")), "", error));
        EXPECT_FALSE(catalog.load(c.document, c.language, error)) << c.document.substr(0, 200);
        if (c.error.empty()) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos);
        } else {
            EXPECT_EQ(error, c.error) << c.document.substr(0, 200);
        }
        EXPECT_EQ(catalog.find("keep"), nullptr);
        EXPECT_EQ(catalog.find("m1"), nullptr);
    }
}

}  // namespace native_catalog_test
