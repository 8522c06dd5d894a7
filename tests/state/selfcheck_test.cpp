// Determinism self-check: configuration from the environment, whole windows over a deterministic
// machine (PASS), the injected fault (one cold "ram" mismatch, still PASS), a source of
// nondeterminism (FAIL), cancellations, and the button masher.
#include <cstdlib>
#include <string>

#include "gpu/gpu_registers.h"
#include "runtime/trace/fntrace.h"
#include "state/savestate_requests.h"
#include "state/savestate_slots.h"
#include "state/selfcheck.h"
#include "state/selfcheck_mash.h"
#include "state_fixture.h"
#include "support/scratch_dir.h"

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
        psx_selfcheck_reset_for_test();
        psx_selfcheck_set_resume_for_test([](uint32_t) {});
        fntrace_restore_game_started(1);
        cpu.pc = kPc;
    }
    void TearDown() override {
        psx_selfcheck_reset_for_test();
        savestate_requests_reset_for_test();
        savestate_slots_reset_for_test();
        clear_env();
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
        testing::internal::CaptureStderr();
        uint32_t noise = 0;
        uint32_t passed = 0, failed = 0;
        psx_selfcheck_totals(&passed, &failed);
        const uint32_t reported = passed + failed;
        for (int i = 0; i < kFrameLimit && passed + failed == reported; ++i) {
            frame(noisy ? ++noise : 0);
            psx_selfcheck_totals(&passed, &failed);
        }
        return testing::internal::GetCapturedStderr();
    }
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
    EXPECT_EQ(psx_selfcheck_state(), 1) << "no window before boundary 900";
    const std::string out = run_window();
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 snap boundary=900 pc=0x80012000")) << out;
    EXPECT_TRUE(contains(out, "ambient-prime done — starting counted resims")) << out;
    EXPECT_TRUE(contains(out, "replay#2 begin pc=0x80012000 span=4 post_load MATCH parts=-")) << out;
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 PASS warm-resim(#2vs#3) 4/4; cold(#1vs#2) mismatched=0/4; "
                              "restore-drift 0/4 (pass=1 fail=0)\n"))
        << out;
    EXPECT_EQ(psx_selfcheck_state(), 1);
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
    uint32_t passed = 0, failed = 0;
    psx_selfcheck_totals(&passed, &failed);
    EXPECT_EQ(failed, 1u);
}

TEST_F(Selfcheck, ASavestateDuringRecordingCancelsTheWindow) {
    testsupport::ScratchDir dir{"selfcheck"};
    savestate_configure(dir.path().c_str(), kIntegrity, kEntry, "scph1001", 0);
    start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < kFrameLimit && psx_selfcheck_state() != 3; ++i) frame();
    ASSERT_EQ(savestate_request_save(1), 1);
    frame();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(out, "psxzorv: selfcheck win#1 aborted (user savestate during record)\n")) << out;
    EXPECT_EQ(psx_selfcheck_state(), 1);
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
        EXPECT_EQ(psx_selfcheck_state(), 1);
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

}  // namespace
