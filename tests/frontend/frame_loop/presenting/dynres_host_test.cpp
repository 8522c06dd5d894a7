// Host side of dynamic resolution: the floor level of a floor code, the up-blocked report's cut,
// the sample's reasons and holds, and forcing while disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/presenting/dynres_sample.h"
#include "gpu/opengl/resolution/gl_dynres_ctl.h"

namespace dynres_host_test {

namespace {

TEST(DynresHost, FloorLevels) {
    struct Case {
        const char* name;
        int floor_code, effective, display, native, ceiling, want;
    };
    const Case cases[] = {
        {"1080p on 240 lines", 1080, 0, 0, 240, 8, 5},
        {"720p on 240 lines", 720, 0, 0, 240, 8, 3},
        {"fixed preset 3x", -103, 0, 0, 240, 8, 3},
        {"fixed preset above the ceiling", -116, 0, 0, 240, 8, 8},
        {"native", 1, 0, 0, 240, 8, 1},
        {"display of 2160 lines", -1, 0, 2160, 240, 16, 9},
        {"auto follows the display", -2, 0, 1080, 240, 16, 5},
        {"display floor takes the run's code", -1, 1440, 2160, 240, 16, 6},
        {"unknown native lines count as 240", 480, 0, 0, 0, 8, 2},
        {"target at or below the native lines", 200, 0, 0, 240, 8, 1},
        {"unknown display", -1, 0, 0, 240, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dynres_floor_level(c.floor_code, c.effective, c.display, c.native, c.ceiling), c.want);
    }
}

TEST(DynresHost, UpBlockedObjectIsCutBefore231Characters) {
    char text[400];
    dynres_up_blocked_text(text, sizeof text, 1, 32, [](int level) { return level * 10.25; });
    const std::string s = text;
    EXPECT_LE(s.size(), 231u);
    EXPECT_EQ(s.rfind("\"1\":10.2,\"2\":20.5", 0), 0u) << s;
    EXPECT_NE(s.back(), ',');
    // The next entry would pass the limit.
    const size_t entries = size_t(std::count(s.begin(), s.end(), ':'));
    char next[48];
    std::snprintf(next, sizeof next, ",\"%zu\":%.1f", entries + 1, (entries + 1) * 10.25);
    EXPECT_GT(s.size() + std::strlen(next), 231u);
    dynres_up_blocked_text(text, sizeof text, 3, 4, [](int) { return 0.0; });
    EXPECT_STREQ(text, "\"3\":0.0,\"4\":0.0");
}

TEST(DynresHost, ForcingWhileDisabledAnswersMinusOne) {
    dynres_host() = DynresHost{};
    EXPECT_EQ(psx_dynres_force(4), -1);
    int enabled = -1, floor = -1;
    psx_dynres_summary(&enabled, nullptr, &floor, nullptr);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(floor, 0);
}

TEST(DynresSample, FrameGenerationHoldAfterAControllerSample) {
    const struct {
        const char* name;
        int before, level, over_count;
        double load_plain;
        int held, reason;
        double seconds;
    } cases[] = {
        {"step down", 3, 2, 0, 0.5, 1, 0, 0.25},
        {"step down while over budget", 3, 2, 2, 1.2, 1, 0, 0.25},
        {"over budget on real frames alone", 2, 2, 1, 0.95, 1, 1, 0.1},
        {"load at the margin's edge", 2, 2, 1, 0.75, 1, 1, 0.1},
        {"over only with generated frames", 2, 2, 1, 0.74, 0, 0, 0.0},
        {"no over-budget window", 2, 2, 0, 1.5, 0, 0, 0.0},
        {"step up", 2, 3, 0, 0.2, 0, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DynrtController rt{};
        rt.p.margin = 0.25;
        rt.over_count = c.over_count;
        rt.load_plain = c.load_plain;
        int reason = -1;
        double seconds = -1.0;
        EXPECT_EQ(dynres_fg_hold_choice(rt, c.before, c.level, &reason, &seconds), c.held);
        if (c.held) {
            EXPECT_EQ(reason, c.reason);
            EXPECT_DOUBLE_EQ(seconds, c.seconds);
        }
    }
}

TEST(DynresSample, GeneratedFramesAreChargedTheRoomTheyTakeFromTheRealFrames) {
    // Successive samples: the generated frames shown so far, the real frames' render cost, the share
    // of the period left to real work, the real frames finished and the unsteady flag, and the cost
    // charged.
    const struct {
        const char* name;
        uint64_t generated;
        double real_s, share;
        uint64_t frames;
        int unsteady;
        double want;
    } samples[] = {
        {"baseline", 5, 0.0, 1.0, 0, 1, 0.0},
        {"shown, half the period left", 7, 0.004, 0.5, 1, 0, 0.004},
        {"no finished frame: the shown frames wait", 8, 0.0, 0.5, 0, 0, 0.0},
        {"the next finished frame pays at the share now", 8, 0.003, 0.4, 1, 0, 0.0045},
        {"none shown", 8, 0.004, 0.5, 1, 0, 0.0},
        {"the whole period left", 9, 0.004, 1.0, 1, 0, 0.0},
        {"unsteady drops what it shows", 12, 0.004, 0.5, 1, 1, 0.0},
        {"nothing carried from the unsteady sample", 12, 0.004, 0.5, 1, 0, 0.0},
        {"shown without a finished frame", 13, 0.0, 0.5, 0, 0, 0.0},
        {"then unsteady", 13, 0.0, 0.5, 0, 1, 0.0},
        {"and dropped", 13, 0.004, 0.5, 1, 0, 0.0},
        {"totals behind the previous ones show nothing", 2, 0.004, 0.5, 1, 0, 0.0},
        {"and are the next baseline", 3, 0.006, 0.35, 1, 0, 0.006 / 0.35 - 0.006},
        {"no share known", 4, 0.004, 0.0, 1, 0, 0.0},
    };
    DynresGenCosts g;
    for (const auto& c : samples) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(dynres_generated_cost(&g, c.generated, c.real_s, c.share, c.frames, c.unsteady), c.want, 1e-12);
    }
}

TEST(DynresSample, GeneratedFramesBetweenRealOnesCountInTheLoad) {
    // One real frame every two vblanks taking 30 % of a vblank's budget, with 60 % of the period left
    // to it, and one generated frame shown in the vblank between: the window's load charges each real
    // frame after a generated one at 0.3 / 0.6, the load of real frames alone stays 0.3.
    const double budget = 1.0 / 60.0;
    DynrtController rt{};
    dynrt_init(&rt, nullptr, 1, 8, 4);
    DynresGenCosts g;
    uint64_t generated = 0;
    double now = 100.0;
    for (int vblank = 0; rt.windows == 0; ++vblank) {
        const uint64_t frames = vblank % 2 == 0 ? 1 : 0;
        if (frames == 0) ++generated;
        const double real_s = frames ? 0.3 * budget : 0.0;
        DynrtSample sample{};
        sample.budget = sample.interval = budget;
        sample.frames = int32_t(frames);
        sample.generated_cost = dynres_generated_cost(&g, generated, real_s, 0.6, frames, 0);
        sample.render_cost = real_s + sample.generated_cost;
        now += budget;
        dynrt_sample(&rt, &sample, now);
    }
    // The window of 15 vblanks holds 8 real frames, the 7 after a generated frame charged.
    EXPECT_NEAR(rt.load_plain, 0.3, 1e-6);
    EXPECT_NEAR(rt.load, (8 * 0.3 + 7 * (0.3 / 0.6 - 0.3)) / 8, 1e-6);
}

TEST(DynresSample, ReasonsAndHolds) {
    struct Case {
        const char* name;
        DynresSampleInputs in;
        int first_started, resized;
        double savestate;
        const char* reason;
        double hold;
        int unsteady, entry;
    };
    DynresSampleInputs playing;
    playing.game_started = 1;
    DynresSampleInputs movie = playing;
    movie.display_off = 1;
    DynresSampleInputs fast = playing;
    fast.fast_forward = 1;
    DynresSampleInputs resim = movie;
    resim.resim = 1;
    const Case cases[] = {
        {"steady play", playing, 0, 0, 0.0, "", 0.0, 0, 0},
        {"game entry", playing, 1, 0, 0.0, "game entry", 5.0, 0, 1},
        {"boot", DynresSampleInputs{}, 0, 0, 0.0, "boot", 0.0, 1, 0},
        {"movie", movie, 0, 0, 0.0, "FMV or no display", 1.0, 1, 0},
        {"fast-forward", fast, 0, 0, 0.0, "fast-forward", 1.0, 1, 0},
        {"resimulation wins", resim, 0, 0, 0.0, "resim", 1.0, 1, 0},
        {"window resize", playing, 0, 1, 0.0, "window resize", 1.0, 0, 0},
        {"savestate load", playing, 0, 0, 2.0, "savestate load", 2.0, 0, 1},
        {"savestate load during game entry", playing, 1, 0, 2.0, "savestate load", 5.0, 0, 1},
        {"savestate load during a movie", movie, 0, 0, 2.0, "savestate load", 2.0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DynresHoldChoice got = dynres_hold_choice(c.in, c.first_started, c.resized, c.savestate);
        EXPECT_STREQ(got.reason, c.reason);
        EXPECT_DOUBLE_EQ(got.hold, c.hold);
        EXPECT_EQ(got.unsteady, c.unsteady);
        EXPECT_EQ(got.entry, c.entry);
    }
}

}  // namespace

}  // namespace dynres_host_test
