// "nclip_stats": the precise NCLIP counters and tables as they were, then "reset" and "exact".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "debug/debug_reply.h"
#include "gpu/gpu_registers.h"
#include "gpu/gte/gte.h"
#include "gpu/gte/gte_nclip.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_title_config.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

namespace nclip_stats_command_test {

namespace {

uint32_t word(int16_t x, int16_t y) { return uint16_t(x) | uint32_t(uint16_t(y)) << 16; }

class NclipStatsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        psx_host_frame_counter_register(&frame_);
        gte_nclip_stats_reset();
        gte_nclip_exact_set_enabled(1);
        gte_precision_timeline_invalidate();
        gpu_ws_set_precise_nclip(0);
    }
    void TearDown() override {
        gpu_ws_set_precise_nclip(0);
        gpu_ws_reset();
        gpu_reset_state(1);
        gte_nclip_stats_reset();
        gte_nclip_exact_set_enabled(1);
        gte_precision_timeline_invalidate();
        pgxp_invalidate_all();
        g_debug_last_store_pc = 0;
        psx_host_frame_counter_register(nullptr);
    }

    // One NCLIP at function fn with MAC0 5 and a negative precise area: a mismatch, with the
    // precise-NCLIP option on under a 16:9 view of a 320-wide display.
    void precise_nclip(uint32_t fn) {
        gpu_reset_state(1);
        gpu_ws_reset();
        gpu_write_gp1(0x08000001);
        gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260);
        gpu_write_gp1(0x07000000 | 256u << 10 | 16);
        gpu_write_gp1(0x03000000);
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, 1);
        gpu_ws_set_precise_nclip(1);
        ASSERT_EQ(gpu_ws_precise_nclip_enabled(), 1);
        CPUState cpu{};
        const uint32_t w[3] = {word(0, 0), word(5, 0), word(0, 1)};
        const int32_t py[3] = {0, 0, -65536};
        gte_write_ctrl(&cpu, 26, 100);
        for (int i = 0; i < 3; ++i) {
            gte_write_data(&cpu, 17 + i, 200);
            gte_write_data(&cpu, 12 + i, w[i]);
        }
        for (int i = 0; i < 3; ++i) pgxp_test_seed_gte_sxy(i, w[i], int16_t(w[i]) * 65536, py[i], 200, 1);
        g_debug_last_store_pc = fn;
        psx_hle_gte_execute(&cpu, 0x06);
        ASSERT_EQ(int32_t(gte_read_data(&cpu, 24)), 5);
    }

    uint64_t frame_ = 77;
};

std::string counters_of(const std::string& reply) {
    const size_t at = reply.find("\"hits\":");
    return at == std::string::npos ? reply : reply.substr(at, reply.find(",\"funcs\"") - at);
}

TEST_F(NclipStatsCommand, RepliesWithTheStateBeforeResettingIt) {
    precise_nclip(0x80012340);
    EXPECT_EQ(gte_nclip_exact_sign(5, 0x80020000), -1);
    EXPECT_EQ(gte_nclip_exact_sign(7, 0x80020000), 1);
    uint64_t hits = 0, fallbacks = 0, disagreements = 0;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    char counters[160];
    std::snprintf(counters, sizeof counters, "\"hits\":%llu,\"fallbacks\":%llu,\"disagreements\":%llu",
                  (unsigned long long)hits, (unsigned long long)fallbacks, (unsigned long long)disagreements);

    const std::string first = run_debug_request(R"({"cmd":"nclip_stats","reset":1,"id":4})");
    EXPECT_EQ(first, std::string("{\"id\":4,\"ok\":true,\"enabled\":1,\"exact\":1,") + counters +
                         ",\"funcs\":[[\"0x80012340\",1,1,0,77]],\"sites\":[[\"0x80020000\",2,1,1,77]]}\n");

    const std::string second = run_debug_request(R"({"cmd":"nclip_stats","id":4})");
    EXPECT_NE(second.find(",\"funcs\":[],\"sites\":[]}"), std::string::npos) << second;
    EXPECT_EQ(counters_of(second), counters) << "the precise counters keep running";
}

TEST_F(NclipStatsCommand, ExactIsSetAfterTheReply) {
    struct Case {
        const char* exact;
        int before, after;
    } cases[] = {
        {"0", 1, 0},  {"1", 0, 1},   {"5", 1, 1},       {"-1", 1, 1},
        {"\"off\"", 1, 1}, {"\"0\"", 1, 0}, {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        std::string line = R"({"cmd":"nclip_stats","id":4)";
        if (c.exact) line += std::string(",\"exact\":") + c.exact;
        line += "}";
        const std::string reply = run_debug_request(line);
        EXPECT_NE(reply.find(",\"exact\":" + std::to_string(c.before) + ","), std::string::npos) << line << reply;
        EXPECT_EQ(gte_nclip_exact_enabled(), c.after) << line;
    }
}

TEST_F(NclipStatsCommand, WithoutResetTheTablesStay) {
    gte_nclip_exact_sign(3, 0x80020000);
    for (const char* line : {R"({"cmd":"nclip_stats","id":4})", R"({"cmd":"nclip_stats","reset":0,"id":4})",
                             R"({"cmd":"nclip_stats","reset":"no","id":4})"})
        EXPECT_NE(run_debug_request(line).find("\"sites\":[[\"0x80020000\",1,0,1,77]]"), std::string::npos) << line;
}

}  // namespace

}  // namespace nclip_stats_command_test
