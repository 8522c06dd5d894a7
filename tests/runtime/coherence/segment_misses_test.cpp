// Segment misses: the ring of records, the distinct-pc table and its summary, and the home form of
// a pc that a code segment enters under another segment.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/coherence/segment_misses.h"

namespace segment_misses_test {

namespace {

uint32_t s_accepted = 0;
int accepts_one(uint32_t address) { return address == s_accepted ? 1 : 0; }

}  // namespace

class SegmentMisses : public ::testing::Test {
protected:
    void SetUp() override { psx_segment_miss_reset(); }
    void TearDown() override { psx_segment_miss_reset(); }
};

TEST_F(SegmentMisses, RingOverwritesTheOldestAndCountsEveryMiss) {
    for (uint32_t i = 0; i < 4097; ++i) psx_segment_miss_record(0x80010000u + 4 * (i % 3), 0x10000u, i, 0, 0);
    EXPECT_EQ(psx_segment_miss_total(), 4097u);
    const PsxSegmentMiss first = psx_segment_miss_get(0);
    EXPECT_EQ(first.seq, 4096u) << "the 4,097th record took slot 0";
    EXPECT_EQ(psx_segment_miss_get(4096).ra, 4096u);
    EXPECT_EQ(psx_segment_miss_unique(), 3u);
}

TEST_F(SegmentMisses, SummaryByDescendingHitsThenPc) {
    psx_segment_miss_record_kind(0x80020000u, 1, 0, 0, 0, 1);
    for (int i = 0; i < 3; ++i) psx_segment_miss_record(0x80030000u, 2, 0, 0, 0);
    psx_segment_miss_record(0x80010000u, 3, 0, 0, 0);
    psx_segment_miss_record(0, 4, 0, 0, 0);  // a zero pc is logged but not counted as distinct
    uint32_t pc[4] = {}, home[4] = {}, kind[4] = {};
    uint64_t hits[4] = {};
    ASSERT_EQ(psx_segment_miss_summary(pc, home, hits, kind, 4), 3u);
    EXPECT_EQ(pc[0], 0x80030000u);
    EXPECT_EQ(hits[0], 3u);
    EXPECT_EQ(pc[1], 0x80010000u) << "equal hits: lower pc first";
    EXPECT_EQ(pc[2], 0x80020000u);
    EXPECT_EQ(kind[2], 1u);
    EXPECT_STREQ(psx_segment_miss_kind_name(kind[2]), "bios");
    EXPECT_EQ(psx_segment_miss_summary(pc, nullptr, nullptr, nullptr, 1), 1u);
    EXPECT_EQ(psx_segment_miss_total(), 6u);
}

TEST_F(SegmentMisses, HomeForms) {
    struct Case {
        uint32_t pc;
        uint32_t accepted;
        uint32_t home;
    };
    for (const Case c : {Case{0x80010000u, 0xA0010000u, 0xA0010000u}, Case{0x80010000u, 0x00010000u, 0x00010000u},
                         Case{0x00010000u, 0x80010000u, 0x80010000u}, Case{0x80010000u, 0x80010000u, 0},
                         Case{0x80010000u, 0x12345678u, 0}}) {
        s_accepted = c.accepted;
        EXPECT_EQ(psx_segment_miss_home(c.pc, accepts_one), c.home) << std::hex << c.pc << " " << c.accepted;
    }
    EXPECT_EQ(psx_segment_miss_home(0x80010000u, nullptr), 0u);
}

TEST_F(SegmentMisses, NoteRecordsOnlyMissesWithAHome) {
    s_accepted = 0xA0010000u;
    EXPECT_EQ(psx_segment_miss_note(0xA0010000u, accepts_one, 0, 0, 0), 0u) << "the pc itself is an entry";
    EXPECT_EQ(psx_segment_miss_note(0x80020000u, accepts_one, 0, 0, 0), 0u) << "no home";
    EXPECT_EQ(psx_segment_miss_total(), 0u);
    EXPECT_EQ(psx_segment_miss_note(0x80010000u, accepts_one, 7, 8, 9), 0xA0010000u);
    EXPECT_EQ(psx_segment_miss_total(), 1u);
    const PsxSegmentMiss m = psx_segment_miss_get(0);
    EXPECT_EQ(m.home, 0xA0010000u);
    EXPECT_EQ(m.kind, 0u);
    EXPECT_EQ(m.frame, 9u);
}

}  // namespace segment_misses_test
