// Disc-image reader: user-data and raw sector reads, gaps, modes, and the track queries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "devices/cdrom/iso_reader.h"
#include "devices/disc_fixtures.h"

namespace iso_reader_sector_test {

using namespace disc_test;
using PS1::ISOReader;

namespace {

// A cooked image whose every sector starts with its own LBA, so reads show where they came from.
Bytes numbered_image(uint32_t sectors) {
    Bytes image(uint64_t(sectors) * 2048, 0);
    for (uint32_t lba = 0; lba < sectors; ++lba) {
        std::memcpy(&image[uint64_t(lba) * 2048], &lba, 4);
        image[uint64_t(lba) * 2048 + 2047] = static_cast<uint8_t>(0xA0 + lba);
    }
    return image;
}

uint32_t tag_of(const uint8_t* user) {
    uint32_t tag;
    std::memcpy(&tag, user, 4);
    return tag;
}

TEST(IsoReaderSector, CookedImageReadsUserDataButNoRawSectors) {
    ScratchDir dir;
    write_bytes(dir.file("a.iso"), numbered_image(30));
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.iso")));
    uint8_t user[2048];
    uint8_t raw[2352];
    for (uint32_t lba : {0u, 17u, 29u}) {
        ASSERT_TRUE(reader.ReadSector(lba, user));
        EXPECT_EQ(tag_of(user), lba);
        EXPECT_EQ(user[2047], 0xA0 + lba);
        EXPECT_FALSE(reader.ReadRawSector(lba, raw));
    }
    EXPECT_FALSE(reader.ReadSector(30, user)) << "the sector count is the lead-out";
    EXPECT_FALSE(reader.ReadSector(0xFFFFFFFFu, user));
    EXPECT_FALSE(reader.ReadSector(0, nullptr));
}

TEST(IsoReaderSector, RawModeTwoAndModeOneImagesGiveTheSameUserData) {
    ScratchDir dir;
    Bytes cooked = numbered_image(30);
    write_bytes(dir.file("m2.bin"), raw_image(cooked, 2));
    write_bytes(dir.file("m1.bin"), raw_image(cooked, 1));
    write_file(dir.file("m1.cue"), "FILE m1.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    for (const char* name : {"m2.bin", "m1.bin", "m1.cue"}) {
        ISOReader reader;
        ASSERT_TRUE(reader.Open(dir.file(name))) << name;
        EXPECT_EQ(reader.GetSectorCount(), 30u);
        uint8_t user[2048];
        uint8_t raw[2352];
        for (uint32_t lba : {0u, 16u, 29u}) {
            ASSERT_TRUE(reader.ReadSector(lba, user)) << name;
            EXPECT_EQ(0, std::memcmp(user, &cooked[uint64_t(lba) * 2048], 2048)) << name << " LBA " << lba;
            ASSERT_TRUE(reader.ReadRawSector(lba, raw));
            EXPECT_EQ(raw[15], name[1] == '2' ? 2 : 1);
        }
    }
}

TEST(IsoReaderSector, AudioSectorsReadAsStored) {
    ScratchDir dir;
    Bytes audio(10 * 2352);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i * 3);
    write_bytes(dir.file("a.bin"), audio);
    write_file(dir.file("a.cue"), "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
    uint8_t raw[2352];
    uint8_t user[2048];
    ASSERT_TRUE(reader.ReadRawSector(3, raw));
    EXPECT_EQ(0, std::memcmp(raw, &audio[3 * 2352], 2352));
    ASSERT_TRUE(reader.ReadSector(3, user));
    EXPECT_EQ(0, std::memcmp(user, &audio[3 * 2352 + 24], 2048));
}

TEST(IsoReaderSector, GapSectorsReadAsZeros) {
    ScratchDir dir;
    Bytes file(20 * 2352, 0x77);
    write_bytes(dir.file("a.bin"), file);
    write_file(dir.file("a.cue"), "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nPREGAP 00:00:05\nINDEX 01 00:00:10\n");
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
    ASSERT_EQ(reader.GetSectorCount(), 25u);
    uint8_t user[2048];
    uint8_t raw[2352];
    std::memset(user, 0xEE, sizeof user);
    std::memset(raw, 0xEE, sizeof raw);
    ASSERT_TRUE(reader.ReadSector(12, user));
    ASSERT_TRUE(reader.ReadRawSector(12, raw));
    EXPECT_EQ(user[0], 0);
    EXPECT_EQ(user[2047], 0);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[2351], 0);
    ASSERT_TRUE(reader.ReadRawSector(15, raw));
    EXPECT_EQ(raw[0], 0x77) << "the track after the gap reads file sector 10";
    ASSERT_TRUE(reader.ReadRawSector(24, raw));
    EXPECT_FALSE(reader.ReadRawSector(25, raw));
}

TEST(IsoReaderSector, TruncatedLastSectorIsNotLaidOut) {
    ScratchDir dir;
    Bytes cooked = numbered_image(5);
    Bytes raw = raw_image(cooked, 2);
    raw.resize(raw.size() - 100);
    write_bytes(dir.file("a.bin"), raw);
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.bin")));
    EXPECT_EQ(reader.GetSectorCount(), 4u);
    uint8_t sector[2352];
    EXPECT_TRUE(reader.ReadRawSector(3, sector));
    EXPECT_FALSE(reader.ReadRawSector(4, sector));
}

TEST(IsoReaderSector, ClosedReaderAnswersNothing) {
    ISOReader reader;
    uint8_t sector[2352];
    EXPECT_EQ(reader.GetSectorCount(), 0u);
    EXPECT_EQ(reader.TrackCount(), 0u);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.ReadSector(0, sector));
    EXPECT_FALSE(reader.ReadRawSector(0, sector));
}

TEST(IsoReaderSector, TrackQueriesOfASingleImageAndUnknownNumbers) {
    ScratchDir dir;
    write_bytes(dir.file("a.iso"), numbered_image(30));
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.iso")));
    EXPECT_EQ(reader.TrackCount(), 1u);
    EXPECT_EQ(reader.TrackStartLBA(1), 0u);
    EXPECT_EQ(reader.TrackPregapLBA(1), 0u);
    EXPECT_FALSE(reader.TrackIsAudio(1));
    for (int32_t n : {0, 2, -1, 99}) {
        EXPECT_EQ(reader.TrackStartLBA(n), 0u);
        EXPECT_EQ(reader.TrackPregapLBA(n), 0u);
        EXPECT_FALSE(reader.TrackIsAudio(n));
    }
}

TEST(IsoReaderSector, ReadsInAnyOrderFindTheirSectors) {
    ScratchDir dir;
    Bytes cooked = numbered_image(120);
    write_bytes(dir.file("a.bin"), raw_image(cooked, 2));
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.bin")));
    uint8_t user[2048];
    uint8_t raw[2352];
    uint32_t lba = 7;
    for (int i = 0; i < 400; ++i) {
        lba = (lba * 37 + 11) % 120;
        if (i % 3 == 0) {
            ASSERT_TRUE(reader.ReadRawSector(lba, raw));
            EXPECT_EQ(tag_of(raw + 24), lba);
        } else {
            ASSERT_TRUE(reader.ReadSector(lba, user));
            EXPECT_EQ(tag_of(user), lba);
        }
        if (i % 5 == 0) {
            ASSERT_TRUE(reader.ReadSector((lba + 1) % 120, user));
            EXPECT_EQ(tag_of(user), (lba + 1) % 120);
        }
    }
}

TEST(IsoReaderSector, ImageTruncatedAfterOpenFailsReadsWithoutCrashing) {
    ScratchDir dir;
    write_bytes(dir.file("a.iso"), numbered_image(100));
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.iso")));
    std::filesystem::resize_file(dir.file("a.iso"), 2048 * 10);
    uint8_t user[2048];
    EXPECT_TRUE(reader.ReadSector(9, user));
    EXPECT_FALSE(reader.ReadSector(90, user));
    ASSERT_TRUE(reader.ReadSector(5, user)) << "a failed read leaves the reader usable";
    EXPECT_EQ(tag_of(user), 5u);
}

}  // namespace

}  // namespace iso_reader_sector_test
