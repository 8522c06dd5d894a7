// MDEC savestate section: sizes and version, a round trip taken mid-block that decodes on
// identically, the cleared counter of a control reset, version 1, the colour age, buffer growth
// and refused corrupt fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "devices/mdec/mdec_snapshot.h"
#include "devices/mdec/mdec_state.h"
#include "tests/devices/mdec/mdec_encoder.h"
#include "runtime/clock/clock.h"
#include "runtime/pst_writer.h"
#include "tests/devices/snapshot_patch.h"

namespace mdec_snapshot_test {

namespace {

using namespace mdectest;
using B = std::vector<uint8_t>;
using snaptest::FieldPatch;
using snaptest::patched;

B save() {
    B image(mdec_snapshot_bytes());
    mdec_snapshot_write(image.data());
    return image;
}

int load(const B& image) { return mdec_snapshot_read(image.data(), uint32_t(image.size())); }

// A colour macroblock of smooth gradients with a phase, coded with the fine table.
Halfwords macroblock(int phase) {
    const std::array<uint8_t, 64> t = fine_table();
    std::vector<double> y(256);
    for (int i = 0; i < 256; ++i) y[size_t(i)] = 60 * std::sin((i % 16 + phase) * 0.3) + (i / 16) * 3 - 20;
    Block cr{}, cb{};
    for (int i = 0; i < 64; ++i) {
        cr[size_t(i)] = 30 * std::cos((i + phase) * 0.2);
        cb[size_t(i)] = (i % 8) * 6 - 20.0 + phase;
    }
    return encode_macroblock(y, cr, cb, t.data(), t.data());
}

class MdecSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        mdec_reset_for_test();
        psx_cycle_count = 0;
        const std::array<uint8_t, 64> t = fine_table();
        send_tables(t.data(), t.data());
        send_scale(standard_scale_table());
    }
    void TearDown() override {
        mdec_reset_for_test();
        psx_cycle_count = 0;
    }

    // A first 24-bit decode whose output is read only in part, and a second decode whose
    // parameters are half sent; returns the words still to send.
    Words mid_block() {
        psx_cycle_count = 100000;
        const Words first = pack(macroblock(0));
        mdec_write(kPort1, 0x60000000u);
        mdec_write(kPort0, decode_command(2, false, false, uint32_t(first.size())));
        send(first);
        for (int i = 0; i < 50; ++i) mdec_read(kPort0);
        psx_cycle_count = 150000;
        const Words second = pack(macroblock(3));
        mdec_write(kPort0, decode_command(3, true, true, uint32_t(second.size())));
        const size_t half = second.size() / 2;
        send(Words(second.begin(), second.begin() + long(half)));
        return Words(second.begin() + long(half), second.end());
    }
};

TEST_F(MdecSnapshot, FreshDecoderWritesTheFixedPartWithoutColourDecode) {
    mdec_reset_for_test();
    const B image = save();
    ASSERT_EQ(image.size(), 340u);
    EXPECT_EQ(pst_load_u32(image.data()), 2u) << "version";
    EXPECT_EQ(pst_load_u64(image.data() + 332), ~uint64_t(0));
    EXPECT_EQ(pst_load_u32(image.data() + 52), 0u);
    EXPECT_EQ(pst_load_u32(image.data() + 56), 0u);
    mdec_last_color_decode_cycle = 5;
    psx_cycle_count = 10;
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(mdec_last_color_decode_cycle, uint64_t(-1000));
    EXPECT_EQ(mdec_color_age_cycles(), -1);
}

TEST_F(MdecSnapshot, RoundTripMidBlockDecodesOnIdentically) {
    const Words rest = mid_block();
    const B image = save();
    ASSERT_EQ(image.size(), 340 + 2 * mdec_state()->input_count + mdec_state()->output_size);
    ASSERT_GT(mdec_state()->output_pos, 0u);
    ASSERT_EQ(pst_load_u64(image.data() + 332), 50000u) << "colour age";

    const B first_rest = read_output();
    send(rest);
    const B second = read_output();
    ASSERT_EQ(second.size(), 512u);

    mdec_reset_for_test();
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(save(), image);
    EXPECT_EQ(mdec_color_age_cycles(), 50000);
    EXPECT_EQ(read_output(), first_rest);
    send(rest);
    EXPECT_EQ(read_output(), second);
}

// Between a control reset and the next command the parameter counter reads 0; a state saved there
// reads so after the load, and one written before word 52 held the flag (0) reads as after a command.
TEST_F(MdecSnapshot, AStateSavedAfterAControlResetReadsTheClearedCounter) {
    mdec_write(kPort1, 0x80000000u);
    ASSERT_EQ(mdec_read(kPort1), 0x80040000u);
    const B image = save();
    EXPECT_EQ(pst_load_u32(image.data() + 52), 1u);

    mdec_reset_for_test();
    ASSERT_EQ(mdec_read(kPort1) & 0xFFFF, 0xFFFFu) << "power-on";
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(mdec_read(kPort1), 0x80040000u);
    EXPECT_EQ(save(), image);
    mdec_write(kPort0, 0x00000000u);
    EXPECT_EQ(mdec_read(kPort1), 0x8004FFFFu) << "a command word loads the counter";

    B older = image;
    pst_store_u32(older.data() + 52, 0);
    ASSERT_EQ(load(older), 1);
    EXPECT_EQ(mdec_read(kPort1), 0x8004FFFFu);
}

TEST_F(MdecSnapshot, SizeCountsParametersAndOutputAndLoadingGrowsTheBuffers) {
    mdec_reset_for_test();
    B image = save();
    pst_store_u32(image.data() + 324, 2);
    pst_store_u32(image.data() + 328, 768);
    image.resize(1112);
    for (size_t i = 340; i < image.size(); ++i) image[i] = uint8_t(i * 7);
    ASSERT_EQ(mdec_state()->output_capacity, 0u);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(mdec_snapshot_bytes(), 1112u);
    EXPECT_GE(mdec_state()->output_capacity, 768u);
    EXPECT_EQ(save(), image);

    B longer = image;
    longer.resize(1200, 0xAB);
    EXPECT_EQ(load(longer), 1) << "bytes after the output are ignored";
    EXPECT_EQ(save(), image);
}

TEST_F(MdecSnapshot, VersionOneAndTheColourAge) {
    psx_cycle_count = 5000;
    B image = save();
    pst_store_u64(image.data() + 332, 1000);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(mdec_last_color_decode_cycle, 4000u) << "version 2: a decode 1,000 cycles back";
    pst_store_u32(image.data(), 1);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(mdec_last_color_decode_cycle, uint64_t(-1000)) << "version 1 stored 1,000 for none";
    pst_store_u64(image.data() + 332, 999);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(mdec_last_color_decode_cycle, 4001u);
    pst_store_u64(image.data() + 332, 5001);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(mdec_last_color_decode_cycle, uint64_t(-1000)) << "an age beyond the clock";
}


TEST_F(MdecSnapshot, CorruptFieldsAreRefusedAndLeaveTheDecoderUntouched) {
    mid_block();
    const B image = save();
    const uint32_t n = pst_load_u32(image.data() + 324);
    const uint32_t l = pst_load_u32(image.data() + 328);
    const FieldPatch cases[] = {
        {"version 0", 0, 4, 0},
        {"version 3", 0, 4, 3},
        {"cleared counter flag", 52, 4, 2},
        {"expected_halfwords", 8, 4, 0x400001},
        {"output_pos beyond output_size", 48, 4, l + 1},
        {"output_depth", 62, 1, 4},
        {"current block", 63, 1, 6},
        {"input_count too large", 324, 4, 0x400001},
        {"input_count beyond the section", 324, 4, n + 1},
        {"output_size too large", 328, 4, 0x800001},
        {"output_size beyond the section", 328, 4, l + 1},
    };
    const uint64_t colour = mdec_last_color_decode_cycle;
    for (const FieldPatch& c : cases) {
        SCOPED_TRACE(c.field);
        const B bad = patched(image, c);
        EXPECT_EQ(mdec_snapshot_validate(bad.data(), uint32_t(bad.size())), 0);
        EXPECT_EQ(mdec_snapshot_prepare(bad.data(), uint32_t(bad.size())), 0);
        EXPECT_EQ(load(bad), 0);
        EXPECT_EQ(save(), image);
        EXPECT_EQ(mdec_last_color_decode_cycle, colour);
    }
    EXPECT_EQ(mdec_snapshot_read(image.data(), 339), 0);
    EXPECT_EQ(mdec_snapshot_read(nullptr, 340), 0);
    EXPECT_EQ(save(), image);
}

}  // namespace

}  // namespace mdec_snapshot_test
