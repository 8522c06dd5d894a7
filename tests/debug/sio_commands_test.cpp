// Serial-port commands: empty rings, required arguments and the fixed pacing report; the rings
// over a real pad poll are checked against the product (product_port_test).
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_diag.h"
#include "runtime/exceptions/interrupts.h"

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

}  // namespace
