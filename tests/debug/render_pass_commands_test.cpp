// Render pass, stereo and OpenXR commands without passes or an XR runtime.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "debug/request_fields.h"

namespace {

std::string error_reply(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

class RenderPassCommands : public ::testing::Test {
protected:
    void SetUp() override { reset_debug_commands(); }
    void TearDown() override { reset_debug_commands(); }
};

TEST_F(RenderPassCommands, MissingOrBadFieldsAnswerErrors) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {R"({"cmd":"render_pass_dump","count":2,"id":3})", "missing path"},
        {R"({"cmd":"stereo_dump","count":0,"id":3})", "missing path"},
        {R"({"cmd":"stereo_dump","id":3})", "missing path"},
        {R"({"cmd":"stereo_dump","path":"/tmp/x","count":0,"id":3})", "count must be 1..100"},
        {R"({"cmd":"stereo_dump","path":"/tmp/x","count":101,"id":3})", "count must be 1..100"},
        {R"({"cmd":"openxr_control","enable":1,"id":3})", "OpenXR enable refused (not compiled or rendering)"},
        {R"({"cmd":"openxr_hands","id":3})", "hand snapshot unavailable"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.line), error_reply(3, c.error)) << c.line;
}

TEST_F(RenderPassCommands, ArmingAndRefusal) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"render_pass_dump","path":"/tmp/x","count":0})"),
              "{\"id\":0,\"ok\":true,\"count\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"stereo_dump","path":"/tmp/x","count":100})"),
              "{\"id\":0,\"ok\":true,\"count\":100}\n");
    EXPECT_EQ(run_debug_request("render_pass_refuse"), "{\"id\":0,\"ok\":true,\"on\":1,\"status\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"render_pass_refuse","on":0})"), "{\"id\":0,\"ok\":true,\"on\":0,\"status\":0}\n");
}

TEST_F(RenderPassCommands, RecordsKeepTheirShape) {
    const std::string stats = run_debug_request("openxr_stats");
    EXPECT_EQ(run_debug_request(R"({"cmd":"openxr_control","enable":0})"), stats);
    EXPECT_NE(stats.find(",\"stage\":\"off\","), std::string::npos) << stats;
    EXPECT_NE(stats.find(",\"surface_failures\":0}\n"), std::string::npos) << stats;
    EXPECT_NE(run_debug_request("render_pass_stats").find(",\"last_failure\":null,"), std::string::npos);
    const std::string views = run_debug_request("openxr_views");
    EXPECT_EQ(views.find('\n'), views.size() - 1) << "one line";
    EXPECT_EQ(run_debug_request("synth_recurse"), "");
    for (const char* name : {"render_pass_stats", "stereo_stats", "openxr_stats", "openxr_views", "openxr_input"}) {
        std::string reply = run_debug_request(name);
        ASSERT_FALSE(reply.empty()) << name;
        reply.pop_back();
        EXPECT_TRUE(debug_request_well_formed(reply.c_str())) << name << " " << reply;
        EXPECT_EQ(reply.rfind("{\"id\":0,\"ok\":true,", 0), 0u) << reply;
    }
}

}  // namespace
