// Cross-call probe commands: thresholds, the watch list from the request or the environment, and
// the report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debug/debug_reply.h"
#include "runtime/memory/dirty_ram_xprobe.h"

namespace xprobe_commands_test {

namespace {

constexpr const char* kNoTargetsNote =
    ",\"note\":\"no targets watched - the xprobe watched dump will be empty regardless of what the game calls; pass "
    "targets=0x... to watch\"";

class DebugXprobeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        unsetenv("PSX_XPROBE_WATCH");
        dirty_ram_xprobe_reset();
    }
    void TearDown() override {
        unsetenv("PSX_XPROBE_WATCH");
        dirty_ram_xprobe_reset();
    }
};

TEST_F(DebugXprobeCommands, ArmAndReport) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"xprobe","id":1})"),
              "{\"id\":1,\"ok\":true,\"xprobe\":{\"tripped\": 0, \"trip_frame\": 0, \"mixed_depth_now\": 0,"
              "\"first_depth_frame\": 0, \"first_depth_cycle\": 0,"
              "\"frame_trip\": 0, \"stk_kb_trip\": 0, \"warmup\": 0,"
              "\"watched\": [],\"summary\": [],\"detail\": []}}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"xprobe_arm","frame_trip":12,"stk_kb":"256","warmup":3,"id":2})"),
              "{\"id\":2,\"ok\":true,\"frame_trip\":12,\"stk_kb\":256,\"warmup\":3}\n");
    EXPECT_NE(run_debug_request("xprobe").find("\"frame_trip\": 12, \"stk_kb_trip\": 256, \"warmup\": 3,"),
              std::string::npos);
    // Absent and non-numeric values arm as 0; negative ones pass as given.
    EXPECT_EQ(run_debug_request(R"({"cmd":"xprobe_arm","frame_trip":"x","stk_kb":-4,"warmup":7})"),
              "{\"id\":0,\"ok\":true,\"frame_trip\":0,\"stk_kb\":-4,\"warmup\":7}\n");
}

TEST_F(DebugXprobeCommands, WatchList) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const std::string note = kNoTargetsNote;
    const Case cases[] = {
        {R"({"cmd":"xprobe_watch","id":3})", "{\"id\":3,\"ok\":true,\"count\":0,\"watching\":[]"},
        {R"({"cmd":"xprobe_watch","targets":"0x80010000, 0xA0020000;0x1F801070 ,42"})",
         "{\"id\":0,\"ok\":true,\"count\":4,\"watching\":[\"0x00010000\",\"0x00020000\",\"0x1F801070\",\"0x0000002A\"]}"},
        // Without "targets" the list stays.
        {R"({"cmd":"xprobe_watch"})",
         "{\"id\":0,\"ok\":true,\"count\":4,\"watching\":[\"0x00010000\",\"0x00020000\",\"0x1F801070\",\"0x0000002A\"]}"},
        // Parsing stops at the first non-number.
        {R"({"cmd":"xprobe_watch","targets":"0x10 zz 0x20"})", "{\"id\":0,\"ok\":true,\"count\":1,\"watching\":[\"0x00000010\"]}"},
        // A bare decimal number arrives as hexadecimal text.
        {R"({"cmd":"xprobe_watch","targets":65536})", "{\"id\":0,\"ok\":true,\"count\":1,\"watching\":[\"0x00010000\"]}"},
        {R"({"cmd":"xprobe_watch","targets":""})", "{\"id\":0,\"ok\":true,\"count\":0,\"watching\":[]"},
    };
    for (const Case& c : cases) {
        std::string expected = c.reply;
        if (expected.back() != '}') expected += note + "}";
        EXPECT_EQ(run_debug_request(c.request), expected + "\n") << c.request;
    }
}

TEST_F(DebugXprobeCommands, TabsSeparateTargets) {
    dirty_ram_xprobe_watch_set("0x10\t0x20");
    uint32_t address = 0;
    ASSERT_EQ(dirty_ram_xprobe_watch_count(), 2);
    EXPECT_EQ(dirty_ram_xprobe_watch_get(1, &address), 1);
    EXPECT_EQ(address, 0x20u);
    EXPECT_EQ(dirty_ram_xprobe_watch_get(2, &address), 0);
    EXPECT_EQ(dirty_ram_xprobe_watch_get(-1, &address), 0);
}

TEST_F(DebugXprobeCommands, WatchListKeepsThirtyTwo) {
    std::string targets;
    for (int i = 1; i <= 40; ++i) targets += std::to_string(i * 4) + ",";
    const std::string reply = run_debug_request("{\"cmd\":\"xprobe_watch\",\"targets\":\"" + targets + "\"}");
    EXPECT_NE(reply.find("\"count\":32,"), std::string::npos);
    EXPECT_NE(reply.find("\"0x00000080\"]}"), std::string::npos);
    EXPECT_EQ(reply.find("\"0x00000084\""), std::string::npos);
}

TEST_F(DebugXprobeCommands, WatchListFromTheEnvironmentOnFirstUse) {
    setenv("PSX_XPROBE_WATCH", "0x80030000,0x80040000", 1);
    EXPECT_EQ(run_debug_request("xprobe_watch"),
              "{\"id\":0,\"ok\":true,\"count\":2,\"watching\":[\"0x00030000\",\"0x00040000\"]}\n");
    // Read once: a later change of the variable is not seen, and a request's list replaces it.
    setenv("PSX_XPROBE_WATCH", "0x80050000", 1);
    EXPECT_NE(run_debug_request("xprobe_watch").find("\"count\":2,"), std::string::npos);
    EXPECT_NE(run_debug_request(R"({"cmd":"xprobe_watch","targets":"0x80060000"})").find("[\"0x00060000\"]"),
              std::string::npos);
}

}  // namespace

}  // namespace xprobe_commands_test
