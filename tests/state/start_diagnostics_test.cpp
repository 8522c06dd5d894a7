// Start-button diagnostics: the consumer's edges and repeats, the bisection's line, and the
// switches that must be exactly "1".
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "state/start_diagnostics.h"
#include "support/scratch_dir.h"

namespace start_diagnostics_test {

namespace {

class StartDiagnostics : public testing::Test {
protected:
    void SetUp() override { start_diagnostics_reset(); }
    void TearDown() override { start_diagnostics_reset(); }
};

// The line without its wall-clock field.
std::string without_wall(const std::string& text) {
    return std::regex_replace(text, std::regex(" wall_ms=[0-9]+"), "");
}

TEST_F(StartDiagnostics, ConsumerPrintsEachStartChangePerSlot) {
    testsupport::ScopedEnv env("PSX_START_CONSUMER", "1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_start_consumer_offline_frame(), 1u);
    EXPECT_EQ(psx_start_consumer_offline_frame(), 2u);
    psx_start_consumer_note(0, 1, 0xFFFF);
    psx_start_consumer_note(0, 1, 0xFFFE);  // same frame, same Start state: nothing
    psx_start_consumer_note(0, 2, 0xFFF7);
    psx_start_consumer_note(1, 2, 0xFFF7);
    psx_start_consumer_note(0, 3, 0xFFFF);
    psx_start_consumer_note(2, 3, 0xFFF7);  // slots 0 and 1 only
    EXPECT_EQ(without_wall(testing::internal::GetCapturedStderr()),
              "psxzorv: start-consumer ON (PSX_START_CONSUMER=1 \u2014 per-sim Start bit at SIO apply; hold Start "
              "offline + online; compare game-visible timelines)\n"
              "psxzorv: start-consumer n=1 mode=offline sim=1 slot=0 start=0 edge=- buttons=ffff resim=0\n"
              "psxzorv: start-consumer n=2 mode=offline sim=2 slot=0 start=1 edge=\u2193 buttons=fff7 resim=0\n"
              "psxzorv: start-consumer n=3 mode=offline sim=2 slot=1 start=1 edge=- buttons=fff7 resim=0\n"
              "psxzorv: start-consumer n=4 mode=offline sim=3 slot=0 start=0 edge=\u2191 buttons=ffff resim=0\n");
}

TEST_F(StartDiagnostics, BisectionLinesShowEachSample) {
    testsupport::ScopedEnv env("PSX_START_BISECT", "1");
    testing::internal::CaptureStderr();
    psx_start_bisect_log("offline", 9, 1, 0, -1, 1, 1, 0, 0);
    psx_start_bisect_log(nullptr, 10, 0, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(without_wall(testing::internal::GetCapturedStderr()),
              "psxzorv: start-bisect ON (PSX_START_BISECT=1 \u2014 every SDL/cap/stage/sio Start sample; hold Start "
              "1s offline + online; compare streams)\n"
              "psxzorv: start-bisect n=1 mode=offline path=offline sim=9 sdl=1 cap=0 deb=na sio=1 latch=1 tip_hold=0 "
              "resim=0\n"
              "psxzorv: start-bisect n=2 mode=offline path=? sim=10 sdl=0 cap=0 deb=0 sio=0 latch=0 tip_hold=1 "
              "resim=1\n");
}

TEST_F(StartDiagnostics, SwitchesMustBeExactlyOne) {
    const char* values[] = {"1x", "0", "", "true"};
    for (const char* v : values) {
        start_diagnostics_reset();
        testsupport::ScopedEnv bisect("PSX_START_BISECT", v);
        testsupport::ScopedEnv consumer("PSX_START_CONSUMER", v);
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_start_bisect_enabled(), 0) << v;
        EXPECT_EQ(psx_start_consumer_enabled(), 0) << v;
        EXPECT_EQ(psx_start_consumer_offline_frame(), 0u) << v;
        psx_start_consumer_note(0, 1, 0xFFF7);
        psx_start_bisect_log("offline", 1, 1, 1, 1, 1, 1, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << v;
    }
}

TEST_F(StartDiagnostics, AdmissionSwitchesPrintTheirBannerOnceWhenExactlyOne) {
    struct Case {
        const char* variable;
        int (*query)(void);
        const char* banner;
    };
    const Case cases[] = {
        {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", psx_start_bisect_no_gc_update_in_admit,
         "psxzorv: start-bisect NO GameControllerUpdate in admit spin\n"},
        {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", psx_start_bisect_no_tiphold_capture,
         "psxzorv: start-bisect NO TipHold capture refresh\n"},
        {"PSX_START_BISECT_NO_CATCHUP", psx_start_bisect_no_catchup, "psxzorv: start-bisect NO catch-up budget\n"},
        {"PSX_START_BISECT_NO_REPLAY_PRODUCE", psx_start_bisect_no_replay_produce,
         "psxzorv: start-bisect NO Replay tip produce\n"},
        {"PSX_START_BISECT_SPIN", psx_start_bisect_spin_log, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        start_diagnostics_reset();
        testsupport::ScopedEnv env(c.variable, "1");
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.query(), 1);
        EXPECT_EQ(c.query(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.banner);
        start_diagnostics_reset();
        env.set("1x");
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.query(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

}  // namespace

}  // namespace start_diagnostics_test
