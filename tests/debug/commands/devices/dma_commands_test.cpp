// DMA, CD-ROM timing and watched-word commands over the machine's own rings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "devices/cdrom/cdrom_debug.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_gpu_ll.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"

namespace dma_commands_test {

namespace {

class DebugDmaCommands : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        reset_debug_commands();
        dma_init();
        dma_debug_clear_trace();
        dma_debug_clear_cdrom_history();
        dma_debug_reset_gpu_list_stats_for_test();
        cdrom_timing_reset();
        std::memset(g_d44_ring, 0, sizeof g_d44_ring);
        g_d44_seq = 0;
        i_stat = 0;
        i_mask = 0;
    }
};

// The text after `"key":` up to the next comma or bracket.
std::string member_of(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 3;
    return reply.substr(from, reply.find_first_of(",]}", from) - from);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(DebugDmaCommands, TraceWindowAfterTheRingWrapped) {
    for (int i = 0; i < 20000; ++i) dma_write(0x1F8010F4u, 0);
    const std::string all = run_debug_request(R"({"cmd":"dma_trace_dump","count":100000,"id":2})");
    EXPECT_EQ(all.rfind(R"({"id":2,"ok":true,"total":20000,"oldest":3616,"entries":[{"seq":3616,"frame":)", 0), 0u) << all.substr(0, 200);
    EXPECT_EQ(member_of(all, "emitted"), "16384");
    EXPECT_NE(all.find(R"("kind":"write","ch":-1,)"), std::string::npos);
    struct Case {
        const char* request;
        const char* first_seq;
        const char* emitted;
    };
    const Case cases[] = {
        {R"({"cmd":"dma_trace_dump","count":0})", "19999", "1"},
        {R"({"cmd":"dma_trace_dump","count":-4})", "19999", "1"},
        {R"({"cmd":"dma_trace_dump","count":3})", "19997", "3"},
        {R"({"cmd":"dma_trace_dump"})", "19744", "256"},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_EQ(member_of(reply.substr(reply.find("\"entries\"")), "seq"), c.first_seq) << c.request;
        EXPECT_EQ(member_of(reply, "emitted"), c.emitted) << c.request;
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"dma_trace_clear","id":5})"), "{\"id\":5,\"ok\":true}\n");
    EXPECT_EQ(run_debug_request("dma_trace_dump"), "{\"id\":0,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[],\"emitted\":0}\n");
}

TEST_F(DebugDmaCommands, StateListsSevenChannelsAndNoCancels) {
    dma_write(0x1F8010A0u, 0x00123450);  // channel 2 MADR
    const std::string state = run_debug_request(R"({"cmd":"dma_state","id":1})");
    EXPECT_EQ(state.rfind("{\"id\":1,\"ok\":true,\"dpcr\":\"0x", 0), 0u) << state;
    EXPECT_EQ(occurrences(state, "{\"ch\":"), 7u);
    EXPECT_NE(state.find("{\"ch\":2,\"madr\":\"0x00123450\","), std::string::npos) << state;
    EXPECT_NE(state.find("\"gpu_ot\":{\"starts\":0,"), std::string::npos);
    EXPECT_EQ(state.substr(state.size() - 21), "\"gpu_ot_cancels\":[]}\n");
}

TEST_F(DebugDmaCommands, EmptyRings) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"cdrom_timing_dump","id":3})", R"({"id":3,"ok":true,"total":0,"entries":[]})"},
        {R"({"cmd":"d44_ring","id":4})", R"({"id":4,"ok":true,"total":0,"entries":[]})"},
        {R"({"cmd":"dma_cdrom_history","frame_lo":10,"frame_hi":5})", R"({"id":0,"ok":true,"total":0,"oldest":0,"entries":[],"emitted":0})"},
        {R"({"cmd":"dma_hold_ring","count":0})", R"({"id":0,"ok":true,"total":0,"entries":[],"emitted":0})"},
        {R"({"cmd":"dma_hold_stats"})",
         R"({"id":0,"ok":true,"frame":0,"count":0,"held_cycles":0,"host_us":0,"words":0,"steps":0,"exc_count":0,)"
         R"("exc_held_cycles":0,"exc_host_us":0,"host_draw_nodes":0,"host_draw_words":0})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

TEST_F(DebugDmaCommands, WatchedWordRingOldestFirst) {
    for (uint64_t seq = 0; seq < 40; ++seq) {
        MemoryTitleWordRecord& r = g_d44_ring[seq % 32];
        r = MemoryTitleWordRecord{};
        r.seq = seq;
        r.new_value = uint32_t(seq);
        r.dma_depth = -1;
        r.dma_channel = uint32_t(-1);
    }
    g_d44_seq = 40;
    const std::string reply = run_debug_request("d44_ring");
    EXPECT_EQ(reply.rfind(R"({"id":0,"ok":true,"total":40,"entries":[{"seq":8,"frame":0,"old":"0x00000000","new":"0x00000008",)"
                          R"("store_pc":"0x00000000","dma_depth":-1,"dma_ch":-1,)",
                          0),
              0u)
        << reply.substr(0, 300);
    EXPECT_EQ(occurrences(reply, "{\"seq\":"), 32u);
    EXPECT_NE(reply.find("{\"seq\":39,"), std::string::npos);
}

// The "seq" numbers of a reply's entries, in order.
std::vector<uint64_t> entry_seqs(const std::string& reply) {
    std::vector<uint64_t> seqs;
    for (size_t at = reply.find("{\"seq\":"); at != std::string::npos; at = reply.find("{\"seq\":", at + 1))
        seqs.push_back(std::strtoull(reply.c_str() + at + 7, nullptr, 10));
    return seqs;
}

// A drive whose sectors hold no words: every channel-3 start completes at once and leaves one
// history record.
TEST_F(DebugDmaCommands, CdromHistoryOldestOrNewestWindow) {
    const PsxDmaCdromPort saved = *dma_cdrom_port();
    PsxDmaCdromPort port = {};
    port.cdrom_dma_ready = []() { return 0; };
    port.cdrom_dma_sector_word_count = []() { return 0u; };
    port.cdrom_get_setloc_lba = []() { return -1; };
    dma_register_cdrom_port(&port);
    dma_write(0x1F8010F0u, 0x8000u);
    for (int i = 0; i < 9000; ++i) {
        dma_write(0x1F8010B0u, 0x1000u);
        dma_write(0x1F8010B4u, 0);
        dma_write(0x1F8010B8u, 0x11000000u);
    }
    dma_register_cdrom_port(&saved);
    ASSERT_EQ(dma_debug_get_cdrom_history(nullptr), 9000u);
    struct Case {
        const char* request;
        uint64_t first;
        uint64_t last;
    };
    const Case cases[] = {
        {R"({"cmd":"dma_cdrom_history","count":10})", 808, 817},
        {R"({"cmd":"dma_cdrom_history","count":10,"newest":0})", 808, 817},
        {R"({"cmd":"dma_cdrom_history","count":10,"newest":1})", 8990, 8999},
        {R"({"cmd":"dma_cdrom_history","count":1,"newest":7})", 8999, 8999},
        {R"({"cmd":"dma_cdrom_history","count":8192,"newest":1})", 808, 8999},
        {R"({"cmd":"dma_cdrom_history","count":100000,"newest":1})", 808, 8999},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_EQ(reply.rfind(R"({"id":0,"ok":true,"total":9000,"oldest":808,"entries":[)", 0), 0u) << c.request;
        const std::vector<uint64_t> seqs = entry_seqs(reply);
        ASSERT_EQ(seqs.size(), c.last - c.first + 1) << c.request;
        EXPECT_EQ(seqs.front(), c.first) << c.request;
        EXPECT_EQ(seqs.back(), c.last) << c.request;
        EXPECT_EQ(member_of(reply, "emitted"), std::to_string(seqs.size())) << c.request;
    }
}

}  // namespace

}  // namespace dma_commands_test
