// Function-trace commands over dispatches fed through the per-dispatch hook: the target list, the
// entry ring's newest-first and window walks, the stack-domain ring and the dispatch tail.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "debug/commands/machine/probes.h"
#include "runtime/cpu_state.h"
#include "runtime/trace/fntrace.h"

namespace fntrace_commands_test {

namespace {

void reset_trace() {
    fntrace_arm_clear();
    fntrace_clear();
    fntrace_reset_for_test();
    g_disp_tail_seq = 0;
    g_insn_log_frozen = 0;
}

class DebugFntrace : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        reset_trace();
    }
    void TearDown() override {
        reset_trace();
        reset_debug_commands();
    }
    void dispatch(uint32_t target, uint32_t a0, uint32_t sp = 0x801FFF00) {
        cpu_.r[4] = a0;
        cpu_.r[29] = sp;
        cpu_.r[31] = 0x80010100;
        fntrace_record(&cpu_, target);
    }
    CPUState cpu_{};
};

int entries(const std::string& reply, const char* key = "{\"seq\":") {
    int n = 0;
    for (size_t at = reply.find(key); at != std::string::npos; at = reply.find(key, at + 1)) ++n;
    return n;
}

TEST_F(DebugFntrace, ArmListAndClear) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"fntrace_arm","id":1})", R"({"id":1,"ok":false,"error":"missing target"})"},
        {R"({"cmd":"fntrace_arm","target":"0x80020000"})", R"({"id":0,"ok":true,"target":"0x80020000","armed":1})"},
        {R"({"cmd":"fntrace_arm","target":"80020000"})", R"({"id":0,"ok":true,"target":"0x80020000","armed":1})"},
        {R"({"cmd":"fntrace_arm","target":"0X80030000"})", R"({"id":0,"ok":true,"target":"0x80030000","armed":2})"},
        {R"({"cmd":"fntrace_armed","id":2})", R"({"id":2,"ok":true,"count":2,"targets":["0x80020000","0x80030000"]})"},
        {R"({"cmd":"fntrace_arm","target":"0","id":3})", R"({"id":3,"ok":true})"},
        {R"({"cmd":"fntrace_armed"})", R"({"id":0,"ok":true,"count":0,"targets":[]})"},
        {R"({"cmd":"fntrace_arm_clear","id":4})", R"({"id":4,"ok":true})"},
        {R"({"cmd":"fntrace_clear","id":5})", R"({"id":5,"ok":true})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
    for (uint32_t i = 0; i < 33; ++i) fntrace_arm(0x80040000 + 4 * i);
    EXPECT_EQ(run_debug_request(R"({"cmd":"fntrace_arm","target":"0x80050000"})"),
              "{\"id\":0,\"ok\":true,\"target\":\"0x80050000\",\"armed\":32}\n");
}

TEST_F(DebugFntrace, DumpNewestFirstOrThroughAWindow) {
    fntrace_arm(0x80020000);
    fntrace_arm(0x80030000);
    for (uint32_t i = 0; i < 6; ++i) dispatch(i % 3 == 2 ? 0x80030000 : 0x80020000, i);
    dispatch(0x80099999, 99);  // not armed
    const std::string newest = run_debug_request(R"({"cmd":"fntrace_dump","count":2,"id":1})");
    EXPECT_EQ(newest.rfind(R"({"id":1,"ok":true,"total":6,"available":6,"seq_lo":0,"seq_hi":0,"target_lo":"0x00000000",)"
                           R"("target_hi":"0xFFFFFFFF","armed":2,"entries":[{"seq":5,"target":"0x80030000","ra":"0x80010100",)"
                           R"("a0":"0x00000005",)",
                           0),
              0u)
        << newest;
    EXPECT_NE(newest.find(R"(},{"seq":4,"target":"0x80020000",)"), std::string::npos);
    EXPECT_EQ(newest.substr(newest.size() - 16), "}],\"emitted\":2}\n");

    struct Case {
        const char* request;
        const char* head;
        int emitted;
        const char* first;
    };
    const Case cases[] = {
        {R"({"cmd":"fntrace_dump","seq_lo":1,"seq_hi":3})", "\"seq_lo\":1,\"seq_hi\":3,", 2, "{\"seq\":1,"},
        {R"({"cmd":"fntrace_dump","seq_lo":"0x4"})", "\"seq_lo\":4,\"seq_hi\":6,", 2, "{\"seq\":4,"},
        {R"({"cmd":"fntrace_dump","seq_lo":100,"seq_hi":0})", "\"seq_lo\":6,\"seq_hi\":6,", 0, nullptr},
        {R"({"cmd":"fntrace_dump","seq_hi":99})", "\"seq_lo\":0,\"seq_hi\":6,", 6, "{\"seq\":0,"},
        {R"({"cmd":"fntrace_dump","target_lo":"0x80030000","target_hi":"0x80030001"})", "\"seq_lo\":0,\"seq_hi\":0,", 2,
         "{\"seq\":5,"},
        {R"({"cmd":"fntrace_dump","count":0})", "\"seq_lo\":0,\"seq_hi\":0,", 1, "{\"seq\":5,"},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_NE(reply.find(c.head), std::string::npos) << c.request << "\n" << reply;
        EXPECT_EQ(entries(reply), c.emitted) << c.request;
        EXPECT_NE(reply.find(",\"emitted\":" + std::to_string(c.emitted) + "}"), std::string::npos) << c.request;
        if (c.first != nullptr) { EXPECT_EQ(reply.find("{\"seq\":"), reply.find(c.first)) << c.request; }
    }
}

TEST_F(DebugFntrace, StackDomainRingAndDispatchTail) {
    for (uint32_t i = 0; i < 200; ++i) dispatch(0x80020000 + 4 * i, i, i % 2 ? 0x801FFF00 : 0x800EFF00);
    const std::string tail = run_debug_request(R"({"cmd":"disp_ring","count":1000,"id":1})");
    EXPECT_EQ(entries(tail), 128);
    EXPECT_EQ(tail.rfind(R"({"id":1,"ok":true,"total":200,"entries":[{"seq":72,"cycle":)", 0), 0u) << tail.substr(0, 120);
    EXPECT_NE(tail.find(R"("target":"0x8002031C","ra":"0x80010100","sp":"0x801FFF00"}]})"), std::string::npos);
    EXPECT_EQ(entries(run_debug_request(R"({"cmd":"disp_ring","count":0})")), 1);

    const std::string sp = run_debug_request(R"({"cmd":"sp_ring","count":2})");
    EXPECT_EQ(sp.rfind(R"({"id":0,"ok":true,"total":199,"entries":[{"seq":197,)", 0), 0u) << sp.substr(0, 120);
    EXPECT_NE(sp.find(R"("prev_sp":"0x800EFF00","new_sp":"0x801FFF00","target":"0x8002031C","ra":"0x80010100","tcb":)"),
              std::string::npos)
        << sp;
    EXPECT_EQ(entries(sp), 2);
    EXPECT_EQ(entries(run_debug_request(R"({"cmd":"sp_ring","count":1000})")), 199);
}

TEST_F(DebugFntrace, UnknownDispatchTailAndSummary) {
    for (uint32_t i = 0; i < 3; ++i) psx_unknown_dispatch_record(0x80050000 + 4 * (i % 2), 0x50000 + 4 * (i % 2), 0x80010000, i, 0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"unknown_dispatch_log","tail":10,"id":1})"),
              R"({"id":1,"ok":true,"total":3,"unique":2,"tail":3,"entries":[)"
              R"({"seq":0,"addr":"0x80050000","phys":"0x00050000","ra":"0x80010000","a0":"0x00000000","a1":"0x00000000","frame":0},)"
              R"({"seq":1,"addr":"0x80050004","phys":"0x00050004","ra":"0x80010000","a0":"0x00000001","a1":"0x00000000","frame":0},)"
              R"({"seq":2,"addr":"0x80050000","phys":"0x00050000","ra":"0x80010000","a0":"0x00000002","a1":"0x00000000","frame":0}]})"
              "\n");
    const std::string summary = R"({"id":0,"ok":true,"total":3,"unique":2,"summary":[{"phys":"0x00050000","count":2},)"
                                R"({"phys":"0x00050004","count":1}]})"
                                "\n";
    EXPECT_EQ(run_debug_request(R"({"cmd":"unknown_dispatch_log"})"), summary);
    EXPECT_EQ(run_debug_request(R"({"cmd":"unknown_dispatch_log","tail":"x"})"), summary) << "rebuilt from the ring";
    // Past the ring's size a summary counts only the misses still held.
    for (uint32_t i = 0; i < 65536; ++i) psx_unknown_dispatch_record(0x80060000, 0x60000, 0, 0, 0);
    const std::string first = run_debug_request(R"({"cmd":"unknown_dispatch_log"})");
    EXPECT_NE(first.find(R"("summary":[{"phys":"0x00060000","count":65536},{"phys":"0x00050000","count":2},)"), std::string::npos)
        << first;
    const std::string second = run_debug_request(R"({"cmd":"unknown_dispatch_log"})");
    EXPECT_NE(second.find(R"("unique":1,"summary":[{"phys":"0x00060000","count":65536}])"), std::string::npos) << second;
}

}  // namespace

}  // namespace fntrace_commands_test
