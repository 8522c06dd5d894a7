// Applying game.toml: the disc set line, the deprecated keys, the guest clock and the overlay region.
#include "frontend/startup/game_config_apply.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/clock_scale.h"
#include "runtime/dirty_ram.h"

namespace {

struct Printed {
    std::string out;
    std::string err;
};

class GameConfigApply : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        for (const char* name : {"PSX_GUEST_CYCLE_SCALE", "PSX_OVERLAY_REGION_FLOOR", "PSX_GCS_BATCH",
                                 "PSX_TAS_RESUME_DISC_RELOCATION"}) unsetenv(name);
        psx_guest_cycle_scale_reset_for_test();
        g_psx_gcs_batch = 0;
        g_overlay_region_floor = 0x98000;
        g_text_image_lo = 0x10000;
    }
    Printed apply() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        apply_game_config(state);
        Printed p;
        p.out = testing::internal::GetCapturedStdout();
        p.err = testing::internal::GetCapturedStderr();
        return p;
    }
    PSXZorvV4::GameConfig& config() {
        if (!state.config) state.config.emplace();
        return *state.config;
    }
    StartupState state;
};

TEST_F(GameConfigApply, WithoutAConfigurationNothingChanges) {
    const Printed p = apply();
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(g_overlay_region_floor, 0x98000u);
}

TEST_F(GameConfigApply, AResumedReplaysDiscRelocationIsRejected) {
    config();
    setenv("PSX_TAS_RESUME_DISC_RELOCATION", "relocation.txt", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(apply_game_config(state), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tas-stateio: disc resource relocation rejected\n");
    unsetenv("PSX_TAS_RESUME_DISC_RELOCATION");
}

TEST_F(GameConfigApply, AProgramOfASetBootsItsFirstDisc) {
    config().discs = {"/d/disc1.cue", "/d/disc2.cue", "/d/disc3.cue"};
    config().program_discs = {2};
    const Printed p = apply();
    EXPECT_NE(p.out.find("psxzorv: program of a 3-disc set; this build boots 1 of them (first: set disc 2)\n"),
              std::string::npos)
        << p.out;
    EXPECT_EQ(state.chosen_disc, "/d/disc2.cue");
}

TEST_F(GameConfigApply, ASetWithoutProgramDiscsPrintsNoSetLine) {
    config().discs = {"/d/disc1.cue", "/d/disc2.cue"};
    const Printed p = apply();
    EXPECT_EQ(p.out.find("disc set"), std::string::npos);
    EXPECT_EQ(state.chosen_disc, "/d/disc1.cue");
}

TEST_F(GameConfigApply, DeprecatedLoadAccelerationKeys) {
    const std::string tail =
        " is DEPRECATED and ignored; load acceleration is off unless the player enables the \"Fast Loading (host "
        "pacing)\" mod. Remove the key from game.toml.\n";
    struct Case {
        bool turbo;
        bool offer;
        std::string named;
    };
    for (const Case& c : std::vector<Case>{{true, false, "turbo_loads"},
                                           {false, true, "offer_turbo_loads"},
                                           {true, true, "turbo_loads / offer_turbo_loads"},
                                           {false, false, ""}}) {
        config().runtime.turbo_loads_set = c.turbo;
        config().runtime.offer_turbo_loads_set = c.offer;
        const Printed p = apply();
        const std::string line = "psxzorv: game.toml [runtime] " + c.named + tail;
        EXPECT_EQ(p.out.find(line) != std::string::npos, !c.named.empty()) << p.out;
        if (c.named.empty()) EXPECT_EQ(p.out.find("DEPRECATED"), std::string::npos);
    }
}

TEST_F(GameConfigApply, GuestClockScaleFromTheTitleAndTheEnvironment) {
    struct Case {
        uint32_t title_scale;
        const char* env;
        bool gate;
        uint32_t applied;
        std::string line;
    };
    const std::string tail = " (instructions charge 1/";
    for (const Case& c : std::vector<Case>{
             {1, nullptr, false, 1, ""},
             {1, "4", false, 4, "[timing] guest_cycle_scale 4 (instructions charge 1/4 of their guest cycles; "
                                "VBlank/timers/CD/SPU/DMA unchanged)\n"},
             {2, "0", true, 2, "[timing] guest_cycle_scale 2, RAM gate (instructions charge 1/2 of their guest "
                               "cycles; VBlank/timers/CD/SPU/DMA unchanged)\n"},
             {3, "x", false, 3, "[timing] guest_cycle_scale 3 (instructions charge 1/3 of their guest cycles; "
                                "VBlank/timers/CD/SPU/DMA unchanged)\n"}}) {
        reset();
        if (c.env) setenv("PSX_GUEST_CYCLE_SCALE", c.env, 1);
        config().runtime.guest_cycle_scale = c.title_scale;
        config().runtime.guest_cycle_scale_gate.clear();
        if (c.gate) config().runtime.guest_cycle_scale_gate.push_back({0x1000, 4, 0xFF, 1});
        const Printed p = apply();
        EXPECT_EQ(psx_guest_cycle_scale_config(), c.applied) << c.title_scale;
        EXPECT_EQ(p.err, c.line);
    }
}

TEST_F(GameConfigApply, BatchFlagCountsAsOnOnlyWithALeadingOne) {
    for (const auto& [env, title, on] : std::vector<std::tuple<const char*, bool, bool>>{
             {nullptr, true, true}, {"1x", false, true}, {"yes", true, false}, {"0", true, false}}) {
        reset();
        if (env) setenv("PSX_GCS_BATCH", env, 1);
        config().runtime.guest_cycle_scale_batch = title;
        apply();
        EXPECT_EQ(g_psx_gcs_batch, on ? 1 : 0) << (env ? env : "unset");
    }
}

TEST_F(GameConfigApply, OverlayRegionFloorAndTextImageLowBound) {
    struct Case {
        uint32_t load;
        uint32_t text_size;
        int64_t title_floor;  // -1 unset
        const char* env;
        uint32_t floor;
        uint32_t low;
    };
    for (const Case& c : std::vector<Case>{
             {0x80010000u, 0x80000u, -1, nullptr, 0x90000u, 0x10000u},
             {0x80010800u, 0x1000u, -1, nullptr, 0x11800u, 0x10800u},
             {0, 0, -1, nullptr, 0x98000u, 0x10000u},
             {0x80010000u, 0x80000u, 0x800C0000, nullptr, 0xC0000u, 0x10000u},
             {0x80010000u, 0x80000u, 0x8000, nullptr, 0x90000u, 0x10000u},
             {0x80010000u, 0x80000u, -1, "0x800A0000", 0xA0000u, 0x10000u},
             {0x80010000u, 0x80000u, -1, "0x8000", 0x90000u, 0x10000u},
             {0x80010000u, 0x80000u, -1, "0", 0x90000u, 0x10000u}}) {
        reset();
        if (c.env) setenv("PSX_OVERLAY_REGION_FLOOR", c.env, 1);
        config().load_address = c.load;
        config().text_size = c.text_size;
        config().runtime.overlay_region_floor_set = c.title_floor >= 0;
        config().runtime.overlay_region_floor = uint32_t(c.title_floor);
        const Printed p = apply();
        EXPECT_EQ(g_overlay_region_floor, c.floor) << std::hex << c.load << " " << (c.env ? c.env : "");
        char line[128];
        std::snprintf(line, sizeof line, "psxzorv: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n",
                      c.floor, c.low);
        EXPECT_NE(p.out.find(line), std::string::npos) << p.out;
    }
}

}  // namespace
