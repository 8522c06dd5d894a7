// Block and function lockstep commands: windows set only by both frames, replies carry the result.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "runtime/trace/lockstep_windows.h"

namespace lockstep_commands_test {

namespace {

class DebugLockstepCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        ls_windows_reset();
    }
    void TearDown() override { ls_windows_reset(); }
};

// The "window" member of a reply.
std::string window_of(const std::string& reply) {
    const size_t at = reply.find("\"window\":[");
    if (at == std::string::npos) return "";
    const size_t end = reply.find(']', at);
    return reply.substr(at + 10, end - at - 10);
}

TEST_F(DebugLockstepCommands, WholeReplies) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"lockstep","lo":3,"hi":9,"id":4})"),
              "{\"id\":4,\"ok\":true,\"lockstep\":{\"found\":0,\"kind\":\"none\",\"frame\":0,\"block\":\"0x00000000\","
              "\"pc\":\"0x00000000\",\"addr\":\"0x00000000\",\"interp_expected\":\"0x00000000\","
              "\"compiled_actual\":\"0x00000000\",\"reg\":0,\"blocks_checked\":0,\"window\":[3,9],\"div_idx\":0,"
              "\"trace\":[]}}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"lockstep_func","record_only":1,"id":5})"),
              "{\"id\":5,\"ok\":true,\"lockstep_func\":{\"found\":0,\"kind\":\"none\",\"frame\":0,"
              "\"entry\":\"0x00000000\",\"pc\":\"0x00000000\",\"addr\":\"0x00000000\","
              "\"interp_expected\":\"0x00000000\",\"compiled_actual\":\"0x00000000\",\"reg\":0,\"segments_checked\":0,"
              "\"skipped_irq\":0,\"skipped_overflow\":0,\"skipped_unhandled\":0,\"skipped_conflict\":0,"
              "\"skipped_disabled\":0,\"window\":[0,0],\"trace_ops\":0,\"replay_ops\":0,\"steps\":0,\"div_idx\":0,"
              "\"trace\":[]}}\n");
}

TEST_F(DebugLockstepCommands, WindowChangesOnlyWithBothFrames) {
    struct Case {
        const char* request;
        const char* window;
    };
    const Case cases[] = {
        {R"({"cmd":"lockstep"})", "0,0"},
        {R"({"cmd":"lockstep","lo":100,"hi":200})", "100,200"},
        {R"({"cmd":"lockstep","lo":5})", "100,200"},
        {R"({"cmd":"lockstep","hi":7,"record_only":0})", "100,200"},
        {R"({"cmd":"lockstep","lo":-1,"hi":30})", "100,200"},
        {R"({"cmd":"lockstep","lo":"abc","hi":50})", "100,200"},
        {R"({"cmd":"lockstep","lo":true,"hi":50})", "100,200"},
        {R"({"cmd":"lockstep","lo":"0x10","hi":"40"})", "16,40"},
        {R"({"cmd":"lockstep","lo":0,"hi":0})", "0,0"},
        {R"({"cmd":"lockstep_func","lo":1,"hi":2})", "1,2"},
        {R"({"cmd":"lockstep_func","hi":9})", "1,2"},
        {"lockstep_func", "1,2"},
    };
    for (const Case& c : cases) EXPECT_EQ(window_of(run_debug_request(c.request)), c.window) << c.request;
}

TEST_F(DebugLockstepCommands, BlockAndFunctionWindowsAreSeparate) {
    run_debug_request(R"({"cmd":"lockstep","lo":10,"hi":20})");
    EXPECT_EQ(window_of(run_debug_request("lockstep_func")), "0,0");
    run_debug_request(R"({"cmd":"lockstep_func","lo":30,"hi":40})");
    EXPECT_EQ(window_of(run_debug_request("lockstep")), "10,20");
}

}  // namespace

}  // namespace lockstep_commands_test
