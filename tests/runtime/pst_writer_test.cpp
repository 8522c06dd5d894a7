#include "runtime/pst_writer.h"

#include <gtest/gtest.h>

#include <array>

namespace pst_writer_test {

TEST(PstWriter, SizePassCountsWithoutWriting) {
    PstWriter w{};
    EXPECT_EQ(pst_w_u8(&w, 1), 1);
    EXPECT_EQ(pst_w_i16(&w, -2), 1);
    EXPECT_EQ(pst_w_i32(&w, 3), 1);
    EXPECT_EQ(pst_w_u64(&w, 4), 1);
    EXPECT_EQ(pst_w_bytes(&w, nullptr, 5), 1);
    EXPECT_EQ(w.count, 20u);
    EXPECT_EQ(w.cur, nullptr);
}

TEST(PstWriter, WritesLittleEndian) {
    std::array<uint8_t, 15> buf{};
    PstWriter w{buf.data(), buf.data() + buf.size(), 0};
    ASSERT_EQ(pst_w_u8(&w, 0xAB), 1);
    ASSERT_EQ(pst_w_i16(&w, int16_t(-2)), 1);
    ASSERT_EQ(pst_w_i32(&w, int32_t(0x12345678)), 1);
    ASSERT_EQ(pst_w_u64(&w, 0x0102030405060708ull), 1);
    const std::array<uint8_t, 15> want{0xAB, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(buf, want);
    EXPECT_EQ(w.count, 15u);
    EXPECT_EQ(w.cur, buf.data() + 15);
}

TEST(PstWriter, AppendThatDoesNotFitChangesNothing) {
    std::array<uint8_t, 3> buf{9, 9, 9};
    PstWriter w{buf.data(), buf.data() + 3, 0};
    EXPECT_EQ(pst_w_i32(&w, 1), 0);
    EXPECT_EQ(w.cur, buf.data());
    EXPECT_EQ(w.count, 0u);
    EXPECT_EQ(buf[0], 9);
    PstWriter no_end{buf.data(), nullptr, 0};
    EXPECT_EQ(pst_w_u8(&no_end, 1), 0);
    EXPECT_EQ(pst_w_u8(nullptr, 1), 0);
}

TEST(PstWriter, NullSourceReservesUntouchedBytes) {
    std::array<uint8_t, 4> buf{1, 2, 3, 4};
    PstWriter w{buf.data(), buf.data() + 4, 0};
    EXPECT_EQ(pst_w_bytes(&w, nullptr, 3), 1);
    EXPECT_EQ(w.cur, buf.data() + 3);
    EXPECT_EQ(buf, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST(PstReader, ReadsBackAndStopsAtTheEnd) {
    std::array<uint8_t, 15> buf{};
    PstWriter w{buf.data(), buf.data() + buf.size(), 0};
    pst_w_u8(&w, 0xAB);
    pst_w_i16(&w, -2);
    pst_w_i32(&w, -7);
    pst_w_u64(&w, 0xFEDCBA9876543210ull);
    PstReader r{buf.data(), buf.data() + buf.size()};
    uint8_t a = 0;
    int16_t b = 0;
    int32_t c = 0;
    uint64_t d = 0;
    ASSERT_EQ(pst_r_u8(&r, &a), 1);
    ASSERT_EQ(pst_r_i16(&r, &b), 1);
    ASSERT_EQ(pst_r_i32(&r, &c), 1);
    ASSERT_EQ(pst_r_u64(&r, &d), 1);
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, -7);
    EXPECT_EQ(d, 0xFEDCBA9876543210ull);
    const uint8_t* at_end = r.cur;
    EXPECT_EQ(pst_r_u8(&r, &a), 0);
    EXPECT_EQ(r.cur, at_end);
    EXPECT_EQ(pst_load_u32(buf.data() + 3), 0xFFFFFFF9u);
}

}  // namespace pst_writer_test
