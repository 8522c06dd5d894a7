// A guest program decodes one colour macroblock through DMA channels 0 and 1 and copies it to
// VRAM; run by the interpreter on the real clock, DMA controller, MDEC and GPU.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "tests/devices/mdec/mdec_encoder.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "guest/guest.h"
#include "guest/video/mdec.h"
#include "runtime/clock/clock.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_source.h"
#include "runtime/exceptions/interrupts.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "support/machine/guest_machine.h"

namespace mdec_guest_test {

namespace {

using namespace mdectest;
using testsupport::guest_word;

// The same macroblock decoded through the host entry points.
std::vector<uint8_t> host_decode() {
    mdec_reset_for_test();
    const uint32_t scale_words[32] = MDEC_GUEST_SCALE;
    const uint32_t params[MDEC_GUEST_PARAM_WORDS] = MDEC_GUEST_PARAMS;
    uint8_t table[64];
    std::memset(table, MDEC_GUEST_QUANT_AC, sizeof table);
    table[0] = MDEC_GUEST_QUANT_DC;
    send_tables(table, table);
    mdec_write(kPort0, 0x60000000u);
    for (uint32_t w : scale_words) mdec_write(kPort0, w);
    mdec_write(kPort0, 0x38000000u | MDEC_GUEST_PARAM_WORDS);
    for (uint32_t w : params) mdec_write(kPort0, w);
    return read_output();
}

// Runs the mdec guest program on a machine whose MDEC runs `model` (null: the default decoder);
// returns the 16x16 pixels it copied to VRAM.
std::vector<uint16_t> run_guest(const char* model) {
    memtest::boot();
    psx_cycles_reset_for_boot();
    interrupts_controller_reset();
    dma_init();
    if (model != nullptr) setenv("PSX_MDEC_SOURCE_MODEL", model, 1);
    mdec_init();
    unsetenv("PSX_MDEC_SOURCE_MODEL");
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    gr_init(gpu_get_vram_ptr());
    gpu_init();
    gpu_register_runtime_hooks();
    CPUState cpu;
    testsupport::install_guest_cpu(cpu);

    const testsupport::GuestProgram program = testsupport::load_guest_program("mdec");
    testsupport::run_guest_to_halt(cpu, program, 2000000);
    std::vector<uint16_t> vram;
    for (uint32_t row = 0; row < 16; ++row) {
        for (uint32_t col = 0; col < 16; ++col) vram.push_back(gpu_vram_peek(MDEC_GUEST_VRAM_X + col, MDEC_GUEST_VRAM_Y + row));
    }
    return vram;
}

TEST(MdecGuest, DecodesAMacroblockThroughDmaIntoVram) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const std::vector<uint16_t> vram = run_guest(nullptr);
    if (HasFatalFailure()) return;
    ASSERT_EQ(guest_word(GUEST_RESULT_ADDR), 0u) << "the step that timed out";

    EXPECT_EQ(guest_word(MDEC_GUEST_STATUS_ADDR), 0x9604FFFFu) << "idle, output read, data-in request, 15-bit depth";
    MdecDebugState d{};
    mdec_debug_get_state(&d);
    EXPECT_EQ(d.progress.dma_in_words, uint32_t(MDEC_GUEST_PARAM_WORDS)) << "channel 0 reported its words";
    EXPECT_EQ(d.progress.dma_out_words, 128u);
    EXPECT_EQ(d.progress.dma_read_underflows, 0u);
    EXPECT_EQ(d.progress.decode_stop_reason, 1u);
    EXPECT_EQ(mdec_get_decode_count(), 1u);

    const std::vector<uint8_t> expected = host_decode();
    ASSERT_EQ(expected.size(), 512u);
    std::set<uint16_t> colours;
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(vram[i], uint16_t(expected[2 * i] | expected[2 * i + 1] << 8)) << "pixel " << i;
        colours.insert(vram[i]);
        EXPECT_EQ(guest_word(MDEC_GUEST_PIXELS_ADDR + 2 * (i & ~size_t(1))) >> (16 * (i & 1)) & 0xFFFF, vram[i]);
    }
    EXPECT_GT(colours.size(), 16u) << "four shaded quarters, not one flat colour";
}

// Under the reference timing model the DMA's reference machines feed the FIFOs block by block and
// lay the luminance blocks out by their address adjustments: the same picture lands in VRAM.
TEST(MdecGuest, TheReferenceModelsDecodeTheSamePictureThroughDma) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    for (const char* model : {"octoshock-2.3", "octoshock-2.6.2"}) {
        SCOPED_TRACE(model);
        const std::vector<uint16_t> vram = run_guest(model);
        if (HasFatalFailure()) return;
        EXPECT_EQ(mdec_source_active(), 1);
        EXPECT_EQ(dma_src_active(), 1) << "channels 0 and 1 ran on the DMA's reference machines";
        EXPECT_EQ(guest_word(GUEST_RESULT_ADDR), 0u) << "the step that timed out";
        EXPECT_EQ(guest_word(MDEC_GUEST_STATUS_ADDR), 0x8600FFFFu)
            << "idle, output empty, the command's 15-bit depth; no request once every word was taken";
        EXPECT_EQ(mdec_get_decode_count(), 1u) << "one colour macroblock";
        const std::vector<uint8_t> expected = host_decode();  // the default decoder, model off
        ASSERT_EQ(expected.size(), 512u);
        for (size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(vram[i], uint16_t(expected[2 * i] | expected[2 * i + 1] << 8)) << "pixel " << i;
        }
    }
}

}  // namespace

}  // namespace mdec_guest_test
