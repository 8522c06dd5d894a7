// MDEC ports: status word, parameter countdown, intake by port and by DMA block, output reads with
// underflow counting, control reset, table uploads, the source-model switch and activity queries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec_state.h"
#include "tests/devices/mdec/mdec_encoder.h"
#include "runtime/clock/clock.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace mdec_ports_test {

namespace {

using namespace mdectest;

uint32_t status() { return mdec_read(kPort1); }

MdecDebugState debug_state() {
    MdecDebugState d{};
    mdec_debug_get_state(&d);
    return d;
}

// `n` complete zero monochrome blocks: one DC halfword and an end code each.
Halfwords zero_blocks(int n) {
    Halfwords h;
    for (int i = 0; i < n; ++i) h.insert(h.end(), {code(0, 0), kEnd});
    return h;
}

class MdecPorts : public ::testing::Test {
protected:
    void SetUp() override { mdec_reset_for_test(); }
    void TearDown() override { mdec_reset_for_test(); }
};

TEST_F(MdecPorts, StatusAfterPowerOnAndControlWrites) {
    EXPECT_EQ(status(), 0x8604FFFFu);
    mdec_write(kPort1, 0x40000000u);
    EXPECT_EQ(status(), 0x9604FFFFu) << "data-in request";
    mdec_write(kPort1, 0x20000000u);
    EXPECT_EQ(status(), 0x8604FFFFu) << "data-out request needs pending output";
    EXPECT_EQ(debug_state().progress.last_status, 0x8604FFFFu);
}

TEST_F(MdecPorts, ParameterCountdownOfADecode) {
    mdec_write(kPort1, 0x40000000u);
    mdec_write(kPort0, decode_command(1, false, false, 3));
    EXPECT_EQ(status() & 0xFFFF, 2u);
    EXPECT_EQ(status() & 0xF8000000u, 0xB0000000u) << "output empty, busy, data-in request";
    mdec_write(kPort0, code(0, 0) | uint32_t(kEnd) << 16);
    EXPECT_EQ(status() & 0xFFFF, 1u);
    mdec_write(kPort0, code(0, 0) | uint32_t(kEnd) << 16);
    EXPECT_EQ(status() & 0xFFFF, 0u);
    mdec_write(kPort0, kEnd | uint32_t(kEnd) << 16);
    EXPECT_EQ(status() & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(debug_state().output_size, 128u) << "two 8-bit blocks";
    EXPECT_EQ(status() & 0xF8000000u, 0x50000000u) << "input full (output pending), data-in request, not busy";
}

TEST_F(MdecPorts, CommandsWithoutParametersEndAtOnce) {
    struct Case {
        uint32_t command;
        uint32_t status;
    };
    const Case cases[] = {
        {0x00000000u, 0x8004FFFFu},
        {0x1E000123u, 0x8784FFFFu},  // operation 0 with every flag: bits 25-28 still shown
        {0x80000005u, 0x8004FFFFu},
        {0x9A000000u, 0x8684FFFFu},
        {0xE4000001u, 0x8104FFFFu},
        {0x3E000000u, 0x8784FFFFu},  // decode of 0 words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command);
        mdec_write(kPort0, c.command);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(debug_state().busy, 0u);
        EXPECT_EQ(debug_state().command, c.command);
    }
    EXPECT_EQ(mdec_get_decode_count(), 0u) << "an empty decode is not counted";
    EXPECT_EQ(debug_state().progress.decode_stop_reason, 0u);
}

TEST_F(MdecPorts, QuantisationTableUploads) {
    Words luma_only{0x40000000u};
    for (uint32_t i = 0; i < 16; ++i) luma_only.push_back(0x03020100u + i * 0x04040404u);
    send(luma_only);
    const MdecState* s = mdec_state();
    for (int j = 0; j < 64; ++j) EXPECT_EQ(s->luma_table[j], j);
    EXPECT_EQ(std::memcmp(s->chroma_table, s->luma_table, 64), 0) << "bit 0 clear copies luma to chroma";

    uint8_t luma[64], chroma[64];
    for (int j = 0; j < 64; ++j) {
        luma[j] = uint8_t(200 - j);
        chroma[j] = uint8_t(j * 3);
    }
    send_tables(luma, chroma);
    EXPECT_EQ(std::memcmp(s->luma_table, luma, 64), 0);
    EXPECT_EQ(std::memcmp(s->chroma_table, chroma, 64), 0);
    EXPECT_EQ(status(), 0x8004FFFFu) << "idle; the table command's flag bits (depth 0) are kept";
}

TEST_F(MdecPorts, ScaleTableIsStoredTransposedAndShifted) {
    std::array<uint16_t, 64> s{};
    for (int j = 0; j < 64; ++j) s[j] = static_cast<uint16_t>(j % 2 ? -(j * 100 + 7) : j * 100 + 7);
    send_scale(s);
    for (int j = 0; j < 64; ++j) {
        EXPECT_EQ(mdec_state()->idct_matrix[(j & 7) * 8 + j / 8], int16_t(s[j]) >> 3) << j;
    }
}

TEST_F(MdecPorts, OutputSizePerFormat) {
    const Halfwords macroblock = zero_blocks(6);
    struct Case {
        uint32_t depth;
        size_t bytes;
        uint32_t macroblocks;
    };
    const Case cases[] = {{2, 768, 1}, {3, 512, 1}, {1, 6 * 64, 6}, {0, 6 * 32, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(decode(macroblock, c.depth).size(), c.bytes);
        EXPECT_EQ(debug_state().progress.decode_macroblocks, c.macroblocks);
        EXPECT_EQ(debug_state().progress.decode_blocks, 6u);
    }
    EXPECT_EQ(mdec_get_decode_count(), 4u);
}

TEST_F(MdecPorts, LongDecodeGrowsBothBuffersAndKeepsThem) {
    const std::vector<uint8_t> out = decode(zero_blocks(600), 2);
    ASSERT_EQ(out.size(), 100u * 768);
    for (uint8_t byte : out) ASSERT_EQ(byte, 0x80);
    EXPECT_EQ(debug_state().progress.decode_macroblocks, 100u);
    const MdecState* s = mdec_state();
    EXPECT_GE(s->input_capacity, 1200u);
    EXPECT_GE(s->output_capacity, 76800u);
    const uint32_t input_capacity = s->input_capacity, output_capacity = s->output_capacity;
    EXPECT_EQ(decode(zero_blocks(6), 3).size(), 512u);
    EXPECT_EQ(s->input_capacity, input_capacity) << "never shrunk";
    EXPECT_EQ(s->output_capacity, output_capacity);
}

TEST_F(MdecPorts, ReadsPastTheEndReturnZeroAndCountUnderflows) {
    mdec_write(kPort0, decode_command(0, false, false, 1));
    mdec_write(kPort0, code(0, 0) | uint32_t(kEnd) << 16);
    ASSERT_EQ(debug_state().output_size, 32u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mdec_read(kPort0), 0x88888888u);
    MdecDebugState d = debug_state();
    EXPECT_EQ(d.output_size, 0u) << "the buffer is empty once read to the end";
    EXPECT_EQ(d.output_pos, 0u);
    EXPECT_EQ(d.progress.dma_out_words, 8u);
    EXPECT_EQ(d.progress.dma_read_underflows, 0u);
    EXPECT_EQ(mdec_read(kPort0), 0u);
    d = debug_state();
    EXPECT_EQ(d.progress.dma_out_words, 9u);
    EXPECT_EQ(d.progress.dma_read_underflows, 1u);
    EXPECT_EQ(d.output_size, 0u);
    EXPECT_EQ(d.output_pos, 0u);
    EXPECT_EQ(status() & 0x80000000u, 0x80000000u);
}

TEST_F(MdecPorts, TrailingPartialWordIsZeroFilled) {
    // Six bytes of output, as only a restored state holds.
    mdec_write(kPort0, decode_command(1, false, false, 1));
    mdec_write(kPort0, code(0, 0) | uint32_t(kEnd) << 16);
    MdecState* s = mdec_state();
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(s->output, bytes, 6);
    s->output_size = 6;
    EXPECT_EQ(mdec_read(kPort0), 0x04030201u);
    EXPECT_EQ(mdec_read(kPort0), 0x00000605u);
    EXPECT_EQ(s->output_size, 0u);
    EXPECT_EQ(s->progress.dma_read_underflows, 0u);
}

TEST_F(MdecPorts, BusyBitFollowsMoreThan128PendingBytes) {
    mdec_write(kPort0, decode_command(0, false, false, 5));
    send(pack(zero_blocks(5)));
    ASSERT_EQ(debug_state().output_size, 160u);
    for (int i = 0; i < 7; ++i) mdec_read(kPort0);
    EXPECT_NE(status() & (1u << 29), 0u) << "132 bytes pending";
    mdec_read(kPort0);
    EXPECT_EQ(status() & (1u << 29), 0u) << "128 bytes pending";
}

TEST_F(MdecPorts, NewDecodeDiscardsUnreadOutput) {
    decode(zero_blocks(1), 1);
    mdec_write(kPort0, decode_command(1, false, false, 1));
    mdec_write(kPort0, code(0, 0) | uint32_t(kEnd) << 16);
    mdec_read(kPort0);
    EXPECT_EQ(debug_state().progress.dma_out_words, 1u);
    mdec_write(kPort0, decode_command(0, false, false, 1));
    EXPECT_EQ(debug_state().output_size, 64u) << "kept until the new decode runs";
    mdec_write(kPort0, code(0, 0) | uint32_t(kEnd) << 16);
    const MdecDebugState d = debug_state();
    EXPECT_EQ(d.output_size, 32u);
    EXPECT_EQ(d.output_pos, 0u);
    EXPECT_EQ(d.progress.dma_out_words, 0u);
    EXPECT_EQ(mdec_get_decode_count(), 3u);
}

TEST_F(MdecPorts, ControlResetKeepsTablesAndDecodeHistory) {
    uint8_t table[64];
    std::memset(table, 9, sizeof table);
    send_tables(table, table);
    psx_cycle_count = 5000;
    decode(zero_blocks(6), 2);
    mdec_write(kPort0, decode_command(3, true, true, 4));
    mdec_write(kPort0, 0);
    mdec_write(kPort1, 0x80000000u);
    const MdecDebugState d = debug_state();
    const MdecDebugState zero{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(std::memcmp(&d, &zero, sizeof d), 0);
    EXPECT_EQ(status(), 0x80040000u) << "the console's status after a reset";
    EXPECT_EQ(mdec_state()->luma_table[5], 9);
    EXPECT_EQ(mdec_get_decode_count(), 1u);
    EXPECT_EQ(mdec_last_color_decode_cycle, 5000u);
    mdec_write(kPort1, 0xE0000000u);
    EXPECT_EQ(status(), 0x90040000u) << "reset and enables in one write";
}

TEST_F(MdecPorts, ParameterCounterReadsZeroFromAResetToTheNextCommand) {
    struct Step {
        const char* name;
        uint32_t port;
        uint32_t value;
        uint32_t status;
    };
    const Step steps[] = {
        {"reset", kPort1, 0x80000000u, 0x80040000u},
        {"enable without reset", kPort1, 0x40000000u, 0x90040000u},
        {"8-bit decode of two words", kPort0, decode_command(1, false, false, 2), 0xB2040001u},
        {"first word", kPort0, code(0, 0) | uint32_t(kEnd) << 16, 0xB2040000u},
        {"second word", kPort0, kEnd | uint32_t(kEnd) << 16, 0x5204FFFFu},
        {"reset again", kPort1, 0x80000000u, 0x80040000u},
        {"command without parameters", kPort0, 0x00000000u, 0x8004FFFFu},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        mdec_write(st.port, st.value);
        EXPECT_EQ(status(), st.status);
    }
}

TEST_F(MdecPorts, DmaBlockWriteMatchesPortWrites) {
    const std::array<uint8_t, 64> fine = fine_table();
    send_tables(fine.data(), fine.data());
    send_scale(standard_scale_table());
    std::vector<double> y(256);
    for (int i = 0; i < 256; ++i) y[i] = (i * 37) % 200 - 100;
    Block cr{}, cb{};
    cr.fill(12);
    cb.fill(-7);
    Halfwords h = encode_macroblock(y, cr, cb, fine.data(), fine.data());
    const Words params = pack(h);
    const std::vector<uint8_t> by_port = decode(h, 2);

    Words stream{decode_command(2, false, false, uint32_t(params.size()))};
    stream.insert(stream.end(), params.begin(), params.end());
    stream.push_back(decode_command(2, false, false, 1));  // waits for the output to be read
    ASSERT_EQ(mdec_dma_write_ready(), 1);
    EXPECT_EQ(mdec_dma_write_words(stream.data(), uint32_t(stream.size())), uint32_t(stream.size() - 1));
    EXPECT_EQ(mdec_dma_write_ready(), 0) << "output pending";
    EXPECT_EQ(mdec_dma_read_ready(), 1);
    std::vector<uint32_t> out(400, 0xDEADBEEFu);
    EXPECT_EQ(mdec_dma_read_words(out.data(), 400), 192u);
    EXPECT_EQ(out[192], 0xDEADBEEFu);
    EXPECT_EQ(std::memcmp(out.data(), by_port.data(), 768), 0);
    EXPECT_EQ(mdec_dma_read_ready(), 0);
    EXPECT_EQ(mdec_dma_read_words(out.data(), 4), 0u);
    EXPECT_EQ(mdec_dma_write_ready(), 1);
    EXPECT_EQ(mdec_dma_write_words(&stream.back(), 1), 1u);
    EXPECT_EQ(debug_state().busy, 1u);
}

TEST_F(MdecPorts, DmaBlockWriteSplitsAcrossCalls) {
    // The parameters of a five-word decode arrive in pieces of 1 and 4 words.
    mdec_write(kPort0, decode_command(0, false, false, 5));
    const uint32_t block = code(0, 0) | uint32_t(kEnd) << 16, pad = kEnd | uint32_t(kEnd) << 16;
    EXPECT_EQ(mdec_dma_write_words(&block, 1), 1u);
    EXPECT_EQ(status() & 0xFFFF, 3u);
    const Words more{block, block, block, pad, 0x12345678u};
    EXPECT_EQ(mdec_dma_write_words(more.data(), 5), 4u) << "the output of the decode stops the block";
    EXPECT_EQ(debug_state().busy, 0u);
    EXPECT_EQ(debug_state().progress.decode_input_end, 10u);
    EXPECT_EQ(debug_state().output_size, 32u * 4);
}

TEST_F(MdecPorts, DmaWordWriteIsAPortWrite) {
    mdec_dma_write_word(0x40000000u);
    EXPECT_EQ(status() & 0xFFFF, 15u);
    for (int i = 0; i < 16; ++i) mdec_dma_write_word(0x07070707u);
    EXPECT_EQ(mdec_state()->chroma_table[63], 7);
    EXPECT_EQ(debug_state().busy, 0u);
}

TEST_F(MdecPorts, DmaInEndCountsWords) {
    mdec_debug_dma_in_start(0x100, 64);
    mdec_debug_dma_in_end(0x200, 64);
    mdec_debug_dma_out_end(0x300, 32);
    mdec_debug_dma_in_end(0x400, 5);
    EXPECT_EQ(debug_state().progress.dma_in_words, 69u);
    EXPECT_EQ(mdec_debug_get_event_total(), 0u);
    EXPECT_EQ(mdec_debug_copy_events(0, 10, nullptr, 0), 0u);
    mdec_debug_get_state(nullptr);
}

TEST_F(MdecPorts, RecentActivityWindowAndColourAge) {
    EXPECT_EQ(mdec_recently_active(0), 0) << "no colour decode yet";
    EXPECT_EQ(mdec_color_age_cycles(), -1);
    psx_cycle_count = 1000000;
    decode(zero_blocks(6), 1);
    EXPECT_EQ(mdec_recently_active(0), 0) << "monochrome decodes do not count";
    decode(zero_blocks(6), 3);
    EXPECT_EQ(mdec_last_color_decode_cycle, 1000000u);
    struct Case {
        uint64_t later;
        uint32_t units;
        int active;
    };
    const Case cases[] = {
        {0, 0, 1},       {169344, 0, 1}, {169345, 0, 0}, {338688 + 169344, 1, 1},
        {338688 + 169345, 1, 0}, {10 * 338688, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later);
        psx_cycle_count = 1000000 + c.later;
        EXPECT_EQ(mdec_recently_active(c.units), c.active);
        EXPECT_EQ(mdec_color_age_cycles(), int64_t(c.later));
    }
    psx_cycle_count = 999999;
    EXPECT_EQ(mdec_recently_active(5), 0) << "a time stamp in the future";
    EXPECT_EQ(mdec_color_age_cycles(), -1);
}

TEST_F(MdecPorts, ColourTimeStampIsSetEvenWhenTheDataRunsOut) {
    psx_cycle_count = 777;
    decode(zero_blocks(3), 2);
    EXPECT_EQ(debug_state().progress.decode_stop_reason, 5u);
    EXPECT_EQ(mdec_last_color_decode_cycle, 777u);
}

TEST_F(MdecPorts, BusReachesThePorts) {
    memtest::boot();
    mdec_init();
    psx_write_word(kPort1, 0x60000000u);
    EXPECT_EQ(psx_read_word(kPort1), 0x9604FFFFu);
    psx_write_word(kPort0, decode_command(1, true, false, 1));
    psx_write_word(kPort0, code(0, 0) | uint32_t(kEnd) << 16);
    EXPECT_EQ(psx_read_word(kPort1) & 0x88000000u, 0x08000000u) << "data-out request";
    EXPECT_EQ(psx_read_word(kPort0), 0u) << "signed zero pixels";
    EXPECT_EQ(mdec_source_active(), 0);
}

TEST_F(MdecPorts, AnEmptySourceModelKeepsTheDefaultDecoder) {
    setenv("PSX_MDEC_SOURCE_MODEL", "", 1);
    mdec_init();
    unsetenv("PSX_MDEC_SOURCE_MODEL");
    EXPECT_EQ(mdec_source_active(), 0);
    EXPECT_EQ(status(), 0x8604FFFFu);
    EXPECT_EQ(mdec_state()->luma_table[0], 1);
}

TEST_F(MdecPorts, UnknownSourceModelStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("PSX_MDEC_SOURCE_MODEL", "octoshock-9", 1);
            mdec_init();
        },
        testing::ExitedWithCode(2), "\\[mdec-source\\] unknown model");
}

}  // namespace

}  // namespace mdec_ports_test
