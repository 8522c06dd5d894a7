// Start-refusal record: first refusal wins, folders removed, JSON escaped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "state/start_refusal_record.h"

namespace start_refusal_record_test {

namespace {

class StartRefusal : public ::testing::Test {
protected:
    void SetUp() override { psx_start_refusal_reset(); }
    void TearDown() override { psx_start_refusal_reset(); }
};

std::string without_folders(const std::string& text, size_t size = 1024) {
    std::string out(size, '\0');
    psx_start_refusal_without_folders(out.data(), size, text.c_str());
    return out.c_str();
}

TEST_F(StartRefusal, FoldersAreRemoved) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"cannot open /home/ann/games/disc.cue now", "cannot open disc.cue now"},
        {"bad C:\\Users\\ann\\bios.bin here", "bad bios.bin here"},
        {"/abs/path/file.bin", "file.bin"},
        {"a /x/y then /p/q/r.txt end", "a r.txt end"},
        {"either/or and a / b", "either/or and a / b"},
        {"line one /a/b/c.txt\nline two", "line one c.txt\nline two"},
        {"quoted \"/tmp/dir/f\"", "quoted \"f\""},
    };
    for (const Case& c : cases) EXPECT_EQ(without_folders(c.in), c.out) << c.in;
    EXPECT_EQ(without_folders("abcdef", 4), "abc");
}

TEST_F(StartRefusal, FirstRefusalWinsAndFieldsAreCut) {
    psx_start_refusal_set("", "ignored", "ignored");
    EXPECT_EQ(psx_start_refusal_kind(), nullptr);
    psx_start_refusal_set(std::string(60, 'k').c_str(), "Title", "first");
    psx_start_refusal_set("second", "Other", "second");
    ASSERT_NE(psx_start_refusal_kind(), nullptr);
    EXPECT_EQ(std::string(psx_start_refusal_kind()), std::string(47, 'k'));
    char buffer[2048];
    const int n = psx_start_refusal_json(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n),
              "{\"kind\": \"" + std::string(47, 'k') + "\", \"title\": \"Title\", \"message\": \"first\"}");
}

TEST_F(StartRefusal, JsonIsEscapedAndParses) {
    psx_start_refusal_set("wrong_disc", "Say \"no\"", "line\r\nback\\slash\ttab \xC3\xA9 \xFF end");
    char buffer[2048];
    const int n = psx_start_refusal_json(buffer, sizeof buffer);
    const std::string text(buffer, n);
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["title"], "Say \"no\"");
    EXPECT_EQ(json["message"], "line\nback\\slash tab \xC3\xA9 \xC3\xBF end") << "0xFF escaped as U+00FF";
}

TEST_F(StartRefusal, NullWhenNothingOrNoRoom) {
    char buffer[64];
    EXPECT_EQ(psx_start_refusal_json(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "null");
    EXPECT_EQ(psx_start_launcher_status_json(buffer, sizeof buffer), 4);
    psx_start_refusal_set("no_bios", "T", std::string(200, 'm').c_str());
    EXPECT_EQ(psx_start_refusal_json(buffer, sizeof buffer), 4) << "does not fit";
    EXPECT_STREQ(buffer, "null");
    char tiny[4];
    EXPECT_EQ(psx_start_refusal_json(tiny, sizeof tiny), 0);
}

TEST_F(StartRefusal, LauncherNotes) {
    psx_start_note_launcher("disc", "checked /media/x/game.cue");
    psx_start_note_launcher("other", "ignored");
    char buffer[1024];
    const int n = psx_start_launcher_status_json(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), "{\"bios\": \"\", \"disc\": \"checked game.cue\"}");
}

}  // namespace

}  // namespace start_refusal_record_test
