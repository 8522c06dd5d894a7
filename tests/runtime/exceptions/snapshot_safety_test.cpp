// Snapshot safety answers, the resynchronisation after a load, the resume-timing record and the
// delivery diagnostics (context ring print, co-simulation hash).
#include "exception_fixture.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/irq_context.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_backend.h"

namespace snapshot_safety_test {

using namespace exctest;

namespace {

TEST(SnapshotSafety, NoPumpSiteIsSafeAnywhere) {
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0), 1);
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x80010002), 1);
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe(), 1);
}

TEST(SnapshotSafety, HostCallsForModsAreNeverSafe) {
    psx_snapshot_host_call_end();
    EXPECT_EQ(psx_snapshot_host_call_depth(), 0u);
    psx_snapshot_host_call_begin();
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x80010000), 0);
    psx_snapshot_host_call_end();
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x80010000), 1);
    PsxExceptionHooks h = {};
    h.mod_function_entry_active = [] { return 1; };
    psx_exception_set_hooks(&h);
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0x80010000), 0);
    psx_exception_set_hooks(nullptr);
}

struct SiteCase {
    int site;
    uint32_t safe_pc;
    uint32_t asked_pc;
    int safe;
};

class PumpSite : public ::testing::TestWithParam<SiteCase> {};

TEST_P(PumpSite, AnswersFromTheSiteTable) {
    g_cosim_dirty_pump_site = GetParam().site;
    g_dirty_safe_resume_pc = GetParam().safe_pc;
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(GetParam().asked_pc), GetParam().safe);
    EXPECT_EQ(psx_irq_resume_context_snapshot_site(), static_cast<uint32_t>(GetParam().site));
    EXPECT_EQ(psx_irq_resume_context_snapshot_pc(), GetParam().safe_pc);
}

INSTANTIATE_TEST_SUITE_P(Sites, PumpSite,
                         ::testing::Values(SiteCase{3, 0x80010000, 0x80010000, 1},
                                           SiteCase{3, 0x80010000, 0x00010000, 1},  // compared physically
                                           SiteCase{5, 0x80010000, 0x80010000, 0},
                                           SiteCase{6, 0x80010000, 0x80010000, 1},
                                           SiteCase{7, 0x80010000, 0x80010000, 0},
                                           SiteCase{1, 0x80010000, 0x80010004, 0},  // another PC
                                           SiteCase{1, 0x80010002, 0x80010002, 0},  // unaligned
                                           SiteCase{1, 0, 0x80010000, 0}));         // no safe PC

// A call chain of interpreter runs resumes flat from any PC; one with translated callers does not.
TEST(SnapshotSafety, NestedDispatchesAreSafeOnlyWhenEveryGuestAddressIsInterpreted) {
    static const PsxBiosImage image = {};
    static const PsxBiosBackend interpreted = {&image, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call,
                                               nullptr, 0, nullptr, 0, nullptr};
    static const PsxBiosBackend translated = {&image, [](CPUState*, uint32_t) {}, nullptr, nullptr, 0, nullptr, 0,
                                              nullptr};
    g_cosim_dirty_pump_site = 1;
    g_dirty_safe_resume_pc = 0xBFC01204u;
    struct Case {
        const PsxBiosBackend* backend;
        int depth;
        int safe;
    };
    for (const Case& c : {Case{&translated, 1, 1}, Case{&translated, 3, 0}, Case{&interpreted, 1, 1},
                          Case{&interpreted, 6, 1}}) {
        ASSERT_EQ(psx_bios_activate(c.backend), 1);
        g_psx_dispatch_depth = c.depth;
        EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0xBFC01204u), c.safe)
            << (c.backend == &interpreted ? "interpreted" : "translated") << " depth " << c.depth;
    }
    g_psx_bios_hle_hook = [](CPUState*, uint32_t) { return 0; };  // a kernel HLE call may be under way
    EXPECT_EQ(psx_irq_resume_context_snapshot_safe_at(0xBFC01204u), 0);
    g_psx_bios_hle_hook = nullptr;
    g_psx_dispatch_depth = 0;
    g_cosim_dirty_pump_site = 0;
    g_dirty_safe_resume_pc = 0;
}

TEST_F(Delivery, ResyncWithoutARecordLeavesNothingBehind) {
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    guest_code()[kHandler] = [](CPUState*, uint32_t) {};  // acknowledges nothing: long cooldown
    psx_check_interrupts_at(&cpu, 0x80010000);
    EXPECT_EQ(psx_interrupt_cooldown_active(), 1);
    g_dirty_safe_resume_pc = 0x80010000;
    interrupts_resync_after_restore();
    EXPECT_EQ(psx_interrupt_cooldown_active(), 0);
    EXPECT_EQ(psx_defer_switch_pending(), 0);
    EXPECT_EQ(g_dirty_safe_resume_pc, 0u);
    EXPECT_EQ(psx_last_irq_check_cycle(), ~0ull);
}

TEST_F(Delivery, ResumeTimingRecordSurvivesTheNextResyncOnly) {
    psx_advance_cycles(1000);
    const PsxResumeTiming record = {5000, 3, 777, kTcb0, kTcb1, 7};
    interrupts_resume_timing_set(&record);
    interrupts_resync_after_restore();
    PsxResumeTiming got = {};
    interrupts_resume_timing_get(&got);
    EXPECT_EQ(got.cooldown_cycle, 5000u);
    EXPECT_EQ(got.sio_seq, 3u);
    EXPECT_EQ(got.sio_cycle, 777u);
    EXPECT_EQ(got.defer_from_tcb, kTcb0);
    EXPECT_EQ(got.defer_to_tcb, kTcb1);
    EXPECT_EQ(got.defer_flag, 1u);
    EXPECT_EQ(psx_defer_switch_pending(), 1);
    interrupts_resync_after_restore();
    interrupts_resume_timing_get(&got);
    EXPECT_EQ(got.cooldown_cycle, 0u);
    EXPECT_EQ(got.sio_cycle, psx_get_cycle_count());
    EXPECT_EQ(got.defer_flag, 0u);
    interrupts_resume_timing_set(nullptr);
    interrupts_resume_timing_get(nullptr);
}

TEST_F(Delivery, LastVblankContextIsPrintedOnlyAfterADelivery) {
    testing::internal::CaptureStderr();
    interrupts_log_last_vblank_irqctx("frame");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    i_mask = 1;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    psx_check_interrupts_at(&cpu, 0x80010000);
    testing::internal::CaptureStderr();
    interrupts_log_last_vblank_irqctx(nullptr);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.rfind("psxzorv: rb irqctx ? vb seq=0 cyc=", 0), 0u) << line;
    EXPECT_NE(line.find("epc=80010000"), std::string::npos) << line;
}

TEST_F(Delivery, CosimHashIsFnvOverTheTimingState) {
    uint32_t since = 1, in_exc = 1;
    interrupts_cosim_dump(&since, &in_exc);
    EXPECT_EQ(in_exc, 0u);
    uint32_t seq = 0;
    uint64_t sio_cycle = 0;
    interrupts_sio_activity_get(&seq, &sio_cycle);
    uint64_t expected = 0xCBF29CE484222325ull;
    auto mix = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            expected ^= (v >> (8 * i)) & 0xFF;
            expected *= 0x100000001B3ull;
        }
    };
    mix(since, 4);
    mix(sio_cycle, 8);
    mix(0, 1);
    EXPECT_EQ(interrupts_cosim_hash(0xCBF29CE484222325ull), expected);
}

}  // namespace

}  // namespace snapshot_safety_test
