// Frame-generation settings: the switch with its forced mode, the method, the rates and the share of
// a real frame left for real work.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "gpu/gte/gte_fg_source.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_planner.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"

namespace fg_settings_test {

namespace {

class FgSettings : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("PSX_FRAME_GEN_FORCE");
        gl_renderer_set_frame_generation(0);
        gl_renderer_set_frame_generation_method(0);
        gl_renderer_frame_gen_configure(0.0, 59.94);
    }
};

TEST_F(FgSettings, ForcedFlagFollowsTheFirstCharacterAtEachSwitch) {
    const struct {
        const char* value;  // null: unset
        int forced;
    } cases[] = {{"1", 1}, {"11x", 1}, {"yes", 0}, {"0", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        if (c.value) setenv("PSX_FRAME_GEN_FORCE", c.value, 1);
        else unsetenv("PSX_FRAME_GEN_FORCE");
        gl_renderer_set_frame_generation(1);
        EXPECT_EQ(fg_forced(), c.forced) << (c.value ? c.value : "(unset)");
        // Only a switch reads the variable again.
        setenv("PSX_FRAME_GEN_FORCE", c.forced ? "0" : "1", 1);
        EXPECT_EQ(fg_forced(), c.forced);
    }
}

TEST_F(FgSettings, SwitchTurnsOnAndOff) {
    gl_renderer_set_frame_generation(1);
    EXPECT_EQ(gl_renderer_frame_generation(), 1);
    // Without the render thread recording nothing is generated: the real frame keeps its period.
    EXPECT_DOUBLE_EQ(gl_renderer_frame_gen_real_share(), 1.0);
    gl_renderer_set_frame_generation(0);
    EXPECT_EQ(gl_renderer_frame_generation(), 0);
}

TEST_F(FgSettings, SwitchingOffFreesTheSourceTableAndTheCaptures) {
    gte_fg_source_set(1);
    fg_capture_record(44, 0, "\x01\x00\x00\x00", 4);
    ASSERT_NE(fg_capture_slot(fg_capture_current())->log, nullptr);
    gl_renderer_set_frame_generation(0);
    EXPECT_EQ(gte_fg_source_enabled(), 0);
    EXPECT_EQ(fg_capture_slot(fg_capture_current())->log, nullptr);
}

TEST_F(FgSettings, MethodIsReprojectionOnlyForOne) {
    const struct {
        int set, read;
    } cases[] = {{1, 1}, {0, 0}, {2, 0}, {1, 1}, {-1, 0}};
    for (const auto& c : cases) {
        gl_renderer_set_frame_generation_method(c.set);
        EXPECT_EQ(gl_renderer_frame_generation_method(), c.read) << c.set;
    }
}

TEST_F(FgSettings, SameMethodAgainResetsNothing) {
    gl_renderer_set_frame_generation_method(1);
    fg_capture_record(20, 0, std::array<int32_t, 4>{0, 0, 1023, 511}.data(), 16);  // one logged command
    const uint32_t logged = fg_capture_slot(fg_capture_current())->entry_count;
    ASSERT_EQ(logged, 1u);
    gl_renderer_set_frame_generation_method(1);
    EXPECT_EQ(fg_capture_slot(fg_capture_current())->entry_count, logged);
    gl_renderer_set_frame_generation_method(0);
    EXPECT_EQ(fg_capture_slot(fg_capture_current())->entry_count, 0u);
}

TEST(FgSlots, RefreshesPerRealFrame) {
    const struct {
        double period, refresh;
        int slots;
    } cases[] = {{1.0 / 30, 120, 4}, {1.0 / 60, 60, 1}, {1.0 / 59.94, 60, 1}, {1.0 / 30, 144, 5},
                 {0, 60, 0},         {1.0 / 60, 0, 0},  {1.0, 1000, 64}};
    for (const auto& c : cases) EXPECT_EQ(fg_slots(c.period, c.refresh), c.slots) << c.period << " " << c.refresh;
}

TEST(FgRealShare, Table) {
    const struct {
        const char* name;
        int flips;
        double guest, refresh, generated, swap, share;
    } cases[] = {
        {"example of four refreshes", 2, 60, 120, 0.004, 0.001, 0.4},
        {"no generated frame measured", 2, 60, 120, 0.0, 0.001, 1.0},
        {"one flip per frame", 1, 60, 120, 0.004, 0.001, 1.0},
        {"no refresh known", 2, 60, 0, 0.004, 0.001, 1.0},
        {"one refresh per frame", 2, 60, 30, 0.004, 0.001, 1.0},
        {"expensive frames floor at 0.35", 2, 60, 120, 0.010, 0.002, 0.35},
        {"unknown guest rate is 59.94", 2, 0.5, 120, 0.004, 0.001, (0.85 * 2 / 59.94 - 0.005 * 3) / (2 / 59.94)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fg_real_share_of(c.flips, c.guest, c.refresh, c.generated, c.swap), c.share, 1e-9) << c.name;
}

}  // namespace

}  // namespace fg_settings_test
