// Render pass, stereo and OpenXR commands without passes or an XR runtime.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "debug/debug_reply.h"
#include "gpu/widescreen/views/ws_openxr.h"
#include "debug/server/output_folders.h"
#include "support/json_check.h"
#include "gpu/view_passes.h"
#include "support/scratch_dir.h"

namespace render_pass_commands_test {

namespace {

std::string error_reply(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

class RenderPassCommands : public ::testing::Test {
protected:
    void SetUp() override { reset_debug_commands(); }
    void TearDown() override {
        gl_renderer_pass_dump_arm(nullptr, 0);
        reset_debug_commands();
    }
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
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.line), error_reply(3, c.error)) << c.line;
}

// The pass and stereo dump folders are names inside the diagnostics folder, made there when armed; a path of 400
// characters or more, one leaving the folder or a count above 100 is refused.
TEST_F(RenderPassCommands, DumpFoldersStayInTheDiagnosticsFolder) {
    for (const std::string cmd : {"render_pass_dump", "stereo_dump"}) {
        reset_debug_commands();
        testsupport::ScratchDir dir(cmd + "_cmd");
        const std::filesystem::path diagnostics = dir.path() / "diagnostics";
        const std::string long_name = std::string(399, 'p');
        struct Case {
            std::string line;
            const char* error;
        };
        const Case refused[] = {
            {R"({"cmd":")" + cmd + R"(","path":")" + long_name + R"(x","id":3})", "path too long"},
            {R"({"cmd":")" + cmd + R"(","path":")" + long_name + std::string(200, 'x') + R"(","id":3})",
             "path too long"},
            {R"({"cmd":")" + cmd + R"(","path":"dumps","count":101,"id":3})", "count must be 1..100"},
            {R"({"cmd":")" + cmd + R"(","path":"dumps","id":3})", "no diagnostics folder"},
        };
        for (const Case& c : refused) EXPECT_EQ(run_debug_request(c.line.c_str()), error_reply(3, c.error)) << c.line;
        debug_set_output_folders("", diagnostics.c_str());
        const Case outside[] = {
            {R"({"cmd":")" + cmd + R"(","path":"/tmp/dumps","id":3})", "path outside the output folder"},
            {R"({"cmd":")" + cmd + R"(","path":"../dumps","id":3})", "path outside the output folder"},
            {R"({"cmd":")" + cmd + R"(","path":"a/../../dumps","id":3})", "path outside the output folder"},
            {R"({"cmd":")" + cmd + R"(","path":")" + long_name + R"(","id":3})", "file name too long (limit 255 characters)"},
            {R"({"cmd":")" + cmd + R"(","path":"run/dumps","id":3})", "file name has folder parts"},
        };
        for (const Case& c : outside) EXPECT_EQ(run_debug_request(c.line.c_str()), error_reply(3, c.error)) << c.line;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "dumps"));
        std::filesystem::create_directories(diagnostics);
        std::ofstream(diagnostics / "taken") << "a file";
        EXPECT_EQ(run_debug_request(R"({"cmd":")" + cmd + R"(","path":"taken","id":3})"),
                  error_reply(3, "cannot create the output folder"));
        EXPECT_EQ(run_debug_request(R"({"cmd":")" + cmd + R"(","path":"dumps","count":100})"),
                  "{\"id\":0,\"ok\":true,\"count\":100}\n");
        EXPECT_TRUE(std::filesystem::is_directory(diagnostics / "dumps"));
    }
}

TEST_F(RenderPassCommands, ArmingAndRefusal) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"render_pass_dump","path":"/tmp/x","count":0})"),
              "{\"id\":0,\"ok\":true,\"count\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"stereo_dump","path":"/tmp/x","count":100,"id":3})"),
              error_reply(3, "no diagnostics folder"));
    EXPECT_EQ(run_debug_request("render_pass_refuse"), "{\"id\":0,\"ok\":true,\"on\":1,\"status\":1}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"render_pass_refuse","on":0})"), "{\"id\":0,\"ok\":true,\"on\":0,\"status\":1}\n");
}

// The XR records are read from the layer: synthetic input and hands a tool set are what come back.
TEST_F(RenderPassCommands, XrInputAndHandsComeFromTheLayer) {
    PsxOpenXRInput input{};
    input.size = sizeof input;
    input.focused = 1;
    input.active[0] = 1;
    input.stick[0][0] = 0.5f;
    input.buttons[0] = 6;
    input.buttons_active[0] = 15;
    ASSERT_EQ(psx_openxr_input_override(&input), 1);
    PsxOpenXRInput polled{};
    polled.size = sizeof polled;
    ASSERT_EQ(psx_openxr_input(&polled), 1);
    const std::string in = run_debug_request("openxr_input");
    EXPECT_NE(in.find("\"synthetic\":1,\"focused\":1,\"active\":[1,0],\"stick\":[[0.500000,0.000000],"), std::string::npos)
        << in;
    EXPECT_NE(in.find("\"buttons\":[6,0],\"buttons_active\":[15,0],"), std::string::npos) << in;
    PsxOpenXRHands hands{};
    hands.size = sizeof hands;
    hands.focused = 1;
    hands.origin_valid = 1;
    hands.origin_orientation[3] = 1;
    for (PsxOpenXRHandPose& p : hands.poses) {
        p.active = 1;
        p.flags = 3;
        p.position[0] = 0.25f;
        p.orientation[3] = 1;
    }
    ASSERT_EQ(psx_openxr_hands_override(&hands), 1);
    std::string reply = run_debug_request("openxr_hands");
    EXPECT_NE(reply.find("\"synthetic\":1,\"focused\":1,\"origin_valid\":1,"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"pose\":[[{\"active\":1,\"flags\":3,\"position_m\":[0.250000000,0.000000000,0.000000000],"),
              std::string::npos)
        << reply;
    ASSERT_FALSE(reply.empty());
    reply.pop_back();
    EXPECT_TRUE(testsupport::json_well_formed(reply.c_str())) << reply;
    psx_openxr_input_override(nullptr);
    psx_openxr_hands_override(nullptr);
    psx_openxr_input(&polled);
}

TEST_F(RenderPassCommands, RecordsKeepTheirShape) {
    const std::string stats = run_debug_request("openxr_stats");
    EXPECT_EQ(run_debug_request(R"({"cmd":"openxr_control","enable":0})"), stats);
    EXPECT_NE(stats.find(",\"stage\":\"not_compiled\",\"runtime\":\"not_compiled\","), std::string::npos) << stats;
    EXPECT_NE(stats.find(",\"surface_failures\":0}\n"), std::string::npos) << stats;
    EXPECT_NE(run_debug_request("render_pass_stats").find(",\"last_failure\":null,"), std::string::npos);
    const std::string views = run_debug_request("openxr_views");
    EXPECT_EQ(views.find('\n'), views.size() - 1) << "one line";
    EXPECT_EQ(run_debug_request("synth_recurse"), "");
    for (const char* name : {"render_pass_stats", "stereo_stats", "openxr_stats", "openxr_views", "openxr_input"}) {
        std::string reply = run_debug_request(name);
        ASSERT_FALSE(reply.empty()) << name;
        reply.pop_back();
        EXPECT_TRUE(testsupport::json_well_formed(reply.c_str())) << name << " " << reply;
        EXPECT_EQ(reply.rfind("{\"id\":0,\"ok\":true,", 0), 0u) << reply;
    }
}

}  // namespace

}  // namespace render_pass_commands_test
