// Serial-port commands: empty rings, required arguments and the fixed pacing report; the rings
// over a real pad poll are checked against the product (product_port_test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_diag.h"
#include "devices/sio/sio_internal.h"
#include "runtime/exceptions/interrupts.h"

namespace sio_commands_test {

namespace {

class DebugSioCommands : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        reset_debug_commands();
        sio_init();
        sio_diag_reset();
        interrupts_imask_trace_reset_for_test();
        interrupts_controller_reset();
    }
};

TEST_F(DebugSioCommands, EmptyRingsAndRequiredArguments) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"sio_trace","id":1})", R"({"id":1,"ok":true,"total":0,"count":0,"entries":[]})"},
        {R"({"cmd":"sio_trace_window","id":2})", R"({"id":2,"ok":false,"error":"missing seq"})"},
        {R"({"cmd":"sio_trace_window","seq":-2})", R"({"id":0,"ok":false,"error":"missing seq"})"},
        {R"({"cmd":"sio_trace_window","seq":5})", R"({"id":0,"ok":true,"total":0,"oldest":0,"seq":5,"entries":[],"emitted":0})"},
        {R"({"cmd":"sio_irq_dump","src":1})", R"({"id":0,"ok":true,"total":0,"shown":0,"src_filter":1,"entries":[],"emitted":0})"},
        {R"({"cmd":"sio_irq_window"})", R"({"id":0,"ok":false,"error":"missing byte_seq"})"},
        {R"({"cmd":"sio_irq_window","byte_seq":3})",
         R"({"id":0,"ok":true,"total":0,"available":0,"byte_seq":3,"src_filter":-1,"entries":[],"emitted":0})"},
        {R"({"cmd":"imask_trace"})", R"({"id":0,"ok":true,"bit7_sets":0,"bit7_clears":0,"total":0,"count":0,"entries":[]})"},
        {R"({"cmd":"sio_pc_trace","count":9})", R"({"id":0,"ok":true,"total":0,"available":0,"entries":[]})"},
        {R"({"cmd":"sio_ctrl_reg_trace"})", R"({"id":0,"ok":true,"total":0,"available":0,"entries":[]})"},
        {R"({"cmd":"chain_trace"})", R"({"id":0,"ok":true,"total":0,"available":0,"entries":[]})"},
        {R"({"cmd":"sio_pc_window"})", R"({"id":0,"ok":false,"error":"missing byte_seq"})"},
        {R"({"cmd":"sio_ctrl_reg_window"})", R"({"id":0,"ok":false,"error":"missing byte_seq"})"},
        {R"({"cmd":"sio_ctrl_reg_window","byte_seq":7})",
         R"({"id":0,"ok":true,"total":0,"available":0,"byte_seq":7,"entries":[],"emitted":0})"},
        {R"({"cmd":"sio_ctrl_reg_clear","id":4})", R"({"id":4,"ok":true})"},
        {R"({"cmd":"sio_burst_stats"})",
         R"({"id":0,"ok":true,"calls":0,"iters_total":0,"iter_max":0,"break_idle":0,"break_mode_clear":0,"break_capped":0,)"
         R"("fires_in_burst":0,"last_iters":0,"last_break_reason":"n/a"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

TEST_F(DebugSioCommands, StateAuditAndPacing) {
    const std::string pace = run_debug_request("pace_state");
    EXPECT_EQ(pace.rfind(R"({"id":0,"ok":true,"sio_model":"cycle_paced","sio_quantum_cycles":64,"timing_active":1,)", 0), 0u) << pace;
    EXPECT_NE(pace.find(R"("bus_owner":"none")"), std::string::npos);
    const std::string audit = run_debug_request("sio_arm_audit");
    EXPECT_NE(audit.find(R"("by_device":{"card":{"tx_total":0,)"), std::string::npos) << audit;
    EXPECT_NE(audit.find(R"(},"pad":{)"), std::string::npos);
    EXPECT_NE(audit.find(R"(},"none":{)"), std::string::npos);
    const std::string state = run_debug_request("sio_state");
    EXPECT_EQ(state.rfind(R"({"id":0,"ok":true,"sio_stat":"0x)", 0), 0u) << state;
    EXPECT_NE(state.find(R"("tx_writes":0,"tx_gated":0,"last_ctrl_on_tx":"0x0000"})"), std::string::npos) << state;
}

// The numbers after each `"key":` in a reply, in order.
std::vector<long long> all_of(const std::string& reply, const std::string& key) {
    std::vector<long long> values;
    const std::string needle = "\"" + key + "\":";
    for (size_t at = reply.find(needle); at != std::string::npos; at = reply.find(needle, at + 1))
        values.push_back(std::strtoll(reply.c_str() + at + needle.size(), nullptr, 10));
    return values;
}

// Ten byte records, slot i holding sequence number i.
void record_ten_bytes() {
    for (uint32_t i = 0; i < 10; ++i) {
        g_sio.seq = i;
        sio_diag_byte(uint8_t(0x40 + i), 0xFF, 0, 0, 0);
    }
    g_sio.seq = 10;
}

TEST_F(DebugSioCommands, ByteTraceWindows) {
    record_ten_bytes();
    struct Case {
        const char* request;
        std::vector<long long> seqs;
    };
    const Case cases[] = {
        {R"({"cmd":"sio_trace","count":0})", {9}},
        {R"({"cmd":"sio_trace","count":3})", {7, 8, 9}},
        {R"({"cmd":"sio_trace_window","seq":5,"before":8})", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {R"({"cmd":"sio_trace_window","seq":5,"before":8,"after":-1})", {0, 1, 2, 3, 4, 5}},
        {R"({"cmd":"sio_trace_window","seq":5,"before":-3,"after":2})", {5, 6, 7}},
        {R"({"cmd":"sio_trace_window","seq":12,"before":5})", {7, 8, 9}},
        {R"({"cmd":"sio_trace_window","seq":20,"before":5})", {}},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        const std::string entries = reply.substr(reply.find("\"entries\""));
        EXPECT_EQ(all_of(entries, "seq"), c.seqs) << c.request;
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"sio_trace","count":0})").rfind(R"({"id":0,"ok":true,"total":10,"count":1,"entries":[{"seq":9,"tx":"0x49",)", 0), 0u);
    EXPECT_EQ(run_debug_request(R"({"cmd":"sio_trace_window","seq":20})"),
              std::string(R"({"id":0,"ok":true,"total":10,"oldest":0,"seq":20,"entries":[],"emitted":0})") + "\n");
}

// The source filter applies inside the window of the newest records.
TEST_F(DebugSioCommands, InterruptRingFilterInsideTheWindow) {
    const uint8_t kinds[] = {1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 2, 2, 2, 1, 2};
    for (uint8_t kind : kinds) {
        ++g_sio.irq_count;
        g_sio.ack_kind = kind;
        sio_diag_irq(0x80, 0);
    }
    struct Case {
        const char* request;
        const char* head;
        const char* emitted;
    };
    const Case cases[] = {
        {R"({"cmd":"sio_irq_dump","src":1,"count":10})", R"({"id":0,"ok":true,"total":15,"shown":10,"src_filter":1,)", "3"},
        {R"({"cmd":"sio_irq_dump","src":2,"count":10})", R"({"id":0,"ok":true,"total":15,"shown":10,"src_filter":2,)", "7"},
        {R"({"cmd":"sio_irq_dump","count":10})", R"({"id":0,"ok":true,"total":15,"shown":10,"src_filter":-1,)", "10"},
        {R"({"cmd":"sio_irq_dump","src":1,"count":100})", R"({"id":0,"ok":true,"total":15,"shown":15,"src_filter":1,)", "8"},
        {R"({"cmd":"sio_irq_dump","src":0})", R"({"id":0,"ok":true,"total":15,"shown":15,"src_filter":0,)", "0"},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_EQ(reply.rfind(c.head, 0), 0u) << c.request << " " << reply.substr(0, 120);
        EXPECT_NE(reply.find(std::string("],\"emitted\":") + c.emitted + "}"), std::string::npos) << c.request;
    }
    const std::string cards = run_debug_request(R"({"cmd":"sio_irq_dump","src":1,"count":10})");
    EXPECT_EQ(all_of(cards, "seq"), (std::vector<long long>{6, 9, 13}));
}

TEST_F(DebugSioCommands, MaskTraceOnlyBitSevenClears) {
    for (uint32_t mask : {0x080u, 0x000u, 0x004u, 0x084u}) interrupt_write_mask_masked(mask, 0x7FF, 4);
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"imask_trace","only_b7c":1})",
         R"({"id":0,"ok":true,"bit7_sets":2,"bit7_clears":1,"total":4,"count":4,"entries":[{"old":"0x080","new":"0x000",)"},
        {R"({"cmd":"imask_trace","only_b7c":1,"count":2})",
         R"({"id":0,"ok":true,"bit7_sets":2,"bit7_clears":1,"total":4,"count":2,"entries":[]})"},
        {R"({"cmd":"imask_trace","count":0})",
         R"({"id":0,"ok":true,"bit7_sets":2,"bit7_clears":1,"total":4,"count":1,"entries":[{"old":"0x004","new":"0x084",)"},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << c.request << " " << reply;
    }
    EXPECT_EQ(all_of(run_debug_request(R"({"cmd":"imask_trace","only_b7c":1})"), "b7c"), (std::vector<long long>{1}));
}

}  // namespace

}  // namespace sio_commands_test
