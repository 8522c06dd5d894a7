// Determinism self-check: configuration from the environment, whole windows over a deterministic
// machine (PASS), the injected fault (one cold "ram" mismatch, still PASS), a source of
// nondeterminism (FAIL), cancellations, netplay switching it off for good, the state queries, the
// overlay-load freeze, the host frame count across loads, and the button masher.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "gpu/gpu_registers.h"
#include "runtime/clock/host_frame.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/trace/fntrace.h"
#include "state/netplay.h"
#include "state/savestates/savestate_requests.h"
#include "state/savestates/savestate_slots.h"
#include "state/selfcheck.h"
#include "state/selfcheck_mash.h"
#include "state_fixture.h"
#include "support/scratch_dir.h"

namespace selfcheck_test {

namespace {

using namespace statetest;

constexpr uint32_t kPc = 0x80012000u;
constexpr int kFrameLimit = 3000;
const char* const kVariables[] = {"PSX_RB_SELFCHECK",      "PSX_RB_SELFCHECK_INTERVAL", "PSX_RB_SELFCHECK_SPAN",
                                  "PSX_RB_SELFCHECK_FAULT", "PSX_RB_SELFCHECK_PRIME",    "PSX_RB_SELFCHECK_MASH",
                                  "PSX_RB_SELFCHECK_MASH_RATE", "PSX_RB_SELFCHECK_MASH_SEED"};

void clear_env() {
    for (const char* v : kVariables) unsetenv(v);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Selfcheck : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        clear_env();
        // A window starts only while no savestate request is pending.
        savestate_requests_reset_for_test();
        savestate_slots_reset_for_test();
        psx_selfcheck_reset_for_test();
        psx_selfcheck_set_resume_for_test([](uint32_t) {});
        fntrace_restore_game_started(1);
        cpu.pc = kPc;
        host_frame = 0;
        psx_host_frame_counter_register(&host_frame);
    }
    void TearDown() override {
        psx_netplay_set_active_for_test(0);
        psx_host_frame_counter_register(nullptr);
        psx_selfcheck_reset_for_test();
        savestate_requests_reset_for_test();
        savestate_slots_reset_for_test();
        clear_env();
    }
    // The check's phase as the program reads it through the queries: 0 off, 1 waiting for a window,
    // 2 snapshot asked for, 3 recording, 4 re-simulating (a pass's load pending or running).
    static int phase() {
        if (!psx_selfcheck_enabled()) return 0;
        if (!psx_selfcheck_defer_present()) return 1;
        if (!psx_selfcheck_resim_active()) return 2;
        return psx_selfcheck_replay_input() ? 4 : 3;
    }
    // Starts the check with PSX_RB_SELFCHECK=1, span 4 and the given extra variables; the start
    // lines it wrote.
    std::string start(std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
        setenv("PSX_RB_SELFCHECK", "1", 1);
        setenv("PSX_RB_SELFCHECK_SPAN", "4", 1);
        for (const auto& [name, value] : extra) setenv(name, value, 1);
        testing::internal::CaptureStderr();
        psx_selfcheck_init(&cpu, kIntegrity, kEntry);
        return testing::internal::GetCapturedStderr();
    }
    // One frame of a guest whose work depends only on the machine, plus `noise` from outside it.
    void frame(uint32_t noise = 0) {
        ++host_frame;
        psx_selfcheck_poll(&cpu, kPc);
        uint32_t* ram = reinterpret_cast<uint32_t*>(memory_get_ram_ptr());
        ram[0x1000] = ram[0x1000] * 1664525u + 1013904223u;
        ram[0x1001] += noise;
        cpu.r[2] = ram[0x1000];
        psx_selfcheck_finish_frame(0);
        psx_selfcheck_flush_load();
    }
    // Frames until one window reported; the lines written meanwhile.
    std::string run_window(bool noisy = false) {
        std::string lines;
        uint32_t noise = 0;
        // A window reports with its totals: "(pass=N fail=N)".
        for (int i = 0; i < kFrameLimit && lines.find(" (pass=") == std::string::npos; ++i) {
            testing::internal::CaptureStderr();
            frame(noisy ? ++noise : 0);
            lines += testing::internal::GetCapturedStderr();
        }
        return lines;
    }
    uint64_t host_frame = 0;  // the frame loop's counter, one step per frame
};

TEST_F(Selfcheck, EnvironmentSettingsAreClamped) {
    const struct {
        const char* on;
        const char* interval;
        const char* span;
        const char* expect;  // the "enabled" line's settings, or empty when off
    } cases[] = {
        {"0", nullptr, nullptr, ""},
        {"", nullptr, nullptr, ""},
        {"yes", nullptr, nullptr, "interval=600 span=32 fault=0 prime=1 mash=0 rate=75 seed=12648430"},
        {"1", "50", "2", "interval=120 span=4 "},
        {"1", "121", "500", "interval=121 span=120 "},
        {"1", "5000000", "5", "interval=1000000 span=5 "},
    };
    for (const auto& c : cases) {
        clear_env();
        psx_selfcheck_reset_for_test();
        setenv("PSX_RB_SELFCHECK", c.on, 1);
        if (c.interval) setenv("PSX_RB_SELFCHECK_INTERVAL", c.interval, 1);
        if (c.span) setenv("PSX_RB_SELFCHECK_SPAN", c.span, 1);
        testing::internal::CaptureStderr();
        psx_selfcheck_init(&cpu, kIntegrity, kEntry);
        const std::string out = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.on);
        if (c.expect[0] == '\0') {
            EXPECT_EQ(psx_selfcheck_enabled(), 0);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(psx_selfcheck_enabled(), 1);
            EXPECT_TRUE(contains(out, std::string("psxzorv: selfcheck enabled ") + c.expect)) << out;
        }
    }
}

TEST_F(Selfcheck, ADeterministicMachinePassesEveryWindow) {
    start();
    for (int i = 0; i < 899; ++i) frame();
    EXPECT_EQ(phase(), 1) << "no window before boundary 900";
    const std::string out = run_window();
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 snap boundary=900 pc=0x80012000")) << out;
    EXPECT_TRUE(contains(out, "ambient-prime done — starting counted resims")) << out;
    EXPECT_TRUE(contains(out, "replay#2 begin pc=0x80012000 span=4 post_load MATCH parts=-")) << out;
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 PASS warm-resim(#2vs#3) 4/4; cold(#1vs#2) mismatched=0/4; "
                              "restore-drift 0/4 (pass=1 fail=0)\n"))
        << out;
    EXPECT_EQ(phase(), 1);
    const std::string second = run_window();
    EXPECT_TRUE(contains(second, "win#2 PASS")) << second;
}

TEST_F(Selfcheck, TheInjectedFaultShowsOneColdRamMismatchAndStillPasses) {
    start({{"PSX_RB_SELFCHECK_FAULT", "1"}});
    const std::string out = run_window();
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 fault injected idx=2\n")) << out;
    EXPECT_EQ(count(out, "COLD idx="), 1u) << out;
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 COLD idx=2 parts=ram raw_pc=")) << out;
    EXPECT_TRUE(contains(out, "PASS warm-resim(#2vs#3) 4/4; cold(#1vs#2) mismatched=1/4; restore-drift 0/4")) << out;
}

TEST_F(Selfcheck, NondeterminismFailsTheWindow) {
    start({{"PSX_RB_SELFCHECK_PRIME", "0"}});
    const std::string out = run_window(true);
    EXPECT_TRUE(contains(out, "DIVERGE idx=0 parts=ram")) << out;
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 FAIL warm-resim(#2vs#3) mismatched=4/4 first_idx=0; "
                              "cold(#1vs#2) mismatched=4/4 first_idx=0; restore-drift 4/4 (first idx=0 parts=ram)"))
        << out;
    EXPECT_TRUE(contains(out, "(pass=0 fail=1)")) << out;
}

TEST_F(Selfcheck, ASavestateDuringRecordingCancelsTheWindow) {
    testsupport::ScratchDir dir{"selfcheck"};
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < kFrameLimit && phase() != 3; ++i) frame();
    ASSERT_EQ(savestate_request_save(1), 1);
    frame();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 aborted (user savestate during record)\n")) << out;
    EXPECT_EQ(phase(), 1);
}

TEST_F(Selfcheck, NoWindowStartsIn24BitModeOrBeforeTheGameStarted) {
    start();
    const struct {
        bool depth24, started;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        gpu_write_gp1(c.depth24 ? 0x08000010u : 0x08000000u);
        fntrace_restore_game_started(c.started ? 1 : 0);
        for (int i = 0; i < 1000; ++i) frame();
        EXPECT_EQ(phase(), 1);
    }
    gpu_write_gp1(0x08000000u);
}

TEST(SelfcheckMash, OneDecisionPerBoundaryWithActiveLowPresses) {
    EXPECT_EQ(selfcheck_mash_step(0), 0xA5A5A5A5u);
    EXPECT_EQ(selfcheck_mash_step(1), 0x00042021u);
    selfcheck_mash_reset(true, 100, 12648430);
    const uint16_t allowed = 0x10 | 0x40 | 0x80 | 0x20 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x400 | 0x800 | 0x100 |
                             0x200 | 0x8;
    int pressed = 0;
    for (uint32_t b = 1; b <= 200; ++b) {
        const uint16_t word = selfcheck_mash_buttons(b);
        EXPECT_EQ(selfcheck_mash_buttons(b), word) << "a second call at one boundary decides nothing";
        EXPECT_EQ(uint16_t(~word) & ~allowed, 0) << b;
        pressed += word != 0xFFFF;
    }
    EXPECT_EQ(pressed, 200) << "rate 100 always presses";
    EXPECT_GT(selfcheck_mash_changes(), 0u);
    selfcheck_mash_reset(false, 75, 12648430);
}

// The queries change together, phase by phase: presents are deferred from the snapshot request
// on, the input locks exactly while re-simulating or recording, and the recorded input drives the
// pads only in re-simulation.
TEST_F(Selfcheck, QueriesFollowTheWindowsPhases) {
    std::vector<int> phases;
    auto check = [&] {
        EXPECT_EQ(psx_selfcheck_input_locked(), psx_selfcheck_resim_active()) << phase();
        EXPECT_TRUE(psx_selfcheck_enabled() || !psx_selfcheck_defer_present());
        EXPECT_TRUE(psx_selfcheck_defer_present() || !psx_selfcheck_resim_active()) << phase();
        EXPECT_TRUE(psx_selfcheck_resim_active() || !psx_selfcheck_replay_input()) << phase();
        if (phases.empty() || phases.back() != phase()) phases.push_back(phase());
    };
    check();
    start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 950; ++i) {
        // Between the frame step and the present, so that a pending load is seen before it runs.
        psx_selfcheck_poll(&cpu, kPc);
        check();
        psx_selfcheck_finish_frame(0);
        check();
        psx_selfcheck_flush_load();
    }
    testing::internal::GetCapturedStderr();
    std::string seen;
    for (int p : phases) seen += std::to_string(p);
    EXPECT_EQ(seen, "012341") << "one window: off, waiting, snapshot, recording, the passes, waiting again";
}

TEST_F(Selfcheck, OverlayLoadsAreFrozenForTheWholeWindow) {
    start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < kFrameLimit && phase() == 1; ++i) {
        EXPECT_EQ(overlay_loader_load_frozen(), 0);
        frame();
    }
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(overlay_loader_load_frozen(), 1) << "frozen at the window's start";
    testing::internal::GetCapturedStderr();
    const std::string out = run_window();
    EXPECT_TRUE(contains(out, "replay#1 begin pc=0x80012000 span=4 post_load")) << out;
    EXPECT_TRUE(contains(out, " ovl=0 freeze=1\n")) << "the loads run frozen: " << out;
    EXPECT_EQ(phase(), 1);
    EXPECT_EQ(overlay_loader_load_frozen(), 0) << "released at the window's end";
}

TEST_F(Selfcheck, ACancelledWindowReleasesTheFreeze) {
    testsupport::ScratchDir dir{"selfcheck"};
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < kFrameLimit && phase() != 3; ++i) frame();
    EXPECT_EQ(overlay_loader_load_frozen(), 1);
    ASSERT_EQ(savestate_request_save(1), 1);
    frame();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(out, "aborted (user savestate during record)")) << out;
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
}

int g_stopped = 0;

TEST_F(Selfcheck, NetplaySwitchesTheCheckOffForGoodInTheMiddleOfAWindow) {
    g_stopped = 0;
    SelfcheckHostHooks notices = {};
    notices.stopped = [] { ++g_stopped; };
    psx_selfcheck_set_host_hooks(&notices);
    start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < kFrameLimit && phase() != 3; ++i) frame();
    ASSERT_EQ(overlay_loader_load_frozen(), 1);
    psx_netplay_set_active_for_test(1);
    frame();
    psx_netplay_set_active_for_test(0);
    for (int i = 0; i < 2000; ++i) frame();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(out, "psxzorv: selfcheck off (netplay active)\n"), 1u) << out;
    EXPECT_EQ(g_stopped, 1) << "the front end is told once";
    EXPECT_EQ(psx_selfcheck_enabled(), 0);
    EXPECT_EQ(overlay_loader_load_frozen(), 0) << "the window's freeze is released";
    EXPECT_FALSE(contains(out, "win#2")) << "no window after netplay has ended: " << out;
}

TEST_F(Selfcheck, EveryLoadClearsTheLazyMissesAndPrintsTheAmbientLine) {
    start();
    const uint32_t before = overlay_loader_lazy_miss_generation_for_test();
    const std::string out = run_window();
    // One warm-up load and the three counted passes.
    EXPECT_EQ(overlay_loader_lazy_miss_generation_for_test() - before, 4u);
    const std::regex line(
        "psxzorv: selfcheck win#1 load ambient pre pass=([0-9]+) via=present dirty_resume=[0-9a-f]{8} "
        "irq_resume=[0-9a-f]{8} irq_chk_pc=[0-9a-f]{8} irq_chk_cyc=[0-9]+ tot_chk=[0-9]+ fast_m=[0-9]+ "
        "code_gen=[0-9]+ stores=[0-9]+ irqctx=[0-9]+ ls_sup=0 ls_mode=0 idle_skip=0 ovl=0 txt_div=[0-9]+ "
        "kb_clean=0 kb_mism=0\n");
    std::string passes;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) passes += (*it)[1].str();
    EXPECT_EQ(passes, "0123") << out;
}

TEST_F(Selfcheck, TheHostFrameCountIsSetBackToTheSnapshotsAtEveryLoad) {
    start();
    const std::string out = run_window();
    std::smatch snap;
    ASSERT_TRUE(std::regex_search(out, snap, std::regex("snap boundary=900 .* host_f=([0-9]+)"))) << out;
    const std::string at_snap = snap[1].str();
    EXPECT_NE(at_snap, "0");
    EXPECT_TRUE(contains(out, "cyc=") && contains(out, " host_f=" + at_snap + " ovl=")) << "replay#1: " << out;
    EXPECT_EQ(count(out, " host_f=" + at_snap + "/" + at_snap + " "), 2u) << "replay#2 and #3: " << out;
    EXPECT_LT(host_frame, uint64_t(std::stoull(at_snap)) + 4 + 1) << "the counter went back at the last load";
}

}  // namespace

}  // namespace selfcheck_test
