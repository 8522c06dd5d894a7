// A guest program uploads a sample to sound RAM by DMA channel 4, reads it back and keys a voice
// on; run by the interpreter on the real bus, clock and DMA. The SPU then plays the tone.
#include "spu_fixture.h"

#include "devices/audio/audio_trace.h"
#include "guest/guest.h"
#include "guest/spuplay.h"
#include "runtime/dma.h"
#include "runtime/guest_loader.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory_fixture.h"

namespace {

using namespace sputest;

constexpr uint32_t kHaltBranch = 0x1000FFFFu;  // b . (crt0's _halt)

uint32_t word_at(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address, &v);
    return v;
}

class SpuGuest : public Spu {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        memtest::boot();
        Spu::SetUp();
        audio_trace_reset_for_test();
        std::memset(&cpu, 0, sizeof cpu);
        memory_install_cpu_accessors(&cpu);
        cpu.ld_which = 32;
    }
    void TearDown() override {
        audio_trace_reset_for_test();
        Spu::TearDown();
    }

    CPUState cpu;
};

TEST_F(SpuGuest, UploadsBySpuDmaAndPlaysTheToneOfTheKeyedVoice) {
    const LoadedGuest program = load_guest_program("spuplay");
    ASSERT_NE(program.entry, 0u);
    uint32_t halt = 0;
    for (uint32_t i = 0; i + 4 <= program.size && halt == 0; i += 4) {
        if (word_at(program.base + i) == kHaltBranch) halt = program.base + i;
    }
    ASSERT_NE(halt, 0u);
    uint32_t pc = program.entry;
    for (int i = 0; i < 2000000 && pc != halt; ++i) {
        ASSERT_EQ(dirty_ram_dispatch(&cpu, pc, halt), 1) << std::hex << pc;
        pc = cpu.pc;
        ASSERT_NE(pc, 0u);
    }
    ASSERT_EQ(word_at(GUEST_DONE_ADDR), GUEST_DONE_MAGIC);
    ASSERT_EQ(word_at(GUEST_RESULT_ADDR), 0u) << "the step that failed";

    // The sample landed in sound RAM, and both transfers were traced.
    const uint8_t* ram = spu_get_ram();
    EXPECT_EQ(ram[SPUPLAY_SPU_ADDR + 1], 0x04);
    EXPECT_EQ(ram[SPUPLAY_SPU_ADDR + 17], 0x03);
    EXPECT_EQ(ram[SPUPLAY_SPU_ADDR + 31], 0x99);
    std::vector<AudioTraceEvent> events(4096);
    events.resize(audio_trace_events_get(events.data(), uint32_t(events.size())));
    int uploads = 0, readbacks = 0;
    for (const AudioTraceEvent& e : events) {
        if (e.kind == AUDIO_EVENT_DMA && e.a == SPUPLAY_BYTES / 4) ++uploads;
        if (e.kind == AUDIO_EVENT_DMA_FROM_SPU && e.a == SPUPLAY_BYTES / 4) ++readbacks;
    }
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(readbacks, 1);
    EXPECT_EQ(g_spu.voices[0].active, 1);

    // One second of output: a 393.75 Hz square at nearly full level.
    spu_catch_up();
    spu_output_flush();
    Frames out;
    for (int tenth = 0; tenth < 10; ++tenth) {
        const Frames part = play(4410);
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out.size(), 2u * 44100);
    EXPECT_NEAR(rising_crossings(out, 0), 394, 2);
    EXPECT_NEAR(rising_crossings(out, 1), 394, 2);
    EXPECT_GT(peak_of(out, 0), SPUPLAY_LEVEL * 9 / 10);
}

}  // namespace
