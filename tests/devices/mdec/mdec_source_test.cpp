// The MDEC's reference timing model: selection, status, the phase-1 stall, the FIFOs, the block
// costs of each model, the grant limit, the block-by-block output whose DMA address adjustments
// rebuild the default decoder's picture in RAM, and the savestate tail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/mdec/mdec_snapshot.h"
#include "devices/mdec/mdec_source.h"
#include "devices/mdec/mdec_state.h"
#include "runtime/pst_writer.h"
#include "tests/devices/mdec/mdec_encoder.h"

namespace mdec_source_test {

namespace {

using namespace mdectest;

struct ModelCost {
    const char* model;
    int32_t block_cost;
};
const ModelCost kModels[] = {{"octoshock-2.3", 474},
                             {"nymashock-1.29.0", 512},
                             {"nymashock-1.32.1", 512},
                             {"octoshock-2.4.2", 512},
                             {"octoshock-2.6.2", 512}};

void select_model(const char* model) {
    setenv("PSX_MDEC_SOURCE_MODEL", model, 1);
    mdec_init();
    unsetenv("PSX_MDEC_SOURCE_MODEL");
}

MdecSourceState& src() { return *mdec_source_state(); }

uint32_t status() { return mdec_read(kPort1); }

// Port-0 words with 128 cycles granted after each, as the DMA's edges would.
void feed_paced(const Words& words) {
    for (uint32_t w : words) {
        mdec_write(kPort0, w);
        mdec_source_advance(128);
    }
}

// A RAM image built as channel 1 builds it: word n of the transfer goes to n + its adjustment.
struct RamImage {
    std::vector<uint32_t> words;
    uint32_t cursor = 0;
    bool out_of_range = false;

    void drain() {
        while (src().output_count != 0) {
            uint32_t adjustment = 0;
            const uint32_t w = mdec_source_dma_read(&adjustment);
            const uint32_t at = cursor++ + adjustment;
            if (at >= words.size()) {
                out_of_range = true;
                continue;
            }
            words[at] = w;
        }
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b;
        for (uint32_t w : words) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
        }
        return b;
    }
};

// Decode words fed one at a time with 128 cycles after each and the output drained as it comes,
// then cycles until the model is idle.
void decode_paced(uint32_t command, const Words& params, RamImage* image, size_t first = 0) {
    if (first == 0) {
        mdec_write(kPort0, command);
        mdec_source_advance(128);
    }
    for (size_t i = first; i < params.size(); ++i) {
        while (src().input_count == 32) {
            mdec_source_advance(128);
            image->drain();
        }
        mdec_dma_write_word(params[i]);
        mdec_source_advance(128);
        image->drain();
    }
    for (int i = 0; i < 200 && (src().phase != 0 || src().output_count != 0 || src().input_count != 0); ++i) {
        mdec_source_advance(128);
        image->drain();
    }
}

// Two macroblocks of shaded luma and chroma, coded with the fine tables.
Halfwords two_macroblocks() {
    const std::array<uint8_t, 64> t = fine_table();
    Halfwords all;
    for (int m = 0; m < 2; ++m) {
        std::vector<double> y(256);
        for (int i = 0; i < 256; ++i) y[i] = ((i / 16) * 9 + (i % 16) * 5 + m * 37) % 200 - 100;
        Block cr{}, cb{};
        for (int i = 0; i < 64; ++i) {
            cr[i] = (i % 8) * 12 - 40 - m * 20;
            cb[i] = 50 - (i / 8) * 11 + m * 15;
        }
        const Halfwords h = encode_macroblock(y, cr, cb, t.data(), t.data());
        all.insert(all.end(), h.begin(), h.end());
    }
    return all;
}

void upload_tables_paced() {
    const std::array<uint8_t, 64> t = fine_table();
    Words w{0x40000001u};
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 64; i += 4) w.push_back(t[i] | t[i + 1] << 8 | t[i + 2] << 16 | uint32_t(t[i + 3]) << 24);
    }
    const std::array<uint16_t, 64> s = standard_scale_table();
    w.push_back(0x60000000u);
    for (int i = 0; i < 64; i += 2) w.push_back(s[i] | uint32_t(s[i + 1]) << 16);
    feed_paced(w);
}

std::vector<uint8_t> default_decode(const Halfwords& h, uint32_t depth, bool is_signed, bool bit15) {
    mdec_reset_for_test();
    const std::array<uint8_t, 64> t = fine_table();
    send_tables(t.data(), t.data());
    send_scale(standard_scale_table());
    return decode(h, depth, is_signed, bit15);
}

class MdecSource : public ::testing::Test {
protected:
    void SetUp() override { mdec_reset_for_test(); }
    void TearDown() override { mdec_reset_for_test(); }
};

TEST_F(MdecSource, EveryModelStartsIdleWithEmptyTablesAndItsBlockCost) {
    for (const ModelCost& m : kModels) {
        SCOPED_TRACE(m.model);
        select_model(m.model);
        EXPECT_EQ(mdec_source_active(), 1);
        EXPECT_EQ(src().block_cost, m.block_cost);
        EXPECT_EQ(status(), 0x80000000u);
        EXPECT_EQ(mdec_state()->luma_table[0], 0);
        EXPECT_EQ(mdec_state()->chroma_table[63], 0);
        mdec_write(kPort0, decode_command(3, false, false, 4));
        mdec_write(kPort1, 0x80000000u);
        EXPECT_EQ(status(), 0x80000000u) << "after a reset";
    }
}

TEST_F(MdecSource, ADecodeCommandWaitsInSetUpUntilACycleIsGranted) {
    select_model("octoshock-2.6.2");
    mdec_write(kPort1, 0x60000000u);
    mdec_write(kPort0, decode_command(3, false, false, 5));
    EXPECT_EQ(src().phase, 1u);
    EXPECT_EQ(status(), 0xB6000000u) << "command active, its depth, no words counted yet, output empty";
    mdec_source_advance(0);
    EXPECT_EQ(src().phase, 1u);
    mdec_dma_write_word(0x12345678u);
    EXPECT_EQ(src().input_count, 1u) << "a parameter word waits in the FIFO";
    mdec_source_advance(1);
    EXPECT_EQ(src().phase, 2u);
    EXPECT_EQ(src().input_count, 0u) << "taken once set up";
    EXPECT_EQ(status(), 0xB6000003u) << "three words after the next, data-in request";
}

TEST_F(MdecSource, APortWordIsDroppedWhileTheInputFifoIsFull) {
    select_model("octoshock-2.6.2");
    mdec_write(kPort0, decode_command(3, false, false, 40));  // fetched; waits in set-up
    for (uint32_t i = 1; i <= 33; ++i) mdec_write(kPort0, 0x1000u + i);
    ASSERT_EQ(src().input_count, 32u);
    EXPECT_NE(status() & 1u << 30, 0u) << "input FIFO full";
    std::vector<uint32_t> held;
    for (uint32_t i = 0; i < 32; ++i) held.push_back(src().input_fifo[(src().input_read + i) & 31]);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(held[i], 0x1001u + i);
    EXPECT_EQ(mdec_dma_write_words(held.data(), 4), 0u) << "channel 0 takes nothing either";
}

TEST_F(MdecSource, GrantsAboveOneMillionCyclesEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    select_model("octoshock-2.3");
    mdec_source_advance(1000000);
    EXPECT_EQ(src().failed, 0u);
    EXPECT_EQ(src().clock_balance, 128) << "the balance stops at 128";
    EXPECT_EXIT(mdec_source_advance(1000001), testing::ExitedWithCode(2),
                "\\[mdec-source\\] unqualified operation or decode");
}

TEST_F(MdecSource, AColourMacroblockCostsSixBlocks) {
    for (const ModelCost& m : kModels) {
        SCOPED_TRACE(m.model);
        select_model(m.model);
        upload_tables_paced();
        mdec_write(kPort1, 0x80000000u);  // balance 0; the tables stay
        mdec_write(kPort1, 0x60000000u);
        mdec_write(kPort0, decode_command(3, false, false, 6));
        mdec_source_advance(1);  // set up with one cycle left
        for (int b = 0; b < 6; ++b) mdec_dma_write_word(code(0, 0) | uint32_t(kEnd) << 16);
        RamImage image;
        image.words.resize(128);
        uint32_t cycles = 0;
        while (image.cursor < 128 && cycles < 10000) {
            mdec_source_advance(1);
            ++cycles;
            image.drain();
        }
        EXPECT_EQ(cycles, uint32_t(6 * m.block_cost));
        EXPECT_EQ(cycles, m.block_cost == 474 ? 2844u : 3072u);
        EXPECT_EQ(mdec_get_decode_count(), 1u) << "one colour macroblock";
    }
}

TEST_F(MdecSource, AdjustedOutputRebuildsTheDefaultDecodersPicture) {
    const Halfwords h = two_macroblocks();
    const Words params = pack(h);
    struct Case {
        uint32_t depth;
        bool is_signed, bit15;
        uint32_t bytes;
    } cases[] = {{2, false, false, 1536}, {2, true, false, 1536}, {3, false, true, 1024},
                 {3, true, false, 1024},  {1, false, false, 0},   {0, true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " signed " << c.is_signed);
        const std::vector<uint8_t> expected = default_decode(h, c.depth, c.is_signed, c.bit15);
        if (c.bytes != 0) {
            ASSERT_EQ(expected.size(), c.bytes);
        }
        select_model("octoshock-2.4.2");
        upload_tables_paced();
        mdec_write(kPort1, 0x60000000u);
        RamImage image;
        image.words.resize(expected.size() / 4);
        decode_paced(decode_command(c.depth, c.is_signed, c.bit15, uint32_t(params.size())), params, &image);
        EXPECT_FALSE(image.out_of_range);
        EXPECT_EQ(image.cursor, expected.size() / 4);
        EXPECT_EQ(image.bytes(), expected);
        EXPECT_EQ(status(), 0x80000000u | (c.depth << 25 | uint32_t(c.is_signed) << 24 | uint32_t(c.bit15) << 23) |
                                0xFFFFu)
            << "idle, every word taken";
    }
}

TEST_F(MdecSource, ASixteenWordTableUploadKeepsTheChromaTable) {
    select_model("octoshock-2.6.2");
    Words w{0x40000000u};
    for (int i = 0; i < 16; ++i) w.push_back(0x05050505u);
    feed_paced(w);
    EXPECT_EQ(mdec_state()->luma_table[63], 5);
    EXPECT_EQ(mdec_state()->chroma_table[0], 0);
    feed_paced({0x60000000u});
    Words scale;
    for (int i = 0; i < 32; ++i) scale.push_back(uint32_t(2 * i) | uint32_t(2 * i + 1) << 16 | 0x80008000u);
    feed_paced(scale);
    for (int j = 0; j < 64; ++j) EXPECT_EQ(uint16_t(mdec_state()->idct_matrix[j]), uint16_t(0x8000 | j)) << j;
}

// ---- Savestate tail. ----

std::vector<uint8_t> section() {
    std::vector<uint8_t> s(mdec_snapshot_bytes());
    mdec_snapshot_write(s.data());
    return s;
}

TEST_F(MdecSource, SectionCarriesTheTailAndResumesMidDecode) {
    select_model("octoshock-2.3");
    EXPECT_EQ(mdec_snapshot_bytes(), 1253u);
    EXPECT_EQ(std::memcmp(section().data() + 340, "SMF1", 4), 0);

    upload_tables_paced();
    mdec_write(kPort1, 0x60000000u);
    const Words params = pack(two_macroblocks());
    const uint32_t command = decode_command(2, false, false, uint32_t(params.size()));
    RamImage whole;
    whole.words.resize(384);
    decode_paced(command, params, &whole);

    // The same decode cut after 20 words: save, run on to the end, restore and run the rest again.
    RamImage before;
    before.words.resize(384);
    mdec_write(kPort0, command);
    mdec_source_advance(128);
    for (size_t i = 0; i < 20; ++i) {
        mdec_dma_write_word(params[i]);
        mdec_source_advance(128);
        before.drain();
    }
    const std::vector<uint8_t> saved = section();
    ASSERT_EQ(saved.size(), 1253u);
    RamImage first = before;
    decode_paced(command, params, &first, 20);
    EXPECT_EQ(first.bytes(), whole.bytes());

    ASSERT_EQ(mdec_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    EXPECT_EQ(section(), saved);
    RamImage again = before;
    decode_paced(command, params, &again, 20);
    EXPECT_EQ(again.bytes(), whole.bytes());
}

TEST_F(MdecSource, SectionsTheModelCouldNotHaveWrittenAreRefused) {
    const std::vector<uint8_t> plain = section();  // default decoder: no tail
    ASSERT_EQ(plain.size(), 340u);
    select_model("octoshock-2.3");
    const std::vector<uint8_t> good = section();
    auto with = [&](uint32_t offset, uint32_t value) {
        std::vector<uint8_t> s = good;
        pst_store_u32(&s[340 + offset], value);
        return s;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> s;
    } cases[] = {
        {"no tail", plain},
        {"a byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"a byte over", [&] { std::vector<uint8_t> s = good; s.push_back(0); return s; }()},
        {"wrong tag", with(0, 0x3246534Du)},
        {"cost of another model", with(4, 512)},
        {"input read index 32", with(456, 32)},
        {"output count 33", with(468, 33)},
        {"phase 5", with(480, 5)},
        {"block index 6", with(496, 6)},
        {"pixel words 49", with(500, 49)},
        {"balance 129", with(516, 129)},
        {"balance below the cost", with(516, uint32_t(-475))},
        {"failed", with(653, 1)},
    };
    src().phase = 3;
    for (const Case& c : cases) {
        EXPECT_EQ(mdec_snapshot_validate(c.s.data(), uint32_t(c.s.size())), 0) << c.name;
        EXPECT_EQ(mdec_snapshot_read(c.s.data(), uint32_t(c.s.size())), 0) << c.name;
        EXPECT_EQ(src().phase, 3u) << c.name << ": the live model unchanged";
    }
    EXPECT_EQ(mdec_snapshot_read(with(516, uint32_t(-474)).data(), uint32_t(good.size())), 1) << "balance at -cost";
    EXPECT_EQ(src().clock_balance, -474);

    // Pending parameters and output of the default decoder's fields come before the tail.
    std::vector<uint8_t> held(good.begin(), good.begin() + 340);
    pst_store_u32(&held[324], 2);
    pst_store_u32(&held[328], 768);
    held.insert(held.end(), 4 + 768, 0x11);
    held.insert(held.end(), good.begin() + 340, good.end());
    ASSERT_EQ(held.size(), 2025u);
    EXPECT_EQ(mdec_snapshot_read(held.data(), uint32_t(held.size())), 1);
    EXPECT_EQ(mdec_snapshot_bytes(), 2025u);
    EXPECT_EQ(section(), held);

    mdec_reset_for_test();
    EXPECT_EQ(mdec_snapshot_read(good.data(), uint32_t(good.size())), 1) << "without the model the tail is ignored";
    EXPECT_EQ(mdec_source_active(), 0);
}

}  // namespace

}  // namespace mdec_source_test
