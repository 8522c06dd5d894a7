// What the debug server's start reads and presets: the write-trace boot ranges, the read-trace
// ranges, the function-trace filter, the precise-geometry trace sources, and the on/off request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debug/debug_client.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/server/debug_server_request.h"
#include "debug/commands/traces/fn_filter.h"
#include "debug/commands/traces/trace_ranges.h"
#include "gpu/pgxp/pgxp_internal.h"
#include "gpu/pgxp/pgxp_words.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

namespace server_start_test {

namespace {

class DebugServerStartEnv : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        clear();
        debug_trace_ranges_preset();
        debug_fn_filter_apply_env();
    }
    static void clear() {
        for (const char* name : {"PSX_WTRACE_BOOT_RANGES", "PSX_FN_FILTER", "PSX_DEBUG_SERVER"}) unsetenv(name);
        debug_server_request(0);
    }
};

TEST_F(DebugServerStartEnv, WriteTraceBootRanges) {
    struct Case {
        const char* value;
        int count;            // -1: refused
        const char* reason;   // the refusal's reason
        uint32_t first_lo, first_hi;
    };
    const Case cases[] = {
        {"80010000-80010100", 1, nullptr, 0x00010000, 0x00010100},
        {" 0x1000 \t- 2000 ,\t3000-3004 ", 2, nullptr, 0x1000, 0x2000},
        {"1-2,3-4,5-6,7-8,9-a,b-c,d-e,f-10", 8, nullptr, 1, 2},
        {"1-2,3-4,5-6,7-8,9-a,b-c,d-e,f-10,11-12", -1, "more than 8 ranges", 0, 0},
        {"1000-2000,3000", -1, "range 2: expected hex lo-hi", 0, 0},
        {"1000-2000,", -1, "range 2: expected hex lo-hi", 0, 0},
        {"zz-2000", -1, "range 1: expected hex lo-hi", 0, 0},
        {"1000-2000x", -1, "range 1: expected hex lo-hi", 0, 0},
        {"80001000-00001000", -1, "range 1: hi must exceed lo (physical)", 0, 0},
        {"2000-1000", -1, "range 1: hi must exceed lo (physical)", 0, 0},
    };
    for (const Case& c : cases) {
        setenv("PSX_WTRACE_BOOT_RANGES", c.value, 1);
        testing::internal::CaptureStderr();
        debug_trace_ranges_preset();
        const std::string err = testing::internal::GetCapturedStderr();
        const DebugTraceRange* ranges = nullptr;
        const int count = debug_wtrace_boot_ranges(&ranges);
        if (c.count < 0) {
            EXPECT_EQ(err, std::string("psxzorv: PSX_WTRACE_BOOT_RANGES refused (") + c.reason +
                               "); no extra write-ring ranges armed\n")
                << c.value;
            EXPECT_EQ(count, 0) << c.value;
            EXPECT_EQ(debug_wtrace_boot_range_count(), 1) << c.value;
            EXPECT_EQ(debug_wtrace_trans_range_count(), 1) << c.value;
            continue;
        }
        EXPECT_EQ(err, "") << c.value;
        ASSERT_EQ(count, c.count) << c.value;
        EXPECT_EQ(ranges[0].lo, c.first_lo) << c.value;
        EXPECT_EQ(ranges[0].hi, c.first_hi) << c.value;
        EXPECT_EQ(debug_wtrace_boot_range_count(), 1 + c.count) << c.value;
        EXPECT_EQ(debug_wtrace_trans_range_count(), 1 + c.count) << c.value;
    }
    unsetenv("PSX_WTRACE_BOOT_RANGES");
    debug_trace_ranges_preset();
    const DebugTraceRange* ranges = nullptr;
    EXPECT_EQ(debug_wtrace_boot_ranges(&ranges), 0);
    EXPECT_EQ(debug_wtrace_boot_range_count(), 1);
    EXPECT_EQ(debug_wtrace_ranges(&ranges), 0) << "the title's own ranges are not known";
}

TEST_F(DebugServerStartEnv, FunctionTraceFilter) {
    struct Case {
        const char* value;
        bool active;
        uint32_t lo, hi;
    };
    const Case cases[] = {
        {"0x80010000-0x80020000", true, 0x80010000, 0x80020000},
        {"100 , 200", true, 100, 200},
        {"0x10:0x20", true, 0x10, 0x20},
        {"010;\t020", true, 8, 16},
        {"0x20-0x20", false, 0, 0},
        {"0x30-0x20", false, 0, 0},
        {"0x10", false, 0, 0},
        {"0x10 0x20", false, 0, 0},
        {"0x10--0x20", false, 0, 0},
        {"x-0x20", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        setenv("PSX_FN_FILTER", c.value, 1);
        debug_fn_filter_apply_env();
        uint32_t lo = 1;
        uint32_t hi = 1;
        EXPECT_EQ(debug_fn_filter(&lo, &hi), c.active) << c.value;
        EXPECT_EQ(lo, c.lo) << c.value;
        EXPECT_EQ(hi, c.hi) << c.value;
    }
}

TEST_F(DebugServerStartEnv, StartPresetsTheTraceTablesAndSources) {
    reset_debug_commands();
    setenv("PSX_FN_FILTER", "0x100-0x200", 1);
    setenv("PSX_WTRACE_BOOT_RANGES", "1000-2000", 1);
    uint64_t frames = 41;
    psx_host_frame_counter_register(&frames);
    debug_server_init(free_loopback_port());
    debug_server_shutdown();
    psx_host_frame_counter_register(nullptr);

    uint32_t lo = 0;
    uint32_t hi = 0;
    EXPECT_TRUE(debug_fn_filter(&lo, &hi));
    EXPECT_EQ(debug_wtrace_boot_range_count(), 2);
    const DebugTraceRange* ranges = nullptr;
    ASSERT_EQ(debug_rtrace_ranges(&ranges), 2);
    EXPECT_EQ(ranges[0].lo, 0x1F801800u);
    EXPECT_EQ(ranges[0].hi, 0x1F801804u);
    EXPECT_EQ(ranges[1].lo, 0x1F801070u);
    EXPECT_EQ(ranges[1].hi, 0x1F801078u);
    g_debug_last_store_pc = 0x80012344;
    EXPECT_EQ(pgxp::trace_pc(), 0x80012344u);
    EXPECT_EQ(pgxp::trace_frame(), 41u);
    g_debug_last_store_pc = 0;
    pgxp_set_trace_sources(nullptr, nullptr);
    reset_debug_commands();
}

TEST_F(DebugServerStartEnv, TheRequestStartsAndStopsTheServer) {
    struct Case {
        const char* env;  // null: unset
        int request;
        bool running_before;
        bool running_after;
    };
    const Case cases[] = {
        {nullptr, 0, false, false}, {nullptr, 1, false, true},  {nullptr, 0, true, false},
        {nullptr, 1, true, true},   {"1", 0, false, true},      {"0", 1, false, false},
        {"0", 1, true, false},      {"yes", 1, false, true},    {"yes", 0, true, false},
    };
    reset_debug_commands();
    for (const Case& c : cases) {
        const int port = free_loopback_port();
        unsetenv("PSX_DEBUG_SERVER");
        if (c.running_before) debug_server_init(port);
        if (c.env != nullptr) setenv("PSX_DEBUG_SERVER", c.env, 1);
        debug_server_request(c.request);
        testing::internal::CaptureStdout();
        debug_server_apply_request(port);
        testing::internal::GetCapturedStdout();
        int running = 0;
        int used = 0;
        debug_server_get_status(&running, &used, nullptr);
        EXPECT_EQ(running == 1, c.running_after) << (c.env ? c.env : "unset") << " request " << c.request;
        if (c.running_after) { EXPECT_EQ(used, port); }
        debug_server_shutdown();
    }
    reset_debug_commands();
}

}  // namespace

}  // namespace server_start_test
