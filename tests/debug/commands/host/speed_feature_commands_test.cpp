// Commands of the speed features, the starvation ring, Vulkan timings, the guest-cycle profile,
// guest-function overrides and the bulk RAM write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "debug/commands/machine/bulk_ram_write.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/server/output_folders.h"
#include "devices/cdrom/cdrom.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/cycle_profile.h"
#include "runtime/clock/host_frame.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/clock/vsync_query.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/interpreter/func_override.h"
#include "runtime/memory/memory.h"
#include "support/scratch_dir.h"

namespace speed_feature_commands_test {

namespace {

std::string error_reply(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

bool has(const std::string& reply, const std::string& part) { return reply.find(part) != std::string::npos; }

class DebugSpeedFeatures : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        reset_debug_commands();
        ds_reset_for_test();
        psx_vsync_query_hle_reset_for_test();
        cdrom_warm_route_set_enabled(0);
        guest_cycle_profile_reset_for_test();
        unsetenv("PSX_GCP_PERIOD");
        g_idle_skip_enabled = -1;
        g_idle_skip_count = 0;
        g_idle_skip_cycles = 0;
        g_idle_skip_last_pc = 0;
        g_idle_skip_last_quantum = 0;
    }
};

TEST_F(DebugSpeedFeatures, EmptyRingsAndTables) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"starv_ring","count":5,"kind":1,"id":3})"),
              "{\"id\":3,\"ok\":true,\"total\":0,\"returned\":0,\"entries\":[]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"func_override","id":4})"),
              "{\"id\":4,\"ok\":true,\"count\":0,\"overrides\":[]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"vk_perf","count":0,"id":5})"), "{\"id\":5,\"ok\":true,\"vk_perf\":[]}\n");
}

int declines(CPUState*) { return 0; }

TEST_F(DebugSpeedFeatures, FuncOverrideListsTheTable) {
    const uint32_t guard[2] = {0x27BDFFE8u, 0xAFBF0010u};
    ASSERT_EQ(func_override_add_package("mod:draw", 0x80012340u, declines, guard, 2, -1), 0);
    ASSERT_EQ(func_override_add_package("mod:tick", 0xA0012350u, declines, nullptr, 0, 120), 0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"func_override","id":6})"),
              "{\"id\":6,\"ok\":true,\"count\":2,\"overrides\":["
              "{\"id\":\"mod:draw\",\"addr\":\"0x00012340\",\"calls\":0,\"guard_misses\":0,\"guarded\":2,\"credit\":\"sel\"},"
              "{\"id\":\"mod:tick\",\"addr\":\"0x00012350\",\"calls\":0,\"guard_misses\":0,\"guarded\":0,\"credit\":120}]}\n");
    func_override_reset_package_armed();
}

// A switch argument applies only as 0 or 1; the reply always carries the feature's statistics.
TEST_F(DebugSpeedFeatures, SwitchesApplyOnlyZeroOrOne) {
    struct Case {
        const char* request;
        const char* member;  // present in the reply
    };
    const Case cases[] = {
        {R"({"cmd":"data_shards","enable":1,"id":1})", "{\"id\":1,\"ok\":true,\"enabled\":1,\"enters\":0,"},
        {R"({"cmd":"data_shards","enable":2})", "\"enabled\":1,"},
        {R"({"cmd":"data_shards","enable":"0"})", "\"enabled\":0,"},
        {R"({"cmd":"data_shards","enable":true})", "\"enabled\":0,"},
        {R"({"cmd":"vsync_query_hle","enable":1,"horizon":0,"extra":1,"id":2})",
         "{\"id\":2,\"ok\":true,\"enabled\":1,\"horizon_enabled\":0,\"extra_horizon_enabled\":1,"},
        {R"({"cmd":"vsync_query_hle","enable":2,"horizon":-1,"extra":0})",
         "\"enabled\":1,\"horizon_enabled\":0,\"extra_horizon_enabled\":0,"},
        {R"({"cmd":"warm_cd_route","enable":1,"id":6})", "{\"id\":6,\"ok\":true,\"configured\":0,\"enabled\":1,"},
        {R"({"cmd":"warm_cd_route","enable":7})", "\"enabled\":1,"},
        {R"({"cmd":"warm_cd_route","enable":0})", "\"enabled\":0,"},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_TRUE(has(reply, c.member)) << c.request << " -> " << reply;
        EXPECT_EQ(reply.substr(reply.size() - 2), "}\n") << reply;
    }
}

TEST_F(DebugSpeedFeatures, IdleSkipSwitchAndCounters) {
    g_idle_skip_count = 3;
    g_idle_skip_cycles = 12345678901ull;
    g_idle_skip_last_pc = 0x80012340u;
    g_idle_skip_last_quantum = 64;
    EXPECT_EQ(run_debug_request(R"({"cmd":"idle_skip","enable":1,"id":9})"),
              "{\"id\":9,\"ok\":true,\"enabled\":1,\"skips\":3,\"cycles_skipped\":12345678901,\"last_pc\":\"0x80012340\","
              "\"last_quantum\":64}\n");
    EXPECT_EQ(g_idle_skip_enabled, 1);
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"idle_skip","enable":5})"), "\"enabled\":1,"));
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"idle_skip","enable":0})"), "\"enabled\":0,"));
    EXPECT_EQ(g_idle_skip_enabled, 0);
}

// Samples of frames 0..3; frame f's samples return to 0x80010000 + f * 0x100, and the ring holds
// more samples of the later frames (frame f has f + 1 samples of weight 1).
uint32_t g_sample_frame = 0;
void sample_context(GuestCycleProfileRecord* record) {
    record->frame = g_sample_frame;
    record->guest_ra = 0x80010000u + g_sample_frame * 0x100u;
    record->last_function_entry = 0x80020000u;
}

void record_samples() {
    setenv("PSX_GCP_PERIOD", "16", 1);
    psx_cycles_reset_for_boot();
    guest_cycle_profile_set_context_hook(sample_context);
    guest_cycle_profile_install();
    psx_advance_cycles(1);
    for (g_sample_frame = 0; g_sample_frame < 4; ++g_sample_frame) {
        for (uint32_t i = 0; i < (g_sample_frame + 1) * 16; ++i) psx_advance_cycles(1);
    }
}

TEST_F(DebugSpeedFeatures, CycleProfileWithoutSamples) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"gcp_ring","id":1})"),
              "{\"id\":1,\"ok\":true,\"period\":0,\"total\":0,\"capacity\":524288,\"oldest_frame\":0,\"newest_frame\":0,"
              "\"oldest_cycle\":0,\"newest_cycle\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"gcp_ring","key":"ra","id":2})"),
              "{\"id\":2,\"ok\":true,\"period\":0,\"total\":0,\"capacity\":524288,\"oldest_frame\":0,\"newest_frame\":0,"
              "\"oldest_cycle\":0,\"newest_cycle\":0,\"key\":\"ra\",\"rows\":0,\"weight\":0,\"drops\":0,\"top\":[]}\n");
}

TEST_F(DebugSpeedFeatures, CycleProfileTopAddresses) {
    record_samples();
    ASSERT_EQ(guest_cycle_profile_total(), 10u);
    const std::string common =
        "\"period\":16,\"total\":10,\"capacity\":524288,\"oldest_frame\":0,\"newest_frame\":3,\"oldest_cycle\":17,"
        "\"newest_cycle\":161";
    // Top 0 lists one entry; the heaviest return address leads.
    EXPECT_EQ(run_debug_request(R"({"cmd":"gcp_ring","key":"ra","top":0,"id":3})"),
              "{\"id\":3,\"ok\":true," + common +
                  ",\"key\":\"ra\",\"rows\":10,\"weight\":10,\"drops\":0,\"top\":[{\"addr\":\"0x80010300\",\"weight\":4,"
                  "\"share\":0.4000}]}\n");
    // A frame window, and the function-entry field for any other key letter.
    EXPECT_EQ(run_debug_request(R"({"cmd":"gcp_ring","key":"ra","frame_lo":1,"frame_hi":2,"top":5})"),
              "{\"id\":0,\"ok\":true," + common +
                  ",\"key\":\"ra\",\"rows\":5,\"weight\":5,\"drops\":0,\"top\":[{\"addr\":\"0x80010200\",\"weight\":3,"
                  "\"share\":0.6000},{\"addr\":\"0x80010100\",\"weight\":2,\"share\":0.4000}]}\n");
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"gcp_ring","key":"x","frame_lo":-4})"),
                    "\"rows\":10,\"weight\":10,\"drops\":0,\"top\":[{\"addr\":\"0x80020000\",\"weight\":10,\"share\":1.0000}]"));
}

// Given the run's CPU, the server samples the frame and the guest's return address of the moment.
TEST_F(DebugSpeedFeatures, TheServersCpuGivesEachSampleItsReturnAddressAndFrame) {
    setenv("PSX_GCP_PERIOD", "16", 1);
    psx_cycles_reset_for_boot();
    CPUState cpu{};
    uint64_t frame = 0;
    psx_host_frame_counter_register(&frame);
    debug_server_set_cpu(&cpu);
    psx_advance_cycles(1);
    for (frame = 5; frame < 8; ++frame) {
        cpu.r[31] = 0x80040000u + uint32_t(frame) * 4;
        for (int i = 0; i < 16; ++i) psx_advance_cycles(1);
    }
    debug_server_set_cpu(nullptr);
    psx_host_frame_counter_register(nullptr);
    ASSERT_EQ(guest_cycle_profile_total(), 3u);
    for (uint64_t seq = 0; seq < 3; ++seq) {
        GuestCycleProfileRecord r{};
        ASSERT_EQ(guest_cycle_profile_get(seq, &r), 1);
        EXPECT_EQ(r.frame, 5 + seq);
        EXPECT_EQ(r.guest_ra, 0x80040000u + uint32_t(5 + seq) * 4) << seq;
    }
}

TEST_F(DebugSpeedFeatures, CycleProfileCsvStaysInTheDiagnosticsFolder) {
    testsupport::ScratchDir scratch("gcp_ring");
    const std::string diagnostics = scratch.file("diagnostics");
    debug_set_output_folders(scratch.file("shots").c_str(), diagnostics.c_str());
    record_samples();
    const std::string reply = run_debug_request(R"({"cmd":"gcp_ring","path":"gcp.csv","frame_lo":2,"id":4})");
    EXPECT_TRUE(has(reply, ",\"rows\":7,\"weight\":7}\n")) << reply;
    std::ifstream csv(diagnostics + "/gcp.csv");
    ASSERT_TRUE(csv.good());
    std::stringstream text;
    text << csv.rdbuf();
    EXPECT_FALSE(text.str().empty());
    EXPECT_EQ(run_debug_request(R"({"cmd":"gcp_ring","path":"../gcp.csv","id":5})"),
              error_reply(5, "path outside the output folder"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"gcp_ring","path":"/tmp/gcp.csv","id":6})"),
              error_reply(6, "path outside the output folder"));
}

std::string ram_hex(uint32_t address, int len) {
    char request[96];
    std::snprintf(request, sizeof request, R"({"cmd":"read_ram","addr":"0x%08X","len":%d})", address, len);
    return run_debug_request(request);
}

// The request texts go to the writer as they are: some are not JSON the command table would pass.
TEST_F(DebugSpeedFeatures, BulkWriteChecks) {
    struct Case {
        const char* request;
        const char* error;  // null: written
    };
    const Case cases[] = {
        {R"({"cmd":"write_bulk","addr":"0x80001000","hex":"A1b2"})", nullptr},
        {"{\"cmd\":\"write_bulk\",\"hex\" \r\n:\t\"A1b2\",\"addr\":2147487744}", nullptr},
        {R"({"cmd":"write_bulk","addr":"A0001000","hex":"a1B2"})", nullptr},
        {R"({"cmd":"write_bulk","addr":"0X1000","hex":"a1b2"})", nullptr},
        {R"({"cmd":"write_bulk","addr":"0x801FFFFF","hex":"00"})", nullptr},
        {R"({"cmd":"write_bulk","addr":"0x80001000"})", "missing or invalid hex string"},
        {R"({"cmd":"write_bulk","addr":"0x80001000","hex":"a1\\b2"})", "missing or invalid hex string"},
        {R"({"cmd":"write_bulk","addr":"0x80001000","hex":a1b2})", "missing or invalid hex string"},
        {R"({"cmd":"write_bulk","addr":"0x80001000","hex":"a1b2)", "missing or invalid hex string"},
        {R"({"cmd":"write_bulk","hex":"a1"})", "missing or invalid addr"},
        {R"({"cmd":"write_bulk","hex":"a1","addr":true})", "missing or invalid addr"},
        {R"({"cmd":"write_bulk","hex":"a1","addr" "0x1000"})", "missing or invalid addr"},
        {R"({"cmd":"write_bulk","hex":"a1","addr":"0x"})", "bad addr"},
        {R"({"cmd":"write_bulk","hex":"a1","addr":"800010000"})", "bad addr"},
        {R"({"cmd":"write_bulk","hex":"a1","addr":"0x8000100g"})", "bad addr"},
        {R"({"cmd":"write_bulk","hex":"a1","addr":04096})", "bad addr"},
        {R"({"cmd":"write_bulk","hex":"a1","addr":4294967296})", "bad addr"},
        {R"({"cmd":"write_bulk","hex":"a1","addr":4096x})", "bad addr"},
        {R"({"cmd":"write_bulk","addr":"0x80001000","hex":""})", "hex must contain 1 to 1024 complete bytes"},
        {R"({"cmd":"write_bulk","addr":"0x80001000","hex":"a1b"})", "hex must contain 1 to 1024 complete bytes"},
        {R"({"cmd":"write_bulk","addr":"0x80800000","hex":"a1"})", "write outside contiguous main RAM"},
        {R"({"cmd":"write_bulk","addr":"0x801FFFFF","hex":"a1b2"})", "write outside contiguous main RAM"},
        {R"({"cmd":"write_bulk","addr":"0x1F800000","hex":"a1"})", "write outside contiguous main RAM"},
        {R"({"cmd":"write_bulk","addr":"0x80001000","hex":"a1zz"})", "bad hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        psx_host_write_byte(0x80001000u, 0);
        psx_host_write_byte(0x80001001u, 0);
        const char* error = debug_bulk_write(c.request);
        if (c.error == nullptr) {
            EXPECT_EQ(error, nullptr) << error;
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_STREQ(error, c.error);
        }
        if (c.error != nullptr || std::string(c.request).find("801FFFFF") == std::string::npos) {
            // A refused request writes nothing, even the pairs before a bad one.
            EXPECT_TRUE(has(ram_hex(0x80001000u, 2), c.error == nullptr ? "\"hex\":\"a1b2\"" : "\"hex\":\"0000\""));
        }
    }
}

TEST_F(DebugSpeedFeatures, BulkWriteLengthLimits) {
    const std::string most(2048, 'e');
    EXPECT_EQ(run_debug_request(R"({"cmd":"write_bulk","addr":"0x80002000","hex":")" + most + "\"}"),
              "{\"id\":0,\"ok\":true}\n");
    EXPECT_TRUE(has(ram_hex(0x80002000u + 1023, 2), "\"hex\":\"ee00\""));
    EXPECT_EQ(run_debug_request(R"({"cmd":"write_bulk","addr":"0x80003000","hex":")" + most + "ee\"}"),
              error_reply(0, "hex must contain 1 to 1024 complete bytes"));
    // The first failing check is reported: a missing hex string before a missing address.
    EXPECT_EQ(run_debug_request(R"({"cmd":"write_bulk","id":2})"), error_reply(2, "missing or invalid hex string"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"write_bulk","id":3,"addr":"80004000","hex":"5a"})"), "{\"id\":3,\"ok\":true}\n");
    EXPECT_TRUE(has(ram_hex(0x80004000u, 1), "\"hex\":\"5a\""));
}

}  // namespace

}  // namespace speed_feature_commands_test
