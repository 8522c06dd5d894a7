// Scene classification: the gameplay test, the 3D hold over scripted frames, retained scenes and
// the movie check.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/gpu_host_hooks.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_title_config.h"
#include "widescreen_fixture.h"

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

}  // namespace
