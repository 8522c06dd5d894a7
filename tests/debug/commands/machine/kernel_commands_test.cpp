// Kernel commands: the guest's printed text, the guest-thread context ring and the shape-only
// kernel trace rows.
#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/memory/memory_fixture.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/commands/traces/trace_rings.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/clock/scheduler.h"

namespace kernel_commands_test {

namespace {

void reset_kernel() {
    psx_guest_tty_reset();
    for (PsxThreadCtxRecord& r : g_thread_ctx_ring) r = PsxThreadCtxRecord{};
    g_thread_ctx_ring_seq = 0;
    debug_server_set_cpu(nullptr);
}

class DebugKernel : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        reset_kernel();
    }
    void TearDown() override {
        reset_kernel();
        reset_debug_commands();
    }
};

TEST_F(DebugKernel, GuestTtyTail) {
    for (char c : std::string("Hi!\n")) psx_guest_tty_putchar(c);
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"guest_tty_dump","id":1})", R"({"id":1,"ok":true,"total":4,"tail":4,"hex":"4869210a"})"},
        {R"({"cmd":"guest_tty_dump","tail":2})", R"({"id":0,"ok":true,"total":4,"tail":2,"hex":"210a"})"},
        {R"({"cmd":"guest_tty_dump","tail":0})", R"({"id":0,"ok":true,"total":4,"tail":0,"hex":""})"},
        {R"({"cmd":"guest_tty_dump","tail":-5})", R"({"id":0,"ok":true,"total":4,"tail":0,"hex":""})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

TEST_F(DebugKernel, EventControlBlocksFromTheKernelTables) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"evcb_snapshot","id":1})"), "{\"id\":1,\"ok\":false,\"error\":\"no cpu ptr\"}\n");
    memtest::boot();
    CPUState cpu{};
    cpu.r[2] = 0x22;
    cpu.r[4] = 0x44;
    cpu.r[5] = 0x55;
    debug_server_set_cpu(&cpu);
    psx_write_word(0x120, 0x8000E000);
    psx_write_word(0x124, 0);
    psx_write_word(0x7514, 1234);
    const std::string empty = run_debug_request(R"({"cmd":"evcb_snapshot","id":2})");
    EXPECT_EQ(empty.rfind(R"({"id":2,"ok":true,"snapshot":{"seq":18446744073709551615,"fn_entry_seq":18446744073709551615,)"
                          R"("tag":"entry","evcb_base":"0x8000E000","evcb_total_bytes":0,"entry_count":0,"a0":"0x00000044",)"
                          R"("a1":"0x00000055","v0":"0x00000022","counter_7514":1234,)",
                          0),
              0u)
        << empty;
    EXPECT_EQ(empty.substr(empty.size() - 15), "\"entries\":[]}}\n");
    psx_write_word(0x124, 1000);
    for (uint32_t i = 0; i < 35; ++i) {
        for (uint32_t f = 0; f < 5; ++f) psx_write_word(0xE000 + i * 28 + 4 * f, i * 16 + f);
    }
    const std::string full = run_debug_request(R"({"cmd":"evcb_snapshot"})");
    EXPECT_NE(full.find(R"("evcb_total_bytes":1000,"entry_count":32,)"), std::string::npos) << full.substr(0, 300);
    EXPECT_NE(full.find(R"({"i":1,"class":"0x00000010","status":"0x00000011","spec":"0x00000012","mode":"0x00000013",)"
                        R"("fhandler":"0x00000014"})"),
              std::string::npos);
    EXPECT_NE(full.find("{\"i\":31,"), std::string::npos);
    EXPECT_EQ(full.find("{\"i\":32,"), std::string::npos);
}

TEST_F(DebugKernel, ThreadContextRingNewestOldestFirst) {
    for (uint32_t i = 0; i < 300; ++i) {
        g_thread_ctx_ring[i % PSX_SCHED_RING_CAPACITY] =
            PsxThreadCtxRecord{i, 10 + i, uint8_t(i & 1), {}, 0x8000E000 + i, 0x80010000, 0x801FFF00, 0x80020000, 0x404, 0x80030000};
        g_thread_ctx_ring_seq = i + 1;
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"thread_ctx_ring","count":2,"id":1})"),
              R"({"id":1,"ok":true,"total":300,"available":256,"entries":[)"
              R"({"seq":298,"frame":308,"op":"save","tcb":"0x8000E12A","resume_pc":"0x80010000","sp":"0x801FFF00","ra":"0x80020000",)"
              R"("sr":"0x00000404","epc":"0x80030000"},)"
              R"({"seq":299,"frame":309,"op":"restore","tcb":"0x8000E12B","resume_pc":"0x80010000","sp":"0x801FFF00","ra":"0x80020000",)"
              R"("sr":"0x00000404","epc":"0x80030000"}]})"
              "\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"thread_ctx_ring","count":0})"),
              "{\"id\":0,\"ok\":true,\"total\":300,\"available\":256,\"entries\":[]}\n");
    const std::string all = run_debug_request(R"({"cmd":"thread_ctx_ring","count":1000})");
    EXPECT_EQ(all.find("{\"seq\":43,"), std::string::npos);
    EXPECT_NE(all.find("\"entries\":[{\"seq\":44,"), std::string::npos) << "256 newest";
}

TEST_F(DebugKernel, UnrecordedTracesKeepTheirShapes) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"thread_trace","count":5,"tcb":"0x100","id":1})",
         R"({"id":1,"ok":true,"total":0,"available":0,"entries":[],"emitted":0,"oldest_seq":0})"},
        {R"({"cmd":"thread_trace_clear","id":2})", R"({"id":2,"ok":true})"},
        {R"({"cmd":"restore_trace"})", R"({"id":0,"ok":true,"total":0,"available":0,"entries":[]})"},
        {R"({"cmd":"restore_trace_window"})", R"({"id":0,"ok":false,"error":"missing byte_seq"})"},
        {R"({"cmd":"restore_trace_window","byte_seq":-2})", R"({"id":0,"ok":false,"error":"missing byte_seq"})"},
        {R"({"cmd":"restore_trace_window","byte_seq":77,"before":3})",
         R"({"id":0,"ok":true,"total":0,"available":0,"byte_seq":77,"entries":[],"emitted":0})"},
        {R"({"cmd":"restore_trace_clear"})", R"({"id":0,"ok":true})"},
        {R"({"cmd":"sreg_trace_dump","count":9})", R"({"id":0,"ok":true,"total":0,"available":0,"oldest_seq":0,"entries":[],"emitted":0})"},
        {R"({"cmd":"sreg_trace_find"})", R"({"id":0,"ok":true,"found":false,"total":0,"entries":[]})"},
        {R"({"cmd":"sreg_trace_stats"})", R"({"id":0,"ok":true,"total":0,"available":0,"capacity":262144})"},
        {R"({"cmd":"sreg_trace_clear"})", R"({"id":0,"ok":true})"},
        {R"({"cmd":"evcb_walk_stats"})",
         R"({"id":0,"ok":true,"total":0,"entry_count":0,"exit_count":0,"unwound_count":0,"pending_active":0,"ring_cap":4096,"max_entries":32})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

TEST_F(DebugKernel, EvcbWalkDumpNeedsItsRing) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"evcb_walk_dump","id":4})"), "{\"id\":4,\"ok\":false,\"error\":\"evcb ring not allocated\"}\n");
    debug_trace_rings_allocate();
    ASSERT_TRUE(debug_trace_ring_present(kRingEvcbWalk));
    EXPECT_EQ(run_debug_request(R"({"cmd":"evcb_walk_dump","count":3,"id":5})"),
              "{\"id\":5,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"shown\":0,\"snapshots\":[]}\n");
}

}  // namespace

}  // namespace kernel_commands_test
