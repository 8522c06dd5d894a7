// Instruction-watch and dirty-break commands: arming, refusals, the captures guest code fills and
// the call/return ring.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "debug/commands/machine/probes.h"
#include "debug/commands/machine/ram_read_watch.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/interpreter/callret_watch.h"
#include "runtime/interpreter/insn_watch.h"
#include "runtime/trace/fntrace.h"

namespace insn_watch_commands_test {

namespace {

void reset_watches() {
    g_insn_gate_lo = g_insn_gate_hi = 0;
    g_insn_freeze_addr = g_insn_freeze_nth = g_insn_freeze_count = 0;
    g_dirty_ram_insn_log_seq = 0;
    g_insn_log_frozen = 0;
    g_insn_freeze_on_target = g_freeze_snap_valid = g_freeze_snap_pc = g_freeze_snap_insn = g_freeze_snap_tcb = 0;
    for (uint32_t& r : g_freeze_snap_gpr) r = 0;
    g_s3_smear_lo = g_s3_smear_hi = g_s3_smear_excl = g_s3_smear_valid = 0;
    g_s3_smear_pc = g_s3_smear_insn = g_s3_smear_old = g_s3_smear_new = g_s3_smear_tgt = g_s3_smear_frame = 0;
    g_ra_load_watch = g_ra_load_snap_valid = g_ra_load_snap_pc = g_ra_load_snap_insn = 0;
    g_ra_load_snap_before_ra = g_ra_load_snap_srcaddr = 0;
    for (uint32_t& r : g_ra_load_snap_gpr) r = 0;
    g_callret_lo = g_callret_hi = 0;
    g_callret_seq = 0;
    for (CallretRecord& r : g_callret_ring) r = CallretRecord{};
}

class DebugInsnWatch : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        reset_watches();
    }
    void TearDown() override {
        reset_watches();
        reset_debug_commands();
    }
};

TEST_F(DebugInsnWatch, DirtyBreakRangeRefusals) {
    const struct {
        const char* request;
        const char* error;
    } cases[] = {
        {R"({"cmd":"dirty_break_range"})", "missing lo"},
        {R"({"cmd":"dirty_break_range","hi":"80020000"})", "missing lo"},
        {R"({"cmd":"dirty_break_range","lo":"80010000"})", "missing hi"},
        {R"({"cmd":"dirty_break_range","lo":"80010000","hi":"80010000"})", "invalid range"},
        {R"({"cmd":"dirty_break_range","lo":"80020000","hi":"80010000"})", "invalid range"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_debug_request(c.request), std::string("{\"id\":0,\"ok\":false,\"error\":\"") + c.error + "\"}\n") << c.request;
    }
    EXPECT_FALSE(debug_dirty_break_view().armed);
}

// The break range fires on the dispatch of guest code into it, with that call's return address.
TEST_F(DebugInsnWatch, ADispatchIntoTheBreakRangeIsCapturedAsItHappens) {
    memtest::boot();
    CPUState cpu{};
    memory_install_cpu_accessors(&cpu);
    psx_host_write_word(0x80020000u, 0x03E00008u);  // jr ra
    psx_host_write_word(0x80020004u, 0x00000000u);  // nop
    cpu.r[31] = 0x80011110u;
    debug_install_memory_hooks();
    debug_dirty_break_arm(0x80020000u, 0x80020010u);
    dirty_ram_dispatch(&cpu, 0x80020000u, 0x80011110u);
    dirty_ram_set_dispatch_watch(nullptr);
    memory_set_ram_read_watch_hook(nullptr, nullptr);
    const std::string hit = run_debug_request(R"({"cmd":"dirty_break_state"})");
    EXPECT_NE(hit.find("\"active\":false,"), std::string::npos) << hit;
    EXPECT_NE(hit.find("\"hits\":1,\"target\":\"0x80020000\",\"ra\":\"0x80011110\""), std::string::npos) << hit;
}

TEST_F(DebugInsnWatch, DirtyBreakArmsZeroesTheCaptureAndKeepsCountingHits) {
    CPUState cpu{};
    cpu.r[31] = 0x80011111u;
    cpu.r[29] = 0x801FFF00u;
    debug_dirty_break_arm(0x80020000u, 0x80030000u);
    ASSERT_EQ(debug_server_dirty_break_maybe_pause(0x80020010u, &cpu), 1);
    EXPECT_EQ(run_debug_request(R"({"cmd":"dirty_break_range","id":4,"lo":"0x80040000","hi":"80050000"})"),
              "{\"id\":4,\"ok\":true,\"active\":true,\"lo\":\"0x80040000\",\"hi\":\"0x80050000\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"dirty_break_state","id":5})"),
              "{\"id\":5,\"ok\":true,\"active\":true,\"lo\":\"0x80040000\",\"hi\":\"0x80050000\",\"hits\":1,\"target\":\"0x00000000\","
              "\"ra\":\"0x00000000\",\"a0\":\"0x00000000\",\"a1\":\"0x00000000\",\"a2\":\"0x00000000\",\"a3\":\"0x00000000\","
              "\"sp\":\"0x00000000\",\"frame\":0,\"paused\":false}\n");
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80040004u, &cpu), 1);
    const std::string hit = run_debug_request(R"({"cmd":"dirty_break_state"})");
    EXPECT_NE(hit.find("\"active\":false,"), std::string::npos) << hit;
    EXPECT_NE(hit.find("\"hits\":2,\"target\":\"0x80040004\",\"ra\":\"0x80011111\""), std::string::npos) << hit;
    EXPECT_NE(hit.find("\"sp\":\"0x801FFF00\""), std::string::npos) << hit;
    run_debug_request(R"({"cmd":"dirty_break_range","lo":"0","hi":"0x10"})");
    EXPECT_EQ(run_debug_request(R"({"cmd":"dirty_break_clear","id":6})"), "{\"id\":6,\"ok\":true}\n");
    EXPECT_FALSE(debug_dirty_break_view().armed);
}

TEST_F(DebugInsnWatch, GateAndFreezeSettings) {
    g_insn_gate_lo = 0x100;
    g_insn_gate_hi = 0x200;
    g_insn_freeze_count = 9;
    g_insn_log_frozen = 1;
    g_dirty_ram_insn_log_seq = 77;
    const struct {
        const char* request;
        const char* reply;
    } steps[] = {
        {R"({"cmd":"dirty_insn_gate","hi":"0x300"})", "{\"id\":0,\"ok\":true,\"gate_lo\":\"0x00000100\",\"gate_hi\":\"0x00000300\"}\n"},
        {R"({"cmd":"dirty_insn_gate","lo":"80"})", "{\"id\":0,\"ok\":true,\"gate_lo\":\"0x00000080\",\"gate_hi\":\"0x00000300\"}\n"},
        {R"({"cmd":"insn_freeze_status"})",
         "{\"id\":0,\"ok\":true,\"freeze_addr\":\"0x00000000\",\"nth\":0,\"count\":9,\"frozen\":1,\"insn_log_seq\":77}\n"},
        // The address is cut to 29 bits; nth defaults to 1; count and frozen reset.
        {R"({"cmd":"insn_freeze","addr":"0x80012340"})", "{\"id\":0,\"ok\":true,\"freeze_addr\":\"0x00012340\",\"nth\":1}\n"},
        {R"({"cmd":"insn_freeze_status"})",
         "{\"id\":0,\"ok\":true,\"freeze_addr\":\"0x00012340\",\"nth\":1,\"count\":0,\"frozen\":0,\"insn_log_seq\":77}\n"},
        {R"({"cmd":"insn_freeze","nth":5})", "{\"id\":0,\"ok\":true,\"freeze_addr\":\"0x00012340\",\"nth\":5}\n"},
        {R"({"cmd":"insn_freeze_target","target":"80015000"})", "{\"id\":0,\"ok\":true,\"freeze_on_target\":\"0x80015000\"}\n"},
        {R"({"cmd":"insn_freeze_target"})", "{\"id\":0,\"ok\":true,\"freeze_on_target\":\"0x80015000\"}\n"},
    };
    for (const auto& s : steps) EXPECT_EQ(run_debug_request(s.request), s.reply) << s.request;
}

TEST_F(DebugInsnWatch, FreezeTargetInvalidatesTheSnapshot) {
    g_freeze_snap_valid = 1;
    g_insn_log_frozen = 1;
    run_debug_request(R"({"cmd":"insn_freeze_target","target":"0x80010000"})");
    EXPECT_EQ(g_freeze_snap_valid, 0u);
    EXPECT_EQ(g_insn_log_frozen, 0);
}

TEST_F(DebugInsnWatch, SnapshotsListTheRegistersByName) {
    g_freeze_snap_valid = 1;
    g_freeze_snap_pc = 0x80010010u;
    g_insn_freeze_on_target = 0x80010000u;
    g_freeze_snap_gpr[19] = 0xDEADBEEFu;
    g_freeze_snap_gpr[31] = 0x80012345u;
    const std::string snap = run_debug_request(R"({"cmd":"insn_freeze_snapshot","id":2})");
    EXPECT_EQ(snap.rfind("{\"id\":2,\"ok\":true,\"valid\":1,\"pc\":\"0x80010010\",\"insn\":\"0x00000000\",\"tcb\":\"0x00000000\","
                         "\"target\":\"0x80010000\",\"regs\":{\"zero\":\"0x00000000\",\"at\":",
                         0),
              0u)
        << snap;
    EXPECT_NE(snap.find(",\"s3\":\"0xDEADBEEF\","), std::string::npos);
    EXPECT_EQ(snap.substr(snap.size() - 21), ",\"ra\":\"0x80012345\"}}\n");

    g_ra_load_snap_valid = 1;
    g_ra_load_snap_gpr[29] = 0x801FFFF0u;
    const std::string ra = run_debug_request(R"({"cmd":"ra_load_watch","value":"0x80099999"})");
    EXPECT_EQ(ra.rfind("{\"id\":0,\"ok\":true,\"watch\":\"0x80099999\",\"valid\":0,\"load_pc\":\"0x00000000\",\"insn\":\"0x00000000\","
                       "\"before_ra\":\"0x00000000\",\"src_addr\":\"0x00000000\",\"regs\":{\"zero\":",
                       0),
              0u)
        << ra;
    EXPECT_NE(ra.find(",\"sp\":\"0x801FFFF0\",\"fp\":"), std::string::npos);
    g_ra_load_snap_valid = 1;
    EXPECT_NE(run_debug_request(R"({"cmd":"ra_load_watch"})").find("\"watch\":\"0x80099999\",\"valid\":1,"), std::string::npos);
}

TEST_F(DebugInsnWatch, S3SmearWatch) {
    g_s3_smear_valid = 1;
    g_s3_smear_old = 5;
    EXPECT_EQ(run_debug_request(R"({"cmd":"s3_smear_watch"})"),
              "{\"id\":0,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\",\"excl\":\"0x00000000\",\"valid\":1,"
              "\"pc\":\"0x00000000\",\"insn\":\"0x00000000\",\"s3_old\":\"0x00000005\",\"s3_new\":\"0x00000000\","
              "\"call_target\":\"0x00000000\",\"frame\":0}\n");
    const std::string armed = run_debug_request(R"({"cmd":"s3_smear_watch","lo":"80010000","hi":"80020000","excl":"80010040"})");
    EXPECT_NE(armed.find("\"armed\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\",\"excl\":\"0x80010040\",\"valid\":0,"),
              std::string::npos)
        << armed;
    const std::string lo_only = run_debug_request(R"({"cmd":"s3_smear_watch","lo":"80010000"})");
    EXPECT_NE(lo_only.find("\"armed\":false,\"lo\":\"0x80010000\",\"hi\":\"0x00000000\",\"excl\":\"0x00000000\""), std::string::npos)
        << lo_only;
}

TEST_F(DebugInsnWatch, CallretWatchArguments) {
    const std::string armed_reply = "{\"id\":0,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\",\"armed\":true}\n";
    const std::string disarmed = "{\"id\":0,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"}\n";
    const struct {
        const char* request;
        std::string reply;
        uint32_t lo, hi;
    } cases[] = {
        {R"({"cmd":"callret_watch","lo":"80010000","hi":"80020000"})", armed_reply, 0x80010000u, 0x80020000u},
        {R"({"cmd":"callret_watch","lo":"80030000","hi":"80020000"})",
         "{\"id\":0,\"ok\":true,\"lo\":\"0x80030000\",\"hi\":\"0x80020000\",\"armed\":false,\"note\":\"empty window (hi <= lo) - NOT "
         "recording\"}\n",
         0x80030000u, 0x80020000u},
        {R"({"cmd":"callret_watch","lo":"80050000"})",
         "{\"id\":0,\"ok\":false,\"error\":\"lo without hi\",\"armed\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\",\"note\":\"pass "
         "BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged\"}\n",
         0x80010000u, 0x80020000u},
        {R"({"cmd":"callret_watch","lo":"0"})",
         "{\"id\":0,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\",\"note\":\"disarmed (legacy lo=0 spelling; "
         "prefer disarm=true)\"}\n",
         0, 0},
        {R"({"cmd":"callret_watch","disarm":true,"lo":"80010000","hi":"80020000"})", disarmed, 0, 0},
        {R"({"cmd":"callret_watch","disarm":1})", disarmed, 0, 0},
        {R"({"cmd":"callret_watch","disarm":"1"})", disarmed, 0, 0},
    };
    for (const auto& c : cases) {
        g_callret_lo = 0x80010000u;
        g_callret_hi = 0x80020000u;
        g_callret_seq = 5;
        EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
        EXPECT_EQ(g_callret_lo, c.lo) << c.request;
        EXPECT_EQ(g_callret_hi, c.hi) << c.request;
    }
    g_callret_seq = 5;
    run_debug_request(R"({"cmd":"callret_watch","disarm":0})");  // lists, changes nothing
    EXPECT_EQ(g_callret_seq, 5u);
}

TEST_F(DebugInsnWatch, CallretWatchListsTheNewest64) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"callret_watch"})"),
              "{\"id\":0,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\",\"total\":0,\"entries\":[]}\n");
    g_callret_lo = 0x80010000u;
    g_callret_hi = 0x80020000u;
    for (uint64_t seq = 0; seq < 100; ++seq) {
        CallretRecord& r = g_callret_ring[seq % CALLRET_RING_SIZE];
        r = CallretRecord{};
        r.cycle = 1000 + seq;
        r.site_pc = 0x80010000u + uint32_t(seq) * 4;
        r.last_func = 0x80040000u;
    }
    g_callret_seq = 100;
    const std::string reply = run_debug_request(R"({"cmd":"callret_watch","id":3})");
    EXPECT_EQ(reply.rfind("{\"id\":3,\"ok\":true,\"armed\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\",\"total\":100,\"entries\":["
                          "{\"cyc\":1036,\"f\":0,\"pc\":\"0x80010090\",\"tgt\":\"0x00000000\",\"path\":0,",
                          0),
              0u)
        << reply.substr(0, 300);
    size_t entries = 0;
    for (size_t at = reply.find("{\"cyc\":"); at != std::string::npos; at = reply.find("{\"cyc\":", at + 1)) ++entries;
    EXPECT_EQ(entries, 64u);
    EXPECT_NE(reply.find("{\"cyc\":1099,"), std::string::npos);
    EXPECT_EQ(reply.substr(reply.size() - 28), "\"last_func\":\"0x80040000\"}]}\n");
}

}  // namespace

}  // namespace insn_watch_commands_test
