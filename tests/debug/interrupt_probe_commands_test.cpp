// Interrupt, freeze and probe commands: the freeze diagnosis, the interrupt-context ring and
// statistics, the freeze frame, the cycle watch and the PC-probe table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/debug_reply.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/machine/probes.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/irq_context.h"

namespace interrupt_probe_commands_test {

namespace {

class DebugInterruptProbe : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        reset_debug_commands();
        std::memset(g_irqctx_ring, 0, sizeof g_irqctx_ring);
        g_irqctx_seq = 0;
        g_exc_exits_total = 0;
        g_exc_cycles_total = 0;
        std::memset(g_exc_src_deliveries, 0, sizeof g_exc_src_deliveries);
        std::memset(g_exc_src_cycles, 0, sizeof g_exc_src_cycles);
        g_nestgate_depth = 0;
        i_stat = 0;
        i_mask = 0;
    }
};

// The member names of a reply in order.
std::string keys_of(const std::string& reply) {
    std::string keys;
    for (size_t at = reply.find("\"", 0); at != std::string::npos; at = reply.find("\"", at + 1)) {
        const size_t close = reply.find('"', at + 1);
        if (close == std::string::npos) break;
        if (close + 1 < reply.size() && reply[close + 1] == ':') keys += reply.substr(at + 1, close - at - 1) + " ";
        at = close;
    }
    return keys;
}

TEST_F(DebugInterruptProbe, FreezeCheckMembersAndWindow) {
    i_stat = 0x5;
    i_mask = 0x7FF;
    g_nestgate_depth = 2;
    const std::string reply = run_debug_request(R"({"cmd":"freeze_check","window":0,"id":4})");
    EXPECT_EQ(keys_of(reply),
              "id ok current_func last_store_pc total_checks dispatch_count in_exception post_exception_cooldown "
              "exception_entries exception_reentry_blocks sio_irq_pending sio_irq_countdown sio_stat sio_ctrl "
              "sio_card_active i_stat i_mask async_rfe_resume_pc dirty_safe_resume_pc async_rfe_set async_rfe_fire "
              "reach_dirty reach_traps reach_async dirty_ram_blocks dirty_ram_insns dirty_ram_aborts "
              "dirty_ram_guard_yields slice_fired slice_irq_taken slice_block slice_first_pc slice_first_insn "
              "slice_committed slice_istat slice_imask slice_sr slice_entry_deliverable fn_entry_total sio_irq_total "
              "sio_byte_seq mc_max_state mc_aborts mc_read_done tx_writes psx_cycle_count frame_count paused "
              "step_count run_to client_connected window recent_func_min recent_func_max recent_total pczero_count "
              "pczero_addr pczero_ra pczero_in_exc pczero_async_rfe pczero_dirty_safe nestgate_depth nestgate_rfepend "
              "nestgate_escreason nestgate_iec hist ");
    EXPECT_NE(reply.find("\"i_stat\":\"0x00000005\",\"i_mask\":\"0x000007FF\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"window\":1,"), std::string::npos);
    EXPECT_NE(reply.find("\"nestgate_depth\":2,"), std::string::npos);
    EXPECT_EQ(reply.substr(reply.size() - 12), ",\"hist\":[]}\n");
    EXPECT_NE(run_debug_request(R"({"cmd":"freeze_check","window":100000})").find("\"window\":65536,"), std::string::npos);
    EXPECT_NE(run_debug_request("freeze_check").find("\"window\":256,"), std::string::npos);
}

TEST_F(DebugInterruptProbe, InterruptContextRingWindowAndFrames) {
    for (uint64_t seq = 0; seq < 4100; ++seq) {
        PsxIrqContextRecord& r = g_irqctx_ring[seq % PSX_IRQCTX_RING_CAPACITY];
        r = PsxIrqContextRecord{};
        r.seq = seq;
        r.frame = uint32_t(seq / 10);
        r.dma_depth = uint32_t(-1);
        r.take_pc = 0x80010000u + uint32_t(seq);
    }
    g_irqctx_seq = 4100;
    const std::string two = run_debug_request(R"({"cmd":"irqctx_ring","count":2,"id":1})");
    EXPECT_EQ(two.rfind(R"({"id":1,"ok":true,"total":4100,"entries":[{"seq":4098,"cycle":0,"frame":409,"vblank":0,"d44":"0x00000000",)"
                        R"("cdrom_active":0,"dma_depth":-1,"sr":"0x00000000",)",
                        0),
              0u)
        << two;
    EXPECT_NE(two.find(R"("take_pc":"0x80011003")"), std::string::npos);
    EXPECT_EQ(two.substr(two.size() - 16), "}],\"emitted\":2}"
                                           "\n");
    struct Case {
        const char* request;
        const char* emitted;
    };
    const Case cases[] = {
        {R"({"cmd":"irqctx_ring","count":0})", "\"emitted\":1}"},
        {R"({"cmd":"irqctx_ring","count":99999})", "\"emitted\":4096}"},
        {R"({"cmd":"irqctx_ring","count":4096,"frame_lo":409})", "\"emitted\":10}"},
        {R"({"cmd":"irqctx_ring","count":4096,"frame_lo":400,"frame_hi":401})", "\"emitted\":20}"},
        {R"({"cmd":"irqctx_ring","frame_lo":5000})", "\"emitted\":0}"},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_EQ(reply.substr(reply.size() - std::strlen(c.emitted) - 1), std::string(c.emitted) + "\n") << c.request;
    }
}

TEST_F(DebugInterruptProbe, InterruptStatisticsListTheTwelveSources) {
    g_irqctx_seq = 7;
    g_exc_exits_total = 6;
    g_exc_cycles_total = 900;
    g_exc_src_deliveries[0] = 5;
    g_exc_src_cycles[0] = 500;
    g_exc_src_deliveries[11] = 1;
    const std::string reply = run_debug_request(R"({"cmd":"irq_exc_stats","id":2})");
    EXPECT_NE(reply.find(R"(,"deliveries":7,"exits":6,"exc_cycles":900,"src":{"vblank":{"n":5,"cyc":500},"gpu":{"n":0,"cyc":0},)"
                         R"("cdrom":{"n":0,"cyc":0},"dma":{"n":0,"cyc":0},"tmr0":{"n":0,"cyc":0},"tmr1":{"n":0,"cyc":0},)"
                         R"("tmr2":{"n":0,"cyc":0},"sio0":{"n":0,"cyc":0},"sio1":{"n":0,"cyc":0},"spu":{"n":0,"cyc":0},)"
                         R"("lightpen":{"n":0,"cyc":0},"sw":{"n":1,"cyc":0}}})"
                         "\n"),
              std::string::npos)
        << reply;
    EXPECT_EQ(reply.rfind("{\"id\":2,\"ok\":true,\"cycle\":", 0), 0u);
}

TEST_F(DebugInterruptProbe, CaptureFreeze) {
    for (int f = 0; f < 5; ++f) debug_server_record_frame(0);
    ASSERT_EQ(debug_server_frame_count(), 5u);
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"capture_freeze"})", R"({"id":0,"ok":true,"freeze_frame":0,"cur_frame":5,"frozen":0})"},
        {R"({"cmd":"capture_freeze","frame":0})", R"({"id":0,"ok":true,"freeze_frame":0,"cur_frame":5,"frozen":0})"},
        {R"({"cmd":"capture_freeze","frame":6})", R"({"id":0,"ok":true,"freeze_frame":6,"cur_frame":5,"frozen":0})"},
        {R"({"cmd":"capture_freeze","frame":5})", R"({"id":0,"ok":true,"freeze_frame":5,"cur_frame":5,"frozen":1})"},
        {R"({"cmd":"capture_freeze","frame":-3})", R"({"id":0,"ok":true,"freeze_frame":5,"cur_frame":5,"frozen":1})"},
        {R"({"cmd":"capture_freeze","id":9})", R"({"id":9,"ok":true,"freeze_frame":5,"cur_frame":5,"frozen":1})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

TEST_F(DebugInterruptProbe, CycleWatchThroughThePort) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"cyc_watch","id":1})"), "{\"id\":1,\"ok\":false,\"error\":\"cyc_watch requires pc\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"cyc_watch_dump"})"),
              R"({"id":0,"ok":true,"anchor":"0x00000000","anchor_phys":"0x00000000","end":"0x00000000","end_phys":"0x00000000",)"
              R"("region":0,"armed":0,"max_hits":16,"hits":0,"entries":[]})"
              "\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"cyc_watch","pc":"80010000","n":5000})"),
              R"({"id":0,"ok":true,"anchor":"0x80010000","anchor_phys":"0x00010000","end":"0x00000000","end_phys":"0x00000000",)"
              R"("region":0,"max_hits":1024})"
              "\n");
    for (int i = 0; i < 1100; ++i) {
        debug_server_dirty_break_maybe_pause(0x80010000u, nullptr);
        debug_server_dirty_break_maybe_pause(0x80020000u, nullptr);
    }
    const std::string full = run_debug_request("cyc_watch_dump");
    EXPECT_NE(full.find(R"("region":0,"armed":0,"max_hits":1024,"hits":1024,"entries":[{"hit_index":0,"pc":"0x00010000","cycles":)"),
              std::string::npos)
        << full.substr(0, 300);
    EXPECT_NE(full.find(R"({"hit_index":1023,"pc":"0x00010000")"), std::string::npos);
    EXPECT_EQ(run_debug_request(R"({"cmd":"cyc_watch","pc":"0x80010000","end":"0xA0010100","n":0})"),
              R"({"id":0,"ok":true,"anchor":"0x80010000","anchor_phys":"0x00010000","end":"0xA0010100","end_phys":"0x00010100",)"
              R"("region":1,"max_hits":1})"
              "\n");
    EXPECT_NE(run_debug_request("cyc_watch_dump").find(R"("armed":1,"max_hits":1,"hits":0,"entries":[]})"), std::string::npos);
    EXPECT_EQ(run_debug_request(R"({"cmd":"cyc_watch_clear","id":3})"), "{\"id\":3,\"ok\":true}\n");
    EXPECT_NE(run_debug_request("cyc_watch_dump").find(R"("anchor":"0x00000000","anchor_phys":"0x00000000","end":"0x00000000",)"
                                                       R"("end_phys":"0x00000000","region":0,"armed":0,"max_hits":1,"hits":0,"entries":[]})"),
              std::string::npos);
}

TEST_F(DebugInterruptProbe, PcProbeTable) {
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"pc_probe_arm","kw_intro":0,"id":1})",
         R"({"id":1,"ok":false,"error":"pc_probe_arm needs pcs=... and/or kw_intro=1..5"})"},
        // The preset lists are title data this build does not have.
        {R"({"cmd":"pc_probe_arm","kw_intro":2})", R"({"id":0,"ok":false,"error":"pc_probe_arm needs pcs=... and/or kw_intro=1..5"})"},
        {R"({"cmd":"pc_probe_dump"})", R"({"id":0,"ok":true,"armed":0,"n_pcs":0,"sample_max":32,"samples_n":0,"slots":[],"samples":[]})"},
        {R"({"cmd":"pc_probe_arm","pcs":"0x80010000,0x80010004 0xA0010000","n":99,"kw_intro":3})",
         R"({"id":0,"ok":true,"armed":1,"n_pcs":2,"sample_max":64,"kw_intro":3})"},
        {R"({"cmd":"pc_probe_arm","pcs":"0x80010008","n":0})", R"({"id":0,"ok":true,"armed":1,"n_pcs":1,"sample_max":1,"kw_intro":0})"},
        {R"({"cmd":"pc_probe_dump"})",
         R"({"id":0,"ok":true,"armed":1,"n_pcs":1,"sample_max":1,"samples_n":0,"slots":[{"pc":"0x00010008","count":0,"t0_zero":0,)"
         R"("t0_nonzero":0,"last_t0":"0x00000000","last_fp":"0x00000000","last_v0":"0x00000000","last_mode":"0x00000000",)"
         R"("last_depth":"0x00000000","last_ot_base":"0x00000000","last_ot_index":"0x00000000","last_frame":0}],"samples":[]})"},
        {R"({"cmd":"pc_probe_clear","id":2})", R"({"id":2,"ok":true})"},
        {R"({"cmd":"pc_probe_dump"})", R"({"id":0,"ok":true,"armed":0,"n_pcs":0,"sample_max":1,"samples_n":0,"slots":[],"samples":[]})"},
        {R"({"cmd":"probe_trace","count":5,"id":3})", R"({"id":3,"ok":true,"total":0,"available":0,"entries":[]})"},
        {R"({"cmd":"probe_clear","id":4})", R"({"id":4,"ok":true})"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), std::string(c.reply) + "\n") << c.request;
}

}  // namespace

}  // namespace interrupt_probe_commands_test
