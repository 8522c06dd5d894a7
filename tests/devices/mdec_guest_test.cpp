// A guest program decodes one colour macroblock through DMA channels 0 and 1 and copies it to
// VRAM; run by the interpreter on the real clock, DMA controller, MDEC and GPU.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "devices/mdec_encoder.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "guest/guest.h"
#include "guest/mdec.h"
#include "runtime/clock.h"
#include "runtime/dma.h"
#include "runtime/guest_loader.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/memory_fixture.h"

namespace {

using namespace mdectest;

constexpr uint32_t kHaltBranch = 0x1000FFFFu;  // b . (crt0's _halt)

uint32_t word_at(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address, &v);
    return v;
}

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

TEST(MdecGuest, DecodesAMacroblockThroughDmaIntoVram) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    memtest::boot();
    psx_cycles_reset_for_boot();
    interrupts_controller_reset();
    dma_init();
    mdec_init();
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    gr_init(gpu_get_vram_ptr());
    gpu_init();
    gpu_register_runtime_hooks();
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    memory_install_cpu_accessors(&cpu);
    cpu.ld_which = 32;

    const LoadedGuest program = load_guest_program("mdec");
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
    ASSERT_EQ(word_at(GUEST_RESULT_ADDR), 0u) << "the step that timed out";

    EXPECT_EQ(word_at(MDEC_GUEST_STATUS_ADDR), 0x9604FFFFu) << "idle, output read, data-in request, 15-bit depth";
    MdecDebugState d{};
    mdec_debug_get_state(&d);
    EXPECT_EQ(d.dma_in_words, uint32_t(MDEC_GUEST_PARAM_WORDS)) << "channel 0 reported its words";
    EXPECT_EQ(d.dma_out_words, 128u);
    EXPECT_EQ(d.dma_read_underflows, 0u);
    EXPECT_EQ(d.decode_stop_reason, 1u);
    EXPECT_EQ(mdec_get_decode_count(), 1u);

    std::vector<uint16_t> vram;
    for (uint32_t row = 0; row < 16; ++row) {
        for (uint32_t col = 0; col < 16; ++col) vram.push_back(gpu_vram_peek(MDEC_GUEST_VRAM_X + col, MDEC_GUEST_VRAM_Y + row));
    }
    const std::vector<uint8_t> expected = host_decode();
    ASSERT_EQ(expected.size(), 512u);
    std::set<uint16_t> colours;
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(vram[i], uint16_t(expected[2 * i] | expected[2 * i + 1] << 8)) << "pixel " << i;
        colours.insert(vram[i]);
        EXPECT_EQ(word_at(MDEC_GUEST_PIXELS_ADDR + 2 * (i & ~size_t(1))) >> (16 * (i & 1)) & 0xFFFF, vram[i]);
    }
    EXPECT_GT(colours.size(), 16u) << "four shaded quarters, not one flat colour";
}

}  // namespace
