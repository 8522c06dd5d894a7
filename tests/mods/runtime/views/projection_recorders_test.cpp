// Projection recorders on a fake CPU state: RTPS and RTPT commands captured, paired with the frame
// before by call site and vertices within the gap and translation limits, and replayed in a render
// pass with the matrix blended at the pass's fraction; overflow, gaps and the session reset.
#include <gtest/gtest.h>

#include "gpu/widescreen/ws_gte.h"
#include "mods/runtime/views/projection_recorders.h"
#include "runtime/clock/clock.h"

namespace projection_recorders_test {

namespace {

constexpr uint32_t kRtps = 0x00080001, kRtpt = 0x00080030;

// Identity rotation with translation x `tx`, vertex 0 at (5, 6, 7), called from 0x80012340.
void set_state(CPUState* cpu, int32_t tx, uint32_t vertex_z = 7) {
    cpu->gte_ctrl[0] = 4096;  // R11, R12 0
    cpu->gte_ctrl[1] = 0;
    cpu->gte_ctrl[2] = 4096;  // R22
    cpu->gte_ctrl[3] = 0;
    cpu->gte_ctrl[4] = 4096;  // R33
    cpu->gte_ctrl[5] = uint32_t(tx);
    cpu->gte_ctrl[6] = cpu->gte_ctrl[7] = 0;
    cpu->gte_data[0] = 6u << 16 | 5u;
    cpu->gte_data[1] = vertex_z;
    cpu->r[31] = 0x80012340;
}

class ProjectionRecorders : public ::testing::Test {
protected:
    void SetUp() override {
        psx_projection_reset_session();
        r_ = psx_projection_create(4);
        ASSERT_NE(r_, nullptr);
    }
    void TearDown() override {
        g_psx_render_pass_active = 0;
        psx_projection_destroy(r_);
        psx_projection_reset_session();
    }
    // One real frame whose only projection uses translation `tx`.
    PSXProjectionStats frame(int32_t tx, int32_t gap = 1, uint32_t command = kRtps, int count = 1) {
        psx_projection_capture_begin(r_);
        for (int i = 0; i < count; ++i) {
            set_state(&cpu_, tx);
            EXPECT_EQ(g_psx_projection_command(&cpu_, command), 0);
        }
        psx_projection_capture_end(r_, gap, 1000);
        PSXProjectionStats s{};
        psx_projection_stats(r_, &s);
        return s;
    }
    // The translation x the GTE would use inside a pass at `fraction`, or -1 when unchanged.
    int32_t replayed(uint32_t fraction) {
        g_psx_render_pass_active = 1;
        psx_projection_replay_begin(r_, fraction);
        set_state(&cpu_, 100);
        const int changed = g_psx_projection_command(&cpu_, kRtps);
        psx_projection_replay_end(r_);
        g_psx_render_pass_active = 0;
        return changed ? int32_t(cpu_.gte_ctrl[5]) : -1;
    }
    PSXProjectionRecorder* r_ = nullptr;
    CPUState cpu_{};
};

TEST_F(ProjectionRecorders, ARepeatedProjectionReplaysTheBlendedMatrix) {
    EXPECT_EQ(frame(0).unmatched, 1u) << "nothing before the first frame";
    const PSXProjectionStats s = frame(100);
    EXPECT_EQ(s.commands, 1u);
    EXPECT_EQ(s.blended, 1u);
    EXPECT_EQ(s.changed, 1u);
    EXPECT_EQ(replayed(32768), 50);
    EXPECT_EQ(replayed(70000), 100) << "at most 1.0";
    EXPECT_EQ(replayed(0), 0) << "the older matrix";
    EXPECT_EQ(g_psx_projection_command, nullptr) << "replay end removes the hook";
}

TEST_F(ProjectionRecorders, TheSameProjectionTwiceMatchesTwoRecordsInOrder) {
    frame(0, 1, kRtps, 2);
    EXPECT_EQ(frame(100, 1, kRtps, 2).blended, 2u);
    g_psx_render_pass_active = 1;
    psx_projection_replay_begin(r_, 32768);
    for (int i = 0; i < 3; ++i) {
        set_state(&cpu_, 100);
        EXPECT_EQ(g_psx_projection_command(&cpu_, kRtps), i < 2 ? 1 : 0) << i;
    }
    PSXProjectionStats s{};
    psx_projection_stats(r_, &s);
    EXPECT_EQ(s.replayed, 2u);
}

TEST_F(ProjectionRecorders, GapsOverflowAndOtherVerticesPairNothing) {
    frame(0);
    EXPECT_EQ(frame(100, 9).unmatched, 1u) << "gap 9";
    EXPECT_EQ(frame(100, 0).unmatched, 1u) << "gap 0";
    EXPECT_EQ(frame(100, 1).rejected, 0u);
    EXPECT_EQ(frame(5000, 1).rejected, 1u) << "beyond 1000 per frame";
    const PSXProjectionStats over = frame(0, 1, kRtps, 5);
    EXPECT_EQ(over.dropped, 1u);
    EXPECT_EQ(over.unmatched, 4u);
    EXPECT_EQ(frame(0).unmatched, 1u) << "after an overflow the previous frame is not ready";
    // RTPT with another vertex: another key.
    frame(0, 1, kRtpt);
    psx_projection_capture_begin(r_);
    set_state(&cpu_, 100, 8);
    g_psx_projection_command(&cpu_, kRtpt);
    psx_projection_capture_end(r_, 1, 1000);
    PSXProjectionStats s{};
    psx_projection_stats(r_, &s);
    EXPECT_EQ(s.unmatched, 1u);
}

TEST_F(ProjectionRecorders, AReplayOutsideAPassStopsAndTheSessionResetRemovesTheHook) {
    frame(0);
    frame(100);
    g_psx_render_pass_active = 1;
    psx_projection_replay_begin(r_, 32768);
    g_psx_render_pass_active = 0;
    set_state(&cpu_, 100);
    EXPECT_EQ(g_psx_projection_command(&cpu_, kRtps), 0);
    EXPECT_EQ(g_psx_projection_command, nullptr);
    psx_projection_capture_begin(r_);
    EXPECT_NE(g_psx_projection_command, nullptr);
    psx_projection_reset_session();
    EXPECT_EQ(g_psx_projection_command, nullptr);
    PSXProjectionStats s{};
    psx_projection_stats(r_, &s);
    EXPECT_EQ(s.commands, 0u);
    EXPECT_EQ(psx_projection_create(0), nullptr);
    EXPECT_EQ(psx_projection_create(262145), nullptr);
}

}  // namespace

}  // namespace projection_recorders_test
