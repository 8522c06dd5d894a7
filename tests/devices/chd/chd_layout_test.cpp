// CHD track metadata through the reader, on crafted images: pregap kinds, frame padding, modes,
// audio byte order, hunk sizes and refused metadata.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/cdrom/iso_reader.h"
#include "devices/chd/chd.h"
#include "devices/disc_fixtures.h"
#include "tools/chd_fixtures/chd_writer.h"

namespace chd_layout_test {

using namespace disc_test;
using PS1::ISOReader;

namespace {

constexpr uint32_t frame_bytes = 2448;

chd_writer::Metadata track_entry(uint32_t tag, const std::string& text) {
    chd_writer::Metadata m{tag, 1, {}};
    m.data.assign(text.begin(), text.end());
    m.data.push_back(0);
    return m;
}

chd_writer::Metadata cht2(int track, const char* type, int frames, int pregap = 0, const char* pgtype = "MODE1") {
    char text[200];
    std::snprintf(text, sizeof text, "TRACK:%d TYPE:%s SUBTYPE:NONE FRAMES:%d PREGAP:%d PGTYPE:%s PGSUB:NONE POSTGAP:0",
                  track, type, frames, pregap, pgtype);
    return track_entry(CDROM_TRACK_METADATA2_TAG, text);
}

// Frame `frame` of the image: every byte tells its frame (byte 0) and position (the rest).
void fill_frame(Bytes& data, uint32_t frame) {
    data.resize(std::max<size_t>(data.size(), size_t(frame + 1) * frame_bytes));
    for (uint32_t i = 0; i < frame_bytes; ++i) data[size_t(frame) * frame_bytes + i] = uint8_t(i * 3 + frame);
}

class ChdLayout : public ::testing::Test {
protected:
    // Writes a CHD of `frames` stored frames with the given track metadata.
    std::string write(const std::vector<chd_writer::Metadata>& metadata, uint32_t frames, uint32_t hunk_bytes = 8 * frame_bytes) {
        Bytes data;
        for (uint32_t f = 0; f < frames; ++f) fill_frame(data, f);
        std::string path = dir.file("t" + std::to_string(count++) + ".chd");
        EXPECT_TRUE(chd_writer::write(path, CHD_MAKE_TAG('z', 's', 't', 'd'), hunk_bytes, frame_bytes, data, metadata));
        return path;
    }
    ScratchDir dir;
    int count = 0;
};

TEST_F(ChdLayout, TracksStartOnMultiplesOfFourFrames) {
    std::string path = write({cht2(1, "MODE2_RAW", 5), cht2(2, "MODE2_RAW", 6)}, 14);
    ISOReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.TrackCount(), 2u);
    EXPECT_EQ(reader.TrackStartLBA(2), 5u);
    EXPECT_EQ(reader.GetSectorCount(), 11u);
    uint8_t raw[2352];
    ASSERT_TRUE(reader.ReadRawSector(4, raw));
    EXPECT_EQ(raw[0], 4);
    ASSERT_TRUE(reader.ReadRawSector(5, raw));
    EXPECT_EQ(raw[0], 8) << "track 2 begins at frame 8, after three padding frames";
    ASSERT_TRUE(reader.ReadRawSector(10, raw));
    EXPECT_EQ(raw[0], 13);
    EXPECT_FALSE(reader.ReadRawSector(11, raw));
}

TEST_F(ChdLayout, PregapKinds) {
    ISOReader stored;
    ASSERT_TRUE(stored.Open(write({cht2(1, "MODE2_RAW", 4), cht2(2, "AUDIO", 200, 150, "VAUDIO")}, 204)));
    EXPECT_EQ(stored.TrackPregapLBA(2), 4u);
    EXPECT_EQ(stored.TrackStartLBA(2), 154u);
    EXPECT_EQ(stored.GetSectorCount(), 204u);

    ISOReader lowercase;
    ASSERT_TRUE(lowercase.Open(write({cht2(1, "MODE2_RAW", 4), cht2(2, "AUDIO", 200, 150, "vaudio")}, 204)));
    EXPECT_EQ(lowercase.TrackStartLBA(2), 154u);

    ISOReader unstored;
    ASSERT_TRUE(unstored.Open(write({cht2(1, "MODE2_RAW", 4), cht2(2, "AUDIO", 200, 150, "AUDIO")}, 204)));
    EXPECT_EQ(unstored.TrackPregapLBA(2), 4u);
    EXPECT_EQ(unstored.TrackStartLBA(2), 154u);
    EXPECT_EQ(unstored.GetSectorCount(), 354u);
    uint8_t raw[2352];
    std::memset(raw, 0xEE, sizeof raw);
    ASSERT_TRUE(unstored.ReadRawSector(100, raw));
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[2351], 0);
    ASSERT_TRUE(unstored.ReadRawSector(154, raw));
    EXPECT_EQ(raw[1], 4) << "track 2's first stored frame (4), audio bytes swapped";
}

TEST_F(ChdLayout, ModesChooseTheUserDataOffset) {
    struct Case {
        const char* type;
        size_t offset;
    };
    // Cooked tracks keep their sectors from frame byte 0 (2336-byte ones start with the subheader).
    const Case cases[] = {{"MODE1", 0},       {"MODE1_RAW", 16},     {"MODE2", 8},         {"MODE2_FORM1", 0},
                          {"MODE2_FORM2", 0}, {"MODE2_FORM_MIX", 8}, {"MODE2_RAW", 24}};
    for (const Case& c : cases) {
        ISOReader reader;
        ASSERT_TRUE(reader.Open(write({cht2(1, c.type, 3)}, 3))) << c.type;
        EXPECT_FALSE(reader.TrackIsAudio(1));
        uint8_t user[2048];
        ASSERT_TRUE(reader.ReadSector(2, user));
        EXPECT_EQ(user[0], uint8_t(c.offset * 3 + 2)) << c.type;
        EXPECT_EQ(user[2047], uint8_t((c.offset + 2047) * 3 + 2)) << c.type;
    }
}

TEST_F(ChdLayout, AudioSamplesComeBackLittleEndian) {
    ISOReader reader;
    ASSERT_TRUE(reader.Open(write({cht2(1, "AUDIO", 3)}, 3)));
    EXPECT_TRUE(reader.TrackIsAudio(1));
    uint8_t raw[2352];
    ASSERT_TRUE(reader.ReadRawSector(1, raw));
    for (uint32_t i = 0; i < 2352; i += 2) {
        ASSERT_EQ(raw[i], uint8_t((i + 1) * 3 + 1)) << i;
        ASSERT_EQ(raw[i + 1], uint8_t(i * 3 + 1)) << i;
    }
}

TEST_F(ChdLayout, FirstVersionTrackMetadata) {
    ISOReader reader;
    ASSERT_TRUE(reader.Open(write({track_entry(CDROM_TRACK_METADATA_TAG, "TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:6"),
                                   track_entry(CDROM_TRACK_METADATA_TAG, "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:2")},
                                  10)));
    EXPECT_EQ(reader.TrackCount(), 2u);
    EXPECT_EQ(reader.TrackStartLBA(2), 6u);
    EXPECT_EQ(reader.TrackPregapLBA(2), 6u);
    EXPECT_EQ(reader.GetSectorCount(), 8u);
}

TEST_F(ChdLayout, HunkSizes) {
    for (uint32_t frames_per_hunk : {1u, 4u, 8u}) {
        ISOReader reader;
        ASSERT_TRUE(reader.Open(write({cht2(1, "MODE2_RAW", 20)}, 20, frames_per_hunk * frame_bytes)));
        uint8_t raw[2352];
        for (uint32_t lba : {0u, 7u, 8u, 19u, 3u}) {
            ASSERT_TRUE(reader.ReadRawSector(lba, raw)) << frames_per_hunk;
            EXPECT_EQ(raw[0], lba) << frames_per_hunk;
        }
    }
    ISOReader reader;
    EXPECT_FALSE(reader.Open(write({cht2(1, "MODE2_RAW", 2)}, 2, 4096)));
}

TEST_F(ChdLayout, RefusedMetadata) {
    const std::vector<std::vector<chd_writer::Metadata>> cases = {
        {},
        {cht2(2, "MODE2_RAW", 4)},
        {cht2(1, "MODE2_RAW", 4), cht2(3, "AUDIO", 4)},
        {cht2(1, "MODE2_RAW", 0)},
        {cht2(1, "MODE3", 4)},
        {cht2(1, "mode1", 4)},
        {track_entry(CDROM_TRACK_METADATA2_TAG, "TRACK:1 TYPE:MODE1 FRAMES:4")},
        {track_entry(CDROM_TRACK_METADATA_TAG, "TRACK:1 TYPE:MODE1")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        ISOReader reader;
        EXPECT_FALSE(reader.Open(write(cases[i], 8))) << "case " << i;
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.TrackCount(), 0u) << "case " << i;
    }
}

}  // namespace

}  // namespace chd_layout_test
