// Parity-trace and device-trace commands: arming through the port, empty listings.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "runtime/parity_trace.h"

namespace {

class DebugTraceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        parity_trace_reset();
    }
    void TearDown() override { parity_trace_reset(); }
};

TEST_F(DebugTraceCommands, RequestsAndReplies) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"parity_ctl","arm":1,"id":1})", R"({"id":1,"ok":true,"armed":1,"frozen":0,"total":0})"},
        {R"({"cmd":"parity_ctl","arm":2})", R"({"id":0,"ok":true,"armed":1,"frozen":0,"total":0})"},
        {R"({"cmd":"parity_dump","count":5,"transitions":1,"id":2})",
         R"({"id":2,"ok":true,"total":0,"armed":1,"frozen":0,"count":0,"entries":[],"emitted":0})"},
        {R"({"cmd":"devtrace_ctl","arm":"1","id":3})", R"({"id":3,"ok":true,"armed":1,"total":0})"},
        {R"({"cmd":"devtrace_dump","src":3,"id":4})",
         R"({"id":4,"ok":true,"total":0,"armed":1,"count":0,"events":[],"emitted":0})"},
        {R"({"cmd":"devtrace_ctl","arm":true})", R"({"id":0,"ok":true,"armed":1,"total":0})"},
        // Reset comes before arming, and clears both traces' arming.
        {R"({"cmd":"parity_ctl","reset":1,"arm":1})", R"({"id":0,"ok":true,"armed":1,"frozen":0,"total":0})"},
        {R"({"cmd":"devtrace_ctl"})", R"({"id":0,"ok":true,"armed":0,"total":0})"},
        {R"({"cmd":"parity_ctl","reset":1})", R"({"id":0,"ok":true,"armed":0,"frozen":0,"total":0})"},
        {R"({"cmd":"devtrace_ctl","arm":0})", R"({"id":0,"ok":true,"armed":0,"total":0})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
    EXPECT_EQ(parity_trace_is_armed(), 0);
}

}  // namespace
