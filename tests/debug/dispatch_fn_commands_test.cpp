// Dispatch counters and the function-trace ring commands: fixed replies, the filter window, the
// dump window's clamps and the rings' absence.
#include <gtest/gtest.h>

#include <string>

#include "debug/server/command_handlers.h"
#include "debug/debug_reply.h"
#include "debug/commands/traces/fn_filter.h"
#include "debug/commands/machine/probes.h"
#include "debug/commands/traces/trace_rings.h"
#include "runtime/bios/bios_registry.h"

namespace dispatch_fn_commands_test {

namespace {

class DebugDispatchFn : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        reset_debug_commands();
        debug_fn_filter_set(0, 0xFFFFFFFFu, false);
        g_dispatch_static_hits = 0;
    }
};

TEST_F(DebugDispatchFn, DispatchStatsReportsTheCounters) {
    g_dispatch_static_hits = 42;
    psx_unknown_dispatch_record(0x80123400u, 0x123400u, 0, 0, 0);
    psx_unknown_dispatch_record(0x80123400u, 0x123400u, 0, 0, 0);
    psx_unknown_dispatch_record(0x80200000u, 0x200000u, 0, 0, 0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"dispatch_stats","id":3})"),
              "{\"id\":3,\"ok\":true,\"static_hits\":42,\"miss_total\":3,\"miss_unique\":2,\"segment_miss_total\":0,"
              "\"segment_miss_unique\":0}\n");
}

TEST_F(DebugDispatchFn, FixedRepliesWithoutAnAddressTable) {
    const struct {
        const char* request;
        const char* reply;
    } cases[] = {
        {R"({"cmd":"segment_misses","id":1})", "{\"id\":1,\"ok\":true,\"total\":0,\"unique\":0,\"summary\":[]}\n"},
        {R"({"cmd":"segment_misses","id":1,"tail":10})", "{\"id\":1,\"ok\":true,\"total\":0,\"unique\":0,\"tail\":0,\"entries\":[]}\n"},
        {R"({"cmd":"dispatch_check","id":2})", "{\"id\":2,\"ok\":true,\"addr\":\"0x00000000\",\"found\":true,\"total\":0}\n"},
        {R"({"cmd":"dispatch_check","id":2,"addr":"0x80010000"})",
         "{\"id\":2,\"ok\":true,\"addr\":\"0x80010000\",\"found\":false,\"total\":0}\n"},
        // A quoted address without 0x is read with base 0 here: decimal.
        {R"({"cmd":"dispatch_check","id":2,"addr":"16"})", "{\"id\":2,\"ok\":true,\"addr\":\"0x00000010\",\"found\":false,\"total\":0}\n"},
        {R"({"cmd":"dispatch_check","id":2,"addr":16})", "{\"id\":2,\"ok\":true,\"addr\":\"0x00000010\",\"found\":false,\"total\":0}\n"},
        {R"({"cmd":"dispatch_tail","id":4,"count":"9"})", "{\"id\":4,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[]}\n"},
        {R"({"cmd":"fn_disable","id":5})", "{\"id\":5,\"ok\":true,\"active\":0}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
}

TEST_F(DebugDispatchFn, FilterKeepsTheBoundNotGiven) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"fn_filter","lo":"80010000","hi":"0x80020000"})"),
              "{\"id\":0,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\",\"active\":1}\n");
    run_debug_request(R"({"cmd":"fn_disable"})");
    EXPECT_EQ(run_debug_request(R"({"cmd":"fn_filter","hi":"0x80030000"})"),
              "{\"id\":0,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80030000\",\"active\":1}\n");
    const std::string stats = run_debug_request(R"({"cmd":"fn_stats","id":7})");
    EXPECT_EQ(stats,
              "{\"id\":7,\"ok\":true,\"entry_total\":0,\"exit_total\":0,\"stack_top\":0,\"unmatched_returns\":0,\"stack_overflows\":0,"
              "\"tail_calls\":0,\"entry_capacity\":262144,\"exit_capacity\":262144,\"filter_lo\":\"0x80010000\","
              "\"filter_hi\":\"0x80030000\",\"active\":1,\"direct_seen\":0,\"direct_no_cpu\":0,\"direct_filtered\":0}\n");
    run_debug_request(R"({"cmd":"fn_disable"})");
    EXPECT_NE(run_debug_request(R"({"cmd":"fn_stats"})").find("\"active\":0,"), std::string::npos);
}

TEST_F(DebugDispatchFn, DumpsNeedTheirRings) {
    const char* requests[] = {R"({"cmd":"fn_entry_dump","id":8})", R"({"cmd":"fn_exit_dump","id":8})",
                              R"({"cmd":"fn_entry_tail","id":8})"};
    for (const char* r : requests) EXPECT_EQ(run_debug_request(r), "{\"id\":8,\"ok\":false,\"error\":\"not initialized\"}\n") << r;
    debug_trace_rings_allocate();
    EXPECT_EQ(run_debug_request(R"({"cmd":"fn_entry_dump","id":8,"seq_lo":"0x20","count":5000})"),
              "{\"id\":8,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":32,\"seq_hi\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"fn_exit_dump","id":8,"seq_lo":"17"})"),
              "{\"id\":8,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":17,\"seq_hi\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"fn_entry_tail","id":8,"count":-3})"),
              "{\"id\":8,\"ok\":true,\"total\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"fn_clear","id":9})"), "{\"id\":9,\"ok\":true}\n");
}

}  // namespace

}  // namespace dispatch_fn_commands_test
