// A guest program uploads a sample to sound RAM by DMA channel 4, reads it back and keys a voice
// on; run by the interpreter on the real bus, clock and DMA. The SPU then plays the tone.
#include "spu_fixture.h"

#include "devices/audio/audio_trace.h"
#include "guest/guest.h"
#include "guest/spuplay.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_source.h"
#include "runtime/pst_writer.h"
#include "support/scratch_dir.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "support/machine/guest_machine.h"

namespace spu_guest_test {

namespace {

using namespace sputest;
using testsupport::guest_word;

class SpuGuest : public Spu {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        memtest::boot();
        Spu::SetUp();
        audio_trace_reset_for_test();
        testsupport::install_guest_cpu(cpu);
    }
    void TearDown() override {
        audio_trace_reset_for_test();
        Spu::TearDown();
    }

    CPUState cpu;
};

TEST_F(SpuGuest, UploadsBySpuDmaAndPlaysTheToneOfTheKeyedVoice) {
    const testsupport::GuestProgram program = testsupport::load_guest_program("spuplay");
    ASSERT_NO_FATAL_FAILURE(testsupport::run_guest_to_halt(cpu, program, 2000000));
    ASSERT_EQ(guest_word(GUEST_RESULT_ADDR), 0u) << "the step that failed";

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

// Under the reference DMA model the spu machine moves both transfers, 48 cycles a word, and the
// program sees the same sound RAM.
TEST_F(SpuGuest, TheReferenceSpuMachineMovesTheSameTransfers) {
    testsupport::ScopedEnv model("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-vram-upload"),
        route("PSX_INPUT_ROUTE_FILE", "route.bin");
    dma_init();
    const testsupport::GuestProgram program = testsupport::load_guest_program("spuplay");
    ASSERT_NO_FATAL_FAILURE(testsupport::run_guest_to_halt(cpu, program, 2000000));
    ASSERT_EQ(guest_word(GUEST_RESULT_ADDR), 0u) << "the step that failed";
    const uint8_t* ram = spu_get_ram();
    EXPECT_EQ(ram[SPUPLAY_SPU_ADDR + 1], 0x04);
    EXPECT_EQ(ram[SPUPLAY_SPU_ADDR + 31], 0x99);
    std::vector<uint8_t> wire(dma_src_wire_bytes());
    dma_src_wire_write(wire.data());
    EXPECT_EQ(pst_load_u32(wire.data() + DMA_SRC_MACHINE_BYTES * DSM_SPU + 20), 1u) << "the last transfer's block";
    EXPECT_EQ(dma_source_transfer_active(), 0);
    EXPECT_EQ(g_spu.voices[0].active, 1);
}

}  // namespace

}  // namespace spu_guest_test
