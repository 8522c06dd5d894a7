// Subchannel Q records synthesised from the track table.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/cdrom/iso_reader.h"
#include "devices/cdrom/subq.h"
#include "devices/disc_fixtures.h"

namespace subq_test {

using namespace disc_test;
using PS1::ISOReader;

namespace {

std::vector<uint8_t> q_of(const ISOReader& reader, uint32_t lba) {
    std::vector<uint8_t> q(12, 0xEE);
    bool valid = false;
    EXPECT_TRUE(reader.ReadSubChannelQ(lba, q.data(), &valid));
    EXPECT_TRUE(valid);
    std::vector<uint8_t> source(12, 0xEE);
    EXPECT_TRUE(reader.ReadSourceSubChannelQ(lba, source.data(), &valid));
    EXPECT_EQ(q, source) << "both Q functions give the same record";
    return q;
}

// Data track 1 at 0, audio track 2 with its pregap at 45,000 and its start at 45,150.
void open_two_tracks(const ScratchDir& dir, ISOReader& reader) {
    write_sparse(dir.file("a.bin"), {}, 60000ull * 2352);
    write_file(dir.file("a.cue"), "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nINDEX 00 10:00:00\nINDEX 01 10:02:00\n");
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
}

TEST(SubchannelQ, FirstSectorOfADataImage) {
    ScratchDir dir;
    write_bytes(dir.file("a.iso"), Bytes(2048 * 20, 0));
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.iso")));
    EXPECT_EQ(q_of(reader, 0), (std::vector<uint8_t>{0x41, 0x01, 0x01, 0, 0, 0, 0, 0, 0x02, 0, 0x28, 0x32}));
}

TEST(SubchannelQ, TrackBoundaryAndPregap) {
    ScratchDir dir;
    ISOReader reader;
    open_two_tracks(dir, reader);
    struct Case {
        uint32_t lba;
        uint8_t control, track, index, rm, rs, rf;
    };
    const Case cases[] = {
        {44999, 0x41, 0x01, 1, 0x09, 0x59, 0x74},  // 44,999 sectors after track 1's start
        {45000, 0x01, 0x02, 0, 0x00, 0x02, 0x00},
        {45148, 0x01, 0x02, 0, 0x00, 0x00, 0x02},
        {45150, 0x01, 0x02, 1, 0x00, 0x00, 0x00},
        {70000, 0x01, 0x02, 1, 0x05, 0x31, 0x25},  // past the last track: still track 2, time growing
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> q = q_of(reader, c.lba);
        EXPECT_EQ(q[0], c.control) << c.lba;
        EXPECT_EQ(q[1], c.track) << c.lba;
        EXPECT_EQ(q[2], c.index) << c.lba;
        EXPECT_EQ(q[3], c.rm) << c.lba;
        EXPECT_EQ(q[4], c.rs) << c.lba;
        EXPECT_EQ(q[5], c.rf) << c.lba;
        uint16_t crc = cd_subq_crc(q.data(), 10);
        EXPECT_EQ(q[10], crc >> 8);
        EXPECT_EQ(q[11], crc & 0xFF);
    }
}

TEST(SubchannelQ, AbsoluteTimeAtTheEndOfTheBcdRange) {
    ScratchDir dir;
    ISOReader reader;
    open_two_tracks(dir, reader);
    std::vector<uint8_t> q = q_of(reader, 449849);
    EXPECT_EQ(q[7], 0x99);
    EXPECT_EQ(q[8], 0x59);
    EXPECT_EQ(q[9], 0x74);
}

TEST(SubchannelQ, TrackNumbersAreBcd) {
    uint8_t q[12];
    cd_subq_build(4500 * 10 + 100, 100, 12, false, q);
    EXPECT_EQ(q[1], 0x12);
    EXPECT_EQ(q[3], 0x10);
}

TEST(SubchannelQ, NullArgumentsAndClosedReaderFailWithoutWriting) {
    ScratchDir dir;
    ISOReader reader;
    uint8_t q[12];
    bool valid = false;
    EXPECT_FALSE(reader.ReadSubChannelQ(0, q, &valid)) << "closed";
    open_two_tracks(dir, reader);
    std::memset(q, 0xEE, sizeof q);
    EXPECT_FALSE(reader.ReadSubChannelQ(0, q, nullptr));
    EXPECT_FALSE(reader.ReadSourceSubChannelQ(0, q, nullptr));
    EXPECT_FALSE(reader.ReadSubChannelQ(0, nullptr, &valid));
    for (uint8_t b : q) EXPECT_EQ(b, 0xEE);
    EXPECT_FALSE(valid);
}

}  // namespace

}  // namespace subq_test
