// Netplay presentation rules: the hold interval, the catch-up decision, the local half of a split
// screen, which a program without a netplay session never crops to, and, with a session's answers
// faked, the hold decision, the local view, the present gaps and the movie divider.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frame_loop/presenting/netplay_present.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/gpu_state.h"
#include "state/netplay.h"
#include "support/scratch_dir.h"

namespace netplay_present_test {

namespace {

TEST(NetplayPresent, HoldIntervalFollowsThePacingWithin8To33Ms) {
    const struct {
        double period;
        int interval;
    } cases[] = {{20.0, 20}, {50.0, 33}, {4.0, 8}, {16.67, 17}, {16.4, 16}, {0.0, 8}};
    for (const auto& c : cases) EXPECT_EQ(netplay_hold_interval_ms(c.period), c.interval) << c.period;
}

TEST(NetplayPresent, ShortCatchUpsNeverPresentLive) {
    EXPECT_EQ(netplay_replay_catchup_should_live_present(0), 0);
    EXPECT_EQ(netplay_replay_catchup_should_live_present(24), 0);
}

TEST(NetplayPresent, CropKeepsTheLocalHalf) {
    // 321 pixels wide, two rows: port 1 keeps columns 161..320, port 0 columns 0..159.
    for (int port = 0; port < 2; ++port) {
        std::vector<uint32_t> pixels(321 * 2);
        for (uint32_t row = 0; row < 2; ++row) {
            for (uint32_t x = 0; x < 321; ++x) pixels[row * 321 + x] = row * 1000 + x;
        }
        uint32_t width = 321;
        ASSERT_EQ(netplay_crop_rows_to_half(pixels.data(), &width, 2, port), 1);
        EXPECT_EQ(width, 160u);
        const uint32_t first = port == 0 ? 0 : 161;
        for (uint32_t row = 0; row < 2; ++row) {
            EXPECT_EQ(pixels[row * 160], row * 1000 + first);
            EXPECT_EQ(pixels[row * 160 + 159], row * 1000 + first + 159);
        }
    }
    uint32_t pixel = 7;
    uint32_t width = 1;
    EXPECT_EQ(netplay_crop_rows_to_half(&pixel, &width, 1, 0), 0);
    width = 4;
    EXPECT_EQ(netplay_crop_rows_to_half(&pixel, &width, 0, 0), 0);
    EXPECT_EQ(netplay_crop_rows_to_half(&pixel, &width, 1, 2), 0);
    EXPECT_EQ(netplay_crop_rows_to_half(nullptr, &width, 1, 0), 0);
    EXPECT_EQ(width, 4u);
}

TEST(NetplayPresent, WithoutASessionNoSlotAndNoCrop) {
    game_run_values().local_viewport_split = true;
    psx_netplay_set_active_for_test(1);
    EXPECT_EQ(netplay_local_viewport_slot(), -1) << "no seat: the local port is -1";
    psx_netplay_set_active_for_test(0);
    std::vector<uint32_t> pixels(8, 1);
    uint32_t width = 4;
    EXPECT_EQ(crop_present_to_netplay_local_viewport(pixels.data(), &width, 2), 0);
    EXPECT_EQ(width, 4u);
    game_run_values().local_viewport_split = false;
}


// A session's answers, set per test; the rules start afresh and the session ends after each.
class NetplaySession : public testing::Test {
protected:
    void SetUp() override {
        netplay_present_reset();
        session_ = PsxNetplayTestSession{};
        session_.local_port = -1;
    }
    void TearDown() override {
        psx_netplay_set_session_for_test(nullptr);
        netplay_present_reset();
        game_run_values().local_viewport_split = false;
        g_gpu.split_age_left = g_gpu.split_age_right = 255;
    }
    void apply() { psx_netplay_set_session_for_test(&session_); }
    static GpuDisplayInfo display(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        GpuDisplayInfo info{};
        info.x = x;
        info.y = y;
        info.width = w;
        info.height = h;
        return info;
    }
    PsxNetplayTestSession session_{};
};

TEST_F(NetplaySession, TheHoldFollowsTheTipTheMovieTheTickAndTheCatchUp) {
    session_.episode_target = 40;
    const struct {
        const char* what;
        int holding_tip, resimulating, fmv, tick, remaining;
        int hold;
    } steps[] = {
        {"live play", 0, 0, 0, 7, 0, 0},
        {"the tip held", 1, 0, 0, 7, 0, 1},
        {"a movie resimulated", 0, 1, 1, 7, 0, 1},
        {"no tick", 0, 1, 0, 0, 0, 1},
        {"an invalid tick", 0, 1, 0, -1, 0, 1},
        {"a tick beyond every one shown", 0, 1, 0, 10, 0, 0},
        {"the same tick again", 0, 1, 0, 10, 0, 1},
        {"an earlier tick near the frontier", 0, 1, 0, 5, 24, 1},
        {"an earlier tick far from the frontier", 0, 1, 0, 5, 100, 0},
        {"again within 150 ms", 0, 1, 0, 6, 100, 1},
        {"the next new tick", 0, 1, 0, 11, 0, 0},
    };
    testing::internal::CaptureStderr();
    for (const auto& step : steps) {
        session_.active = 1;
        session_.holding_tip = step.holding_tip;
        session_.resimulating = step.resimulating;
        session_.fmv_media_active = step.fmv;
        session_.sim_tick = step.tick;
        session_.confirmed_remaining = step.remaining;
        apply();
        EXPECT_EQ(netplay_present_should_hold(), step.hold) << step.what;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: rb catchup frontier_rem=100 sim=5 target=40 present=live\n");
}

TEST_F(NetplaySession, TheLocalViewNeedsAShownFifteenBitDisplay) {
    session_.local_view = 1;
    session_.view_x = 16;
    session_.view_y = 8;
    session_.view_width = 160;
    session_.view_height = 120;
    apply();
    GpuDisplayInfo shown = display(0, 256, 320, 240);
    GpuDisplayInfo depth24 = shown, disabled = shown, no_width = shown, no_height = shown;
    depth24.depth24 = 1;
    disabled.disabled = 1;
    no_width.width = 0;
    no_height.height = 0;
    const struct {
        const char* what;
        const GpuDisplayInfo* info;
        int view;
    } cases[] = {{"shown", &shown, 1},           {"24-bit", &depth24, 0},      {"off", &disabled, 0},
                 {"no width", &no_width, 0},     {"no height", &no_height, 0}, {"no display", nullptr, 0}};
    for (const auto& c : cases) {
        int32_t rect[4] = {-1, -1, -1, -1};
        EXPECT_EQ(netplay_game_local_view(c.info, &rect[0], &rect[1], &rect[2], &rect[3]), c.view) << c.what;
        const std::vector<int32_t> want =
            c.view ? std::vector<int32_t>{16, 8, 160, 120} : std::vector<int32_t>{-1, -1, -1, -1};
        EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), want) << c.what;
    }
    session_.local_view = 0;
    apply();
    EXPECT_EQ(netplay_game_local_view(&shown, nullptr, nullptr, nullptr, nullptr), 0) << "the session has no view";
}

// What OpenGL shows: the local view at the display start at 4:3, else the local half of a split frame.
TEST_F(NetplaySession, OpenGlShowsTheLocalViewOrTheLocalHalf) {
    const struct {
        const char* what;
        int active, local_view, port, layout_split, frame_split, depth24;
        std::vector<int> area;  // empty: the whole display as usual
    } cases[] = {
        {"local view", 1, 1, -1, 0, 0, 0, {26, 264, 160, 120, 1}},
        {"local view over the split", 1, 1, 1, 1, 1, 0, {26, 264, 160, 120, 1}},
        {"port 1's half", 1, 0, 1, 1, 1, 0, {171, 256, 160, 240, 0}},
        {"port 0's half", 1, 0, 0, 1, 1, 0, {10, 256, 160, 240, 0}},
        {"no port", 1, 0, -1, 1, 1, 0, {}},
        {"port 2", 1, 0, 2, 1, 1, 0, {}},
        {"no split layout", 1, 0, 1, 0, 1, 0, {}},
        {"the frame not split", 1, 0, 1, 1, 0, 0, {}},
        {"no session", 0, 0, 1, 1, 1, 0, {}},
        {"a 24-bit picture", 1, 0, 1, 1, 1, 1, {}},
    };
    for (const auto& c : cases) {
        session_.active = c.active;
        session_.local_view = c.local_view;
        session_.view_x = 16;
        session_.view_y = 8;
        session_.view_width = 160;
        session_.view_height = 120;
        session_.local_port = c.port;
        apply();
        game_run_values().local_viewport_split = c.layout_split != 0;
        g_gpu.split_age_left = g_gpu.split_age_right = c.frame_split ? 0 : 255;
        GpuDisplayInfo info = display(10, 256, 321, 240);
        info.depth24 = uint8_t(c.depth24);
        NetplayGlArea area{-1, -1, -1, -1, -1};
        const int applies = netplay_gl_view_area(info, &area);
        EXPECT_EQ(applies, c.area.empty() ? 0 : 1) << c.what;
        if (applies) {
            EXPECT_EQ((std::vector<int>{area.x, area.y, area.width, area.height, area.force_43}), c.area) << c.what;
        }
    }
}

TEST_F(NetplaySession, PresentGapsAreNotedDuringASessionWithTimingOn) {
    const struct {
        const char* value;
        bool on;
    } switches[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}, {nullptr, false}};
    for (const auto& sw : switches) {
        netplay_present_reset();
        testsupport::ScopedEnv env("PSX_NETPLAY_TIMING", sw.value);
        session_.active = 1;
        apply();
        for (const uint64_t t : {1000, 1016, 1050, 1067}) netplay_note_present_at(t);
        uint32_t p95 = 9, longest = 9;
        const int n = netplay_present_gaps_take(&p95, &longest);
        EXPECT_EQ(n, sw.on ? 3 : 0) << (sw.value ? sw.value : "unset");
        EXPECT_EQ(p95, sw.on ? 17u : 0u) << "gaps 16, 34, 17: element 1 of the sorted three";
        EXPECT_EQ(longest, sw.on ? 34u : 0u);
    }
    testsupport::ScopedEnv env("PSX_NETPLAY_TIMING", "1");
    netplay_present_reset();
    psx_netplay_set_session_for_test(nullptr);
    netplay_note_present_at(100);
    netplay_note_present_at(200);
    uint32_t p95 = 0, longest = 0;
    EXPECT_EQ(netplay_present_gaps_take(&p95, &longest), 0) << "no session, no gaps";
    apply();
    // Gaps of 1, 2, ... 200 ms: only the first 128 are kept, and the list empties when taken.
    uint64_t t = 1000;
    netplay_note_present_at(t);
    for (uint64_t gap = 1; gap <= 200; ++gap) netplay_note_present_at(t += gap);
    EXPECT_EQ(netplay_present_gaps_take(&p95, &longest), 128);
    EXPECT_EQ(p95, 121u) << "element (128 x 95 - 95) / 100 = 120";
    EXPECT_EQ(longest, 128u);
    EXPECT_EQ(netplay_present_gaps_take(&p95, &longest), 0);
    netplay_note_present_at(t + 33);
    EXPECT_EQ(netplay_present_gaps_take(&p95, &longest), 1) << "the last present time survives the take";
    EXPECT_EQ(longest, 33u);
}

TEST_F(NetplaySession, TheMovieDividerIsAnIntegerFrom1To8Else2) {
    const struct {
        const char* text;
        int divider;
    } cases[] = {{nullptr, 2}, {"", 2}, {"1", 1}, {"3", 3}, {"8", 8}, {"9", 2}, {"0", 2},
                 {"-1", 2},    {"+3", 2}, {" 3", 2}, {"3x", 2}, {"08", 8}};
    for (const auto& c : cases) EXPECT_EQ(netplay_fmv_divider_value(c.text), c.divider) << (c.text ? c.text : "unset");
}

TEST_F(NetplaySession, ASessionsMoviePresentsOneVblankInEachDivider) {
    testsupport::ScopedEnv env("PSX_NET_FMV_PRESENT_DIV", "3");
    session_.active = 1;
    apply();
    std::string pattern;
    for (int i = 0; i < 7; ++i) pattern += netplay_fmv_divider_skip(1, 1) ? 's' : 'P';
    EXPECT_EQ(pattern, "PssPssP");
    EXPECT_EQ(netplay_fmv_divider_skip(0, 1), 0) << "a 15-bit picture";
    EXPECT_EQ(netplay_fmv_divider_skip(1, 1), 0) << "the countdown started again";
    EXPECT_EQ(netplay_fmv_divider_skip(1, 1), 1);
    EXPECT_EQ(netplay_fmv_divider_skip(1, 0), 0) << "no recent MDEC output";
    EXPECT_EQ(netplay_fmv_divider_skip(1, 1), 0);
    EXPECT_EQ(netplay_fmv_divider_skip(1, 1), 1);
    netplay_fmv_divider_reset();
    EXPECT_EQ(netplay_fmv_divider_skip(1, 1), 0) << "a new schedule presents first";
    psx_netplay_set_session_for_test(nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(netplay_fmv_divider_skip(1, 1), 0) << "no session";
}

TEST_F(NetplaySession, ADividerOf1PresentsEveryMovieVblank) {
    testsupport::ScopedEnv env("PSX_NET_FMV_PRESENT_DIV", "1");
    session_.active = 1;
    apply();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(netplay_fmv_divider_skip(1, 1), 0);
}

}  // namespace

}  // namespace netplay_present_test
