// SPU diagnostics: snapshot records, the event ring and the sound-RAM peek.
#include "spu_fixture.h"

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_internal.h"

namespace spu_diagnostics_test {

namespace {

using namespace sputest;

TEST_F(Spu, EventRingKeepsTheNewestMillionOldestFirst) {
    for (uint32_t i = 0; i < SPU_EVENT_RING_CAPACITY + 1; ++i) spu_event_record(1, 0, i, 0, 0, 0, 0, 0);
    EXPECT_EQ(spu_event_total(), uint64_t(SPU_EVENT_RING_CAPACITY) + 1);
    std::vector<SpuEvent> out(2000000);
    ASSERT_EQ(spu_event_get(out.data(), 2000000), uint32_t(SPU_EVENT_RING_CAPACITY));
    EXPECT_EQ(out[0].seq, 1u);
    EXPECT_EQ(out[0].addr, 1u);
    EXPECT_EQ(out[SPU_EVENT_RING_CAPACITY - 1].seq, uint64_t(SPU_EVENT_RING_CAPACITY));
    EXPECT_EQ(spu_event_get(nullptr, 5), 0u);
    EXPECT_EQ(spu_event_get(out.data(), 0), 0u);
    ASSERT_EQ(spu_event_get(out.data(), 3), 3u);
    EXPECT_EQ(out[2].seq, uint64_t(SPU_EVENT_RING_CAPACITY));
    spu_event_reset();
    EXPECT_EQ(spu_event_total(), 0u);
    EXPECT_EQ(spu_event_get(out.data(), 3), 0u);
}

TEST_F(Spu, VoiceStateShowsHardwareVoicesOnly) {
    voice_write(6, 0x0, 0x1111);
    voice_write(6, 0x4, 0x0800);
    voice_write(6, 0xE, 0x0020);
    reg_write(0x188, 1 << 6);
    SpuVoiceState s;
    spu_get_voice_state(6, &s);
    EXPECT_EQ(s.active, 1u);
    EXPECT_EQ(s.vol_l, 0x1111);
    EXPECT_EQ(s.vol_cur_l, 0x2222);
    EXPECT_EQ(s.pitch, 0x0800);
    EXPECT_EQ(s.loop, 0x0020);
    EXPECT_EQ(s.repeat_addr, 0x100u);
    EXPECT_EQ(s.sample_idx, 28);
    std::memset(&s, 0xAB, sizeof s);
    spu_get_voice_state(30, &s);
    EXPECT_EQ(s.active, 0u);
    EXPECT_EQ(s.vol_l, 0);
    EXPECT_EQ(s.cur_addr, 0u);
    spu_get_voice_state(0, nullptr);
}

TEST_F(Spu, GlobalStateAndDebugInfoReflectTheRegisters) {
    reg_write(0x1AA, 0xC080);
    reg_write(0x180, 0x8000);
    reg_write(0x182, 0x2000);
    reg_write(0x192, 0x00FF);
    reg_write(0x1A4, 0x0100);
    reg_write(0x1A2, 0xF000);
    voice_write(2, 0x2, 0x8000);
    reg_write(0x18A, 0x0080);
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.ctrl, 0xC080);
    EXPECT_EQ(g.reverb_on, 1);
    EXPECT_EQ(g.pmon, 0x00FF0000u);
    EXPECT_EQ(g.irq_addr, 0x800u);
    EXPECT_EQ(g.reverb_mbase, 0x78000u);
    EXPECT_EQ(g.reverb_cur, 0x78000u);
    EXPECT_EQ(g.kon, 0x800000u);
    EXPECT_EQ(g.active_mask, 0x800000u);
    EXPECT_EQ(g.sweep_r_mask, 1u << 2);
    EXPECT_EQ(g.sweep_l_mask, 0u);
    EXPECT_EQ(g.sweep_main, 1u);
    SpuDebugInfo d;
    spu_debug_info(&d);
    EXPECT_EQ(d.main_r, 0x2000) << "15-bit scale";
    EXPECT_EQ(d.active_mask, 0x800000u);
    EXPECT_EQ(d.key_on_count, 1u);
    spu_debug_info(nullptr);
    spu_get_global_state(nullptr);
}

TEST_F(Spu, RamPeekStopsAtTheEndOfSoundRam) {
    spu_get_ram()[0x7FFF0] = 0x5A;
    uint8_t buf[64] = {};
    EXPECT_EQ(spu_ram_peek(0x7FFF0, buf, 64), 16u);
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(spu_ram_peek(0x80000, buf, 4), 0u);
    EXPECT_EQ(spu_ram_peek(0, nullptr, 4), 0u);
    EXPECT_EQ(spu_ram_peek(0, buf, 4), 4u);
}

TEST_F(Spu, RegisterWritesAndRenderedBlocksReachTheAudioTrace) {
    audio_trace_reset_for_test();
    reg_write(0x1AA, kCtrlOn);
    AudioTraceEvent e;
    ASSERT_EQ(audio_trace_events_get(&e, 1), 1u);
    EXPECT_EQ(e.kind, AUDIO_EVENT_REG);
    EXPECT_EQ(e.a, kSpuBase + 0x1AA);
    EXPECT_EQ(e.b, kCtrlOn);
    play(100);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_SPU_OUT), 100u);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_VOICE_SUM), 100u);
    reg_write(0x1AA, 0);
    play(50);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_VOICE_SUM), 150u) << "silence while disabled";
    audio_trace_reset_for_test();
}

}  // namespace

}  // namespace spu_diagnostics_test
