// SPU CD-audio ring: pushes beyond its size, wrap-around order, the renderer's take with its
// underflow count, reset, and what a push leaves in the audio trace.
#include <gtest/gtest.h>

#include <vector>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_cd_audio.h"
#include "runtime/clock/clock.h"

namespace spu_cd_audio_test {

namespace {

using Frames = std::vector<int16_t>;

// Frame i holds left = i, right = ~i (as 16-bit values).
Frames numbered(uint32_t first, uint32_t count) {
    Frames f;
    f.reserve(2 * size_t(count));
    for (uint32_t i = first; i < first + count; ++i) f.insert(f.end(), {int16_t(i), int16_t(~i)});
    return f;
}

void push(const Frames& f) { spu_cd_audio_push(f.data(), uint32_t(f.size() / 2)); }

Frames pop(uint32_t n) {
    Frames out(2 * size_t(n));
    out.resize(2 * size_t(spu_cd_audio_pop(out.data(), n)));
    return out;
}

class SpuCdAudio : public ::testing::Test {
protected:
    void SetUp() override {
        spu_cd_audio_reset();
        audio_trace_reset_for_test();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(SpuCdAudio, OversizedPushKeepsItsTailAndTheNextPushDropsTheOldest) {
    push(numbered(0, 400000));
    EXPECT_EQ(spu_cd_audio_available(), uint32_t(SPU_CD_AUDIO_RING_FRAMES));
    EXPECT_EQ(spu_cd_audio_dropped(), 47200u);
    EXPECT_EQ(spu_cd_audio_pushed(), uint64_t(SPU_CD_AUDIO_RING_FRAMES));
    push(numbered(400000, 1000));
    EXPECT_EQ(spu_cd_audio_dropped(), 48200u);
    EXPECT_EQ(spu_cd_audio_available(), uint32_t(SPU_CD_AUDIO_RING_FRAMES));
    EXPECT_EQ(pop(3), numbered(48200, 3)) << "the oldest kept frame follows the dropped ones";
    spu_cd_audio_pop(Frames(2 * SPU_CD_AUDIO_RING_FRAMES).data(), SPU_CD_AUDIO_RING_FRAMES - 1003);
    EXPECT_EQ(pop(1000), numbered(400000, 1000));
}

TEST_F(SpuCdAudio, FramesComeOutInOrderAcrossTheEndOfTheRing) {
    push(numbered(0, SPU_CD_AUDIO_RING_FRAMES - 100));
    spu_cd_audio_pop(Frames(2 * SPU_CD_AUDIO_RING_FRAMES).data(), SPU_CD_AUDIO_RING_FRAMES - 200);
    push(numbered(7, 588));  // written across the end
    EXPECT_EQ(spu_cd_audio_available(), 688u);
    EXPECT_EQ(pop(100), numbered(SPU_CD_AUDIO_RING_FRAMES - 200, 100));
    EXPECT_EQ(pop(1000), numbered(7, 588));
    EXPECT_EQ(spu_cd_audio_dropped(), 0u);
}

TEST_F(SpuCdAudio, EmptyPushesChangeNothing) {
    const Frames f = numbered(0, 4);
    spu_cd_audio_push(nullptr, 4);
    spu_cd_audio_push(f.data(), 0);
    EXPECT_EQ(spu_cd_audio_available(), 0u);
    EXPECT_EQ(spu_cd_audio_pushed(), 0u);
    EXPECT_EQ(audio_trace_events_total(), 0u);
    EXPECT_EQ(spu_cd_audio_pop(nullptr, 4), 0u);
}

TEST_F(SpuCdAudio, TakeFrameCountsUnderflowOnlyWhenEnabledAfterAPush) {
    struct Case {
        int enabled;
        bool pushed;
        uint64_t underflows;
    };
    for (const Case c : {Case{1, true, 1}, Case{0, true, 0}, Case{1, false, 0}, Case{0, false, 0}}) {
        spu_cd_audio_reset();
        if (c.pushed) {
            push(numbered(5, 1));
            int16_t frame[2];
            spu_cd_audio_take_frame(c.enabled, frame);
            EXPECT_EQ(frame[0], 5) << "a waiting frame is taken whether or not CD audio is enabled";
        }
        int16_t frame[2] = {99, 99};
        spu_cd_audio_take_frame(c.enabled, frame);
        EXPECT_EQ(frame[0], 0);
        EXPECT_EQ(frame[1], 0);
        EXPECT_EQ(spu_cd_audio_underflowed(), c.underflows) << "enabled " << c.enabled << " pushed " << c.pushed;
    }
}

TEST_F(SpuCdAudio, ResetEmptiesTheRingAndItsCounters) {
    push(numbered(0, 400000));
    int16_t frame[2];
    spu_cd_audio_pop(Frames(2 * SPU_CD_AUDIO_RING_FRAMES).data(), SPU_CD_AUDIO_RING_FRAMES);
    spu_cd_audio_take_frame(1, frame);
    spu_cd_audio_reset();
    EXPECT_EQ(spu_cd_audio_available(), 0u);
    EXPECT_EQ(spu_cd_audio_pushed(), 0u);
    EXPECT_EQ(spu_cd_audio_dropped(), 0u);
    EXPECT_EQ(spu_cd_audio_underflowed(), 0u);
    spu_cd_audio_take_frame(1, frame);
    EXPECT_EQ(spu_cd_audio_underflowed(), 0u) << "nothing pushed since the reset";
}

// The wipe covers only what was written since the last one; every way of writing must be covered.
TEST_F(SpuCdAudio, ResetLeavesNoAudioWhereverItWasWritten) {
    const struct {
        const char* name;
        void (*write)();
    } cases[] = {
        {"push at the start", [] { push(numbered(1, 5000)); }},
        {"push across the end",
         [] {
             push(numbered(1, SPU_CD_AUDIO_RING_FRAMES - 10));
             spu_cd_audio_pop(Frames(2 * SPU_CD_AUDIO_RING_FRAMES).data(), SPU_CD_AUDIO_RING_FRAMES - 10);
             push(numbered(1, 30));
         }},
        {"refill by a state load",
         [] {
             int16_t* ring = spu_cd_audio_refill(70000);
             for (uint32_t i = 0; i < 2 * 70000u; ++i) ring[i] = int16_t(i | 1);
         }},
        {"a second reset after the first", [] { spu_cd_audio_reset(); }},
    };
    for (const auto& c : cases) {
        c.write();
        spu_cd_audio_reset();
        const int16_t* ring = spu_cd_audio_refill(SPU_CD_AUDIO_RING_FRAMES);
        uint32_t nonzero = 0;
        for (uint32_t i = 0; i < 2 * uint32_t(SPU_CD_AUDIO_RING_FRAMES); ++i) nonzero += ring[i] != 0;
        EXPECT_EQ(nonzero, 0u) << c.name;
        spu_cd_audio_reset();
    }
}

TEST_F(SpuCdAudio, PushFeedsTheCdTapAndRecordsAnEvent) {
    psx_cycles_reset_for_boot();
    psx_advance_cycles(0x1234);
    push(numbered(1, 300));
    push(numbered(0, 400000));
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_CD_IN), 300u + SPU_CD_AUDIO_RING_FRAMES) << "stored frames only";
    AudioTraceEvent events[2];
    ASSERT_EQ(audio_trace_events_get(events, 2), 2u);
    EXPECT_EQ(events[0].kind, AUDIO_EVENT_CD_PUSH);
    EXPECT_EQ(events[0].a, uint32_t(psx_get_cycle_count()));
    EXPECT_EQ(events[0].b, 300u);
    EXPECT_EQ(events[1].b, uint32_t(SPU_CD_AUDIO_RING_FRAMES));
}

}  // namespace

}  // namespace spu_cd_audio_test
