// SPU and MDEC commands: sound RAM reads at the edges, the SPU event ring and the MDEC report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "devices/spu/spu_debug.h"
#include "devices/spu/spu_internal.h"

namespace spu_mdec_commands_test {

namespace {

class DebugSpuMdec : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        spu_event_reset();
    }
    void TearDown() override {
        spu_event_reset();
        reset_debug_commands();
    }
};

TEST_F(DebugSpuMdec, RequestsAndReplies) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"spu_ram","addr":524288,"id":1})", R"({"id":1,"ok":true,"addr":"0x80000","len":0,"hex":""})"},
        {R"({"cmd":"spu_ram","addr":-1})", R"({"id":0,"ok":true,"addr":"0xFFFFFFFF","len":0,"hex":""})"},
        {R"({"cmd":"spu_events","count":0,"id":2})", R"({"id":2,"ok":true,"total":0,"count":0,"events":[]})"},
        {R"({"cmd":"spu_events_reset","id":3})", R"({"id":3,"ok":true})"},
        {R"({"cmd":"mdec_trace","seq_hi":"0","id":4})",
         R"({"id":4,"ok":true,"total":0,"oldest":0,"seq_lo":0,"seq_hi":0,"entries":[],"emitted":0})"},
        {R"({"cmd":"mdec_trace","seq_lo":"0x10","seq_hi":"99"})",
         R"({"id":0,"ok":true,"total":0,"oldest":0,"seq_lo":16,"seq_hi":0,"entries":[],"emitted":0})"},
        {R"({"cmd":"mdec_trace_clear","id":5})", R"({"id":5,"ok":true})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

TEST_F(DebugSpuMdec, SoundRamEdgesAndHexAddress) {
    const std::string tail = run_debug_request(R"({"cmd":"spu_ram","addr":524280,"len":16})");
    EXPECT_EQ(tail.rfind(R"({"id":0,"ok":true,"addr":"0x7FFF8","len":8,"hex":")", 0), 0u) << tail;
    EXPECT_EQ(tail.size(), std::string(R"({"id":0,"ok":true,"addr":"0x7FFF8","len":8,"hex":""})").size() + 16 + 1);
    EXPECT_EQ(run_debug_request(R"({"cmd":"spu_ram","addr":"0x100","len":0})").rfind(R"({"id":0,"ok":true,"addr":"0x00100","len":1,)", 0),
              0u);
}

// A count above the limit copies the newest 4,096 events, oldest first.
TEST_F(DebugSpuMdec, EventCountCappedAtTheNewest4096) {
    for (uint32_t i = 0; i < 5000; ++i) spu_event_record(SPU_EV_KEYON, uint8_t(i % 24), i * 8, uint16_t(i), 0, 0, 0, 0);
    struct Case {
        const char* request;
        uint32_t count;
    };
    const Case cases[] = {
        {R"({"cmd":"spu_events","count":100000})", 4096},
        {R"({"cmd":"spu_events","count":4097})", 4096},
        {R"({"cmd":"spu_events","count":3})", 3},
        {R"({"cmd":"spu_events"})", 256},
        {R"({"cmd":"spu_events","count":-7})", 1},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_EQ(reply.rfind("{\"id\":0,\"ok\":true,\"total\":5000,\"count\":" + std::to_string(c.count) + ",\"events\":[", 0), 0u)
            << c.request << " " << reply.substr(0, 100);
        std::vector<uint32_t> pitches;
        for (size_t at = reply.find("\"pitch\":\""); at != std::string::npos; at = reply.find("\"pitch\":\"", at + 1))
            pitches.push_back(uint32_t(std::stoul(reply.substr(at + 9, 6), nullptr, 16)));
        ASSERT_EQ(pitches.size(), c.count) << c.request;
        EXPECT_EQ(pitches.front(), 5000 - c.count) << c.request;
        EXPECT_EQ(pitches.back(), 4999u) << c.request;
    }
}

TEST_F(DebugSpuMdec, MdecStateMembersInOrder) {
    const std::string state = run_debug_request(R"({"cmd":"mdec_state","id":6})");
    EXPECT_EQ(state.rfind("{\"id\":6,\"ok\":true,\"command\":\"0x", 0), 0u) << state;
    size_t at = 0;
    for (const char* key : {"expected_halfwords", "output_depth", "enable_dma_out", "last_status", "decode_blocks",
                            "dma_in_words", "dma_read_underflows", "trace_total"}) {
        const size_t found = state.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_EQ(state.substr(state.size() - 18), ",\"trace_total\":0}\n");
}

}  // namespace

}  // namespace spu_mdec_commands_test
