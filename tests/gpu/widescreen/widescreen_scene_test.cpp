// Scene classification: the gameplay test, the 3D hold over scripted frames, retained scenes and
// the movie check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gpu/gp0/gp0_execute.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_title_config.h"
#include "widescreen_fixture.h"

namespace widescreen_scene_test {

namespace {

class WsSceneTest : public wsgpu::WsTest {
protected:
    void TearDown() override {
        psx_mod_set_world_scene_predicate(nullptr);
        gpu_ws_set_native_scene_predicate(nullptr);
        psx_mod_set_retained_scene_predicate(nullptr);
        gpu_set_host_hooks(nullptr);
        WsTest::TearDown();
    }
    void project(int vertices) {
        for (int i = 0; i < vertices; i += 3) psx_ws_note_gte_project(3);
    }
};

int32_t yes() { return 1; }
int32_t retained_value = 0;
int32_t retained() { return retained_value; }

TEST_F(WsSceneTest, ModeOffIsNeverFourThree) {
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    gpu_ws_set_native_scene_predicate(yes);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(WsSceneTest, WithoutEvidenceEveryFrameIsFourThree) {
    wide(1);
    project(600);
    EXPECT_EQ(ws_game_mode(), 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(WsSceneTest, GteGameModeCountsFramesWithProjections) {
    wide(2);
    gpu_ws_set_gte_game_mode(1);
    EXPECT_EQ(ws_game_mode(), 0);
    psx_ws_note_gte_project(3);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    frame_ += 45;
    EXPECT_EQ(ws_game_mode(), 1);
    frame_ += 1;
    EXPECT_EQ(ws_game_mode(), 0);
}

TEST_F(WsSceneTest, TheGameplayGateDecidesAlone) {
    wide(1);
    gpu_ws_set_full_2d(1);
    const uint32_t values[] = {4, 9};
    gpu_ws_set_gameplay_state_gate(0x800F0000u, values, 2);
    poke_word(0x800F0000u, 3);
    EXPECT_EQ(ws_game_mode(), 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    poke_word(0x800F0000u, 9);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
}

TEST_F(WsSceneTest, ThePredicatesOfMods) {
    wide(2);
    psx_mod_set_world_scene_predicate(yes);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    gpu_ws_set_native_scene_predicate(yes);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
}

TEST_F(WsSceneTest, ForceTwoDReadsTheFirstCharacterOnce) {
    struct Case {
        const char* value;
        int native43;
    } cases[] = {{"1", 0}, {"10", 0}, {"0", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        gpu_ws_reset();
        if (c.value)
            setenv("PSX_WS_FORCE_2D", c.value, 1);
        else
            unsetenv("PSX_WS_FORCE_2D");
        wide(1);
        EXPECT_EQ(gpu_ws_present_native_43(), c.native43) << (c.value ? c.value : "unset");
    }
    unsetenv("PSX_WS_FORCE_2D");
}

TEST_F(WsSceneTest, AMovieForcesFourThree) {
    static int recent = 0;
    GpuHostHooks hooks{};
    hooks.mdec_recently_active = [](uint32_t) { return recent; };
    gpu_set_host_hooks(&hooks);
    wide(1);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    recent = 1;
    EXPECT_EQ(gpu_ws_present_native_43(), 0);  // checked once per frame
    frame_ += 1;
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    recent = 0;
}

TEST_F(WsSceneTest, RetainedSceneKeepsItsDecisionAtTheSameDisplayPosition) {
    wide(2);
    const uint32_t values[] = {1};
    gpu_ws_set_gameplay_state_gate(0x800F0000u, values, 1);
    poke_word(0x800F0000u, 1);
    psx_mod_set_retained_scene_predicate(retained);
    retained_value = 0;
    EXPECT_EQ(gpu_ws_present_native_43(), 1);  // gameplay, but no 3D evidence
    retained_value = 1;
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    // The evidence changes (the gate closes); the retained scene keeps the cached decision.
    poke_word(0x800F0000u, 0);
    retained_value = 2;
    frame_ += 1;
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    wsgpu::show_display(wsgpu::k320, 320);  // another display position ends the scene
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
}

TEST_F(WsSceneTest, ProjectionsAloneNeverStartTheThreeDHold) {
    wide(1);
    const uint32_t values[] = {1};
    gpu_ws_set_gameplay_state_gate(0x800F0000u, values, 1);
    poke_word(0x800F0000u, 1);
    for (int f = 0; f < 5; ++f, ++frame_) {
        project(600);
        EXPECT_EQ(gpu_ws_present_native_43(), 1) << f;
    }
}

// The 3D hold over scripted frames: per frame the projected vertices, the flat triangles drawn
// 200 pixels left of the screen, and the decision asked once at the end of the frame.
class WsHoldTest : public WsSceneTest {
protected:
    void SetUp() override {
        WsSceneTest::SetUp();
        gp0_execute_reset_for_test();
        wide(1);
        const uint32_t values[] = {1};
        gpu_ws_set_gameplay_state_gate(0x800F0000u, values, 1);
        poke_word(0x800F0000u, 1);
    }
    void TearDown() override {
        gp0_execute_reset_for_test();
        WsSceneTest::TearDown();
    }
    static void offscreen_triangles(int n) {
        const uint32_t left = uint32_t(-200) & 0x7FF;
        for (int i = 0; i < n; ++i) {
            gpu_write_gp0(0x20FFFFFFu);
            gpu_write_gp0(10u << 16 | left);
            gpu_write_gp0(20u << 16 | left);
            gpu_write_gp0(30u << 16 | left);
        }
    }
    struct Frame {
        int vertices, triangles, native43;
    };
    void run(const std::vector<Frame>& frames) {
        const uint64_t first = frame_;
        for (const Frame& f : frames) {
            project(f.vertices);
            offscreen_triangles(f.triangles);
            EXPECT_EQ(gpu_ws_present_native_43(), f.native43) << "frame " << frame_ - first;
            ++frame_;
        }
    }
};

TEST_F(WsHoldTest, TwoOffScreenFramesStartTheHoldWhichExpiresSevenFramesAfterItsLastRenewal) {
    // The second frame in a row with 4 off-screen triangles starts the hold; the off-screen
    // evidence renews it for 6 frames, then it holds while the hold frame is at most 6 frames old.
    std::vector<Frame> frames = {{0, 4, 1}, {0, 4, 0}};
    for (int i = 0; i < 12; ++i) frames.push_back({0, 0, 0});
    frames.push_back({0, 0, 1});
    frames.push_back({0, 0, 1});
    run(frames);
}

TEST_F(WsHoldTest, ThreeOffScreenTrianglesOrASingleFrameStartNothing) {
    run({{0, 3, 1}, {0, 3, 1}, {0, 3, 1}, {0, 4, 1}, {0, 0, 1}, {0, 4, 1}, {0, 0, 1}});
}

TEST_F(WsHoldTest, ThreeDFramesRenewTheHoldWhileTheLastIsUnderThreeFramesOld) {
    // Frames 2..8 are held by the off-screen evidence (renewing the hold frame up to frame 7); a
    // 3D frame at 10 renews the hold through frame 12, so it ends 7 frames later, at frame 19.
    std::vector<Frame> frames = {{0, 4, 1}, {0, 4, 0}};
    for (int f = 2; f < 19; ++f) frames.push_back({f == 10 ? 48 : 0, 0, 0});
    frames.push_back({0, 0, 1});
    run(frames);
}

TEST_F(WsHoldTest, FewerThan48VerticesDoNotRenew) {
    std::vector<Frame> frames = {{0, 4, 1}, {0, 4, 0}};
    for (int f = 2; f < 14; ++f) frames.push_back({f == 10 ? 45 : 0, 0, 0});
    frames.push_back({0, 0, 1});
    run(frames);
}

TEST_F(WsHoldTest, AFrameCounterSetBackClearsTheHold) {
    run({{0, 4, 1}, {0, 4, 0}, {0, 0, 0}});
    frame_ -= 3;  // a savestate load set the counter back; the off-screen evidence is now in the future
    run({{0, 0, 1}});
}

}  // namespace

}  // namespace widescreen_scene_test
