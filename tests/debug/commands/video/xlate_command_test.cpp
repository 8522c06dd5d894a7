// Text-translation command: the sub-command reaches the translation report, "stats" by default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debug/debug_reply.h"
#include "text/report/xlate_report.h"
#include "text/tables/xlate_state.h"

namespace xlate_command_test {

namespace {

class DebugXlateCommand : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        const char* lang = std::getenv("PSX_LANG");
        had_lang_ = lang != nullptr;
        if (had_lang_) saved_lang_ = lang;
        unsetenv("PSX_LANG");
        xlate_state_reset();
    }
    void TearDown() override {
        xlate_state_reset();
        if (had_lang_) {
            setenv("PSX_LANG", saved_lang_.c_str(), 1);
        } else {
            unsetenv("PSX_LANG");
        }
    }

private:
    bool had_lang_ = false;
    std::string saved_lang_;
};

constexpr const char* kStats =
    "{\"lang\":\"%s\",\"apply\":false,\"capture\":false,\"table_entries\":0,\"distinct_captured\":0,\"calls\":0,"
    "\"hits\":0,\"glyph_labels\":0,\"glyph_patched\":0,\"glyph_pending\":0,\"vram_patches\":0,\"vram_applied\":0,"
    "\"msg_inplace\":0,\"msg_inplace_patched\":0,\"msg_inplace_pending\":0}";

std::string stats_for(const std::string& lang) {
    std::string stats = kStats;
    stats.replace(stats.find("%s"), 2, lang);
    return stats;
}

TEST_F(DebugXlateCommand, SubCommands) {
    struct Case {
        const char* request;
        std::string report;
    };
    const Case cases[] = {
        {R"({"cmd":"xlate","id":6})", stats_for("en")},
        {R"({"cmd":"xlate","sub":"stats"})", stats_for("en")},
        {R"({"cmd":"xlate","sub":"reload"})", R"({"reloaded":true,"entries":0})"},
        {R"({"cmd":"xlate","sub":"vpatch"})", R"({"applied_now":0,"patches":[]})"},
        {R"({"cmd":"xlate","sub":"glyph"})", "[]"},
        {R"({"cmd":"xlate","sub":"todo"})", "[]"},
        {R"({"cmd":"xlate","sub":""})", "[]"},
        // A sub-command longer than 31 characters is cut, then names no action.
        {R"({"cmd":"xlate","sub":"statsstatsstatsstatsstatsstatsstats"})", "[]"},
    };
    for (const Case& c : cases) {
        const std::string id = std::string(c.request).find("\"id\":6") != std::string::npos ? "6" : "0";
        EXPECT_EQ(run_debug_request(c.request), "{\"id\":" + id + ",\"ok\":true,\"xlate\":" + c.report + "}\n")
            << c.request;
    }
}

TEST_F(DebugXlateCommand, LanguageIsEscaped) {
    setenv("PSX_LANG", "f\"r", 1);
    text_xlate_init(nullptr, nullptr);
    EXPECT_EQ(run_debug_request("xlate"), "{\"id\":0,\"ok\":true,\"xlate\":" + stats_for("f\\\"r") + "}\n");
}

TEST_F(DebugXlateCommand, ReportKeepsToItsBuffer) {
    char small[8];
    EXPECT_EQ(text_xlate_debug_json(nullptr, small, sizeof small), 7);
    EXPECT_EQ(std::string(small), "{\"lang\"");
    EXPECT_EQ(text_xlate_debug_json("glyph", small, 1), 0);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(text_xlate_debug_json("glyph", nullptr, 8), 0);
    EXPECT_EQ(text_xlate_debug_json("glyph", small, 0), 0);
}

}  // namespace

}  // namespace xlate_command_test
