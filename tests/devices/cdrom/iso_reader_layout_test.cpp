// Disc-image reader: opening, raw or cooked detection, the cue layout with gaps, the volume descriptor.
#include <gtest/gtest.h>

#include "devices/cdrom/iso_reader.h"
#include "devices/disc_fixtures.h"

namespace iso_reader_layout_test {

using namespace disc_test;
using PS1::BinSpan;
using PS1::ISOReader;

namespace {

void expect_span(const ISOReader& reader, uint32_t lba, uint32_t start, uint32_t count, int32_t segment,
                 uint32_t file_sector) {
    std::optional<BinSpan> span = reader.SpanForLBA(lba);
    ASSERT_TRUE(span.has_value()) << "LBA " << lba;
    EXPECT_EQ(span->start_lba, start) << "LBA " << lba;
    EXPECT_EQ(span->count, count) << "LBA " << lba;
    EXPECT_EQ(span->segment, segment) << "LBA " << lba;
    EXPECT_EQ(span->file_sector, file_sector) << "LBA " << lba;
}

TEST(IsoReaderLayout, IndexZeroPregapStoredInTheFile) {
    ScratchDir dir;
    write_sparse(dir.file("a.bin"), {}, 60000ull * 2352);
    write_file(dir.file("a.cue"), "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nINDEX 00 10:00:00\nINDEX 01 10:02:00\n");
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
    EXPECT_EQ(reader.GetSectorCount(), 60000u);
    expect_span(reader, 0, 0, 45000, 0, 0);
    expect_span(reader, 45000, 45000, 15000, 0, 45000);
    EXPECT_FALSE(reader.SpanForLBA(60000).has_value());
    ASSERT_EQ(reader.TrackCount(), 2u);
    EXPECT_EQ(reader.TrackPregapLBA(2), 45000u);
    EXPECT_EQ(reader.TrackStartLBA(2), 45150u);
    EXPECT_TRUE(reader.TrackIsAudio(2));
    EXPECT_FALSE(reader.TrackIsAudio(1));
}

TEST(IsoReaderLayout, PregapNotStoredInTheFileIsAZeroSpan) {
    ScratchDir dir;
    write_sparse(dir.file("a.bin"), {}, 60000ull * 2352);
    write_file(dir.file("a.cue"), "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nPREGAP 00:02:00\nINDEX 01 10:00:00\n");
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
    EXPECT_EQ(reader.GetSectorCount(), 60150u);
    expect_span(reader, 0, 0, 45000, 0, 0);
    expect_span(reader, 45000, 45000, 150, -1, 0);
    expect_span(reader, 45150, 45150, 15000, 0, 45000);
    EXPECT_EQ(reader.TrackPregapLBA(2), 45000u);
    EXPECT_EQ(reader.TrackStartLBA(2), 45150u);
}

TEST(IsoReaderLayout, PostgapAddsZeroSectorsAfterTheTrackData) {
    ScratchDir dir;
    write_sparse(dir.file("a.bin"), {}, 1000ull * 2352);
    write_file(dir.file("a.cue"), "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nPOSTGAP 00:02:00\n"
                                  "TRACK 02 AUDIO\nINDEX 01 00:08:00\n");
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
    EXPECT_EQ(reader.GetSectorCount(), 1150u);
    expect_span(reader, 0, 0, 600, 0, 0);
    expect_span(reader, 600, 600, 150, -1, 0);
    expect_span(reader, 750, 750, 400, 0, 600);
    EXPECT_EQ(reader.TrackStartLBA(2), 750u);
    EXPECT_EQ(reader.TrackPregapLBA(2), 750u);
}

TEST(IsoReaderLayout, OneFilePerTrackIsLaidBackToBack) {
    ScratchDir dir;
    write_sparse(dir.file("t1.bin"), {}, 300ull * 2352);
    write_sparse(dir.file("t2.bin"), {}, 500ull * 2352 + 100);  // a partial last sector is ignored
    write_file(dir.file("a.cue"), "FILE t1.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                  "FILE t2.bin BINARY\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n");
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
    EXPECT_EQ(reader.GetSectorCount(), 800u);
    expect_span(reader, 299, 0, 300, 0, 0);
    expect_span(reader, 300, 300, 500, 1, 0);
    EXPECT_EQ(reader.TrackPregapLBA(2), 300u);
    EXPECT_EQ(reader.TrackStartLBA(2), 450u);
    EXPECT_EQ(reader.GetBinPath(), dir.file("t1.bin"));
}

TEST(IsoReaderLayout, IndexesBeyondTheFileAreClamped) {
    ScratchDir dir;
    write_sparse(dir.file("a.bin"), {}, 100ull * 2352);
    write_file(dir.file("a.cue"), "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nINDEX 01 10:00:00\n");
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
    EXPECT_EQ(reader.GetSectorCount(), 100u);
    EXPECT_EQ(reader.TrackPregapLBA(2), 100u);
    EXPECT_EQ(reader.TrackStartLBA(2), 100u + 45000u - 100u);
}

// Gaps that no file stores are bounded by what a CD holds (100 minutes of MSF addresses), alone
// and together, so a tiny cue sheet cannot make a disc of billions of sectors.
TEST(IsoReaderLayout, GapsBeyondACdAreRefused) {
    struct Case {
        const char* tracks;
        bool opens;
        uint32_t sectors;
    };
    const Case cases[] = {
        {"TRACK 01 MODE2/2352\nPREGAP 100:00:00\nINDEX 01 00:00:00\n", true, 450000 + 100},
        {"TRACK 01 MODE2/2352\nPREGAP 100:00:01\nINDEX 01 00:00:00\n", false, 0},
        {"TRACK 01 MODE2/2352\nPREGAP 99999999:00:00\nINDEX 01 00:00:00\n", false, 0},
        {"TRACK 01 MODE2/2352\nINDEX 01 00:00:00\nPOSTGAP 100:00:01\n", false, 0},
        {"TRACK 01 MODE2/2352\nPREGAP 50:00:00\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nPREGAP 50:00:01\n"
         "INDEX 01 00:00:50\n",
         false, 0},
        {"TRACK 01 MODE2/2352\nPREGAP 50:00:00\nINDEX 01 00:00:00\nPOSTGAP 49:59:74\nTRACK 02 AUDIO\n"
         "PREGAP 00:00:01\nINDEX 01 00:00:50\n",
         true, 450000 + 100},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_sparse(dir.file("a.bin"), {}, 100ull * 2352);
        write_file(dir.file("a.cue"), std::string("FILE a.bin BINARY\n") + c.tracks);
        ISOReader reader;
        EXPECT_EQ(reader.Open(dir.file("a.cue")), c.opens) << c.tracks;
        EXPECT_EQ(reader.GetSectorCount(), c.sectors) << c.tracks;
    }
}

TEST(IsoReaderLayout, SectorSizeHintsDecideRawOrRefuse) {
    struct Case {
        const char* tracks;
        bool opens;
        uint32_t sectors;
    };
    const Case cases[] = {
        {"TRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n", false, 0},
        {"TRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n", true, 20},
        {"TRACK 01 MODE2/2336\nINDEX 01 00:00:00\n", false, 0},
        {"TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", true, 2352 * 20 / 2048},
        {"TRACK 01 CDG\nINDEX 01 00:00:00\n", true, 2352 * 20 / 2048},  // no hint, no sync: cooked
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_sparse(dir.file("a.bin"), {}, 20 * 2352);
        write_file(dir.file("a.cue"), std::string("FILE a.bin BINARY\n") + c.tracks);
        ISOReader reader;
        EXPECT_EQ(reader.Open(dir.file("a.cue")), c.opens) << c.tracks;
        EXPECT_EQ(reader.GetSectorCount(), c.sectors) << c.tracks;
        bool raw = false;
        EXPECT_EQ(ISOReader::FirstFileIsRaw(dir.file("a.cue"), &raw), c.opens) << c.tracks;
    }
}

TEST(IsoReaderLayout, SingleImageIsRawOnlyWithTheSyncPattern) {
    ScratchDir dir;
    Bytes cooked = cooked_image(20, "VOL", 0, 0);
    write_bytes(dir.file("cooked.bin"), cooked);
    write_bytes(dir.file("raw.iso"), raw_image(cooked, 2));
    write_bytes(dir.file("tiny.img"), Bytes(11, 0xFF));
    write_bytes(dir.file("odd.bin"), Bytes(2336 * 20, 0x11));

    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("cooked.bin")));
    EXPECT_EQ(reader.GetSectorCount(), 20u);
    ASSERT_TRUE(reader.Open(dir.file("raw.iso")));
    EXPECT_EQ(reader.GetSectorCount(), 20u);
    ASSERT_TRUE(reader.Open(dir.file("odd.bin"))) << "2336-byte sectors without a cue sheet open as cooked";
    EXPECT_EQ(reader.GetSectorCount(), 2336u * 20 / 2048);
    ASSERT_TRUE(reader.Open(dir.file("tiny.img")));
    EXPECT_EQ(reader.GetSectorCount(), 0u);
    ASSERT_EQ(reader.TrackCount(), 1u);
    EXPECT_EQ(reader.TrackStartLBA(1), 0u);

    bool raw = true;
    EXPECT_TRUE(ISOReader::FirstFileIsRaw(dir.file("cooked.bin"), &raw));
    EXPECT_FALSE(raw);
    EXPECT_TRUE(ISOReader::FirstFileIsRaw(dir.file("raw.iso"), &raw));
    EXPECT_TRUE(raw);
    EXPECT_FALSE(ISOReader::FirstFileIsRaw(dir.file("raw.iso"), nullptr));
    EXPECT_FALSE(ISOReader::FirstFileIsRaw(dir.file("none.bin"), &raw));
}

TEST(IsoReaderLayout, RefusedOpensLeaveTheReaderClosed) {
    ScratchDir dir;
    write_bytes(dir.file("empty.bin"), {});
    write_bytes(dir.file("a.bin"), Bytes(2352, 0));
    write_file(dir.file("wave.cue"), "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nFILE b.wav WAVE\n");
    write_file(dir.file("nofile.cue"), "TRACK 01 MODE2/2352\n");
    write_file(dir.file("missing.cue"), "FILE gone.bin BINARY\n");
    write_file(dir.file("empty.cue"), "FILE empty.bin BINARY\n");
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.bin")));
    for (const char* name : {"none.bin", "empty.bin", "wave.cue", "nofile.cue", "missing.cue", "empty.cue", "."}) {
        EXPECT_FALSE(reader.Open(dir.file(name))) << name;
        EXPECT_FALSE(reader.IsOpen()) << name;
        EXPECT_EQ(reader.TrackCount(), 0u) << name;
        EXPECT_EQ(reader.GetSectorCount(), 0u) << name;
        EXPECT_TRUE(reader.GetBinPath().empty()) << name;
    }
    EXPECT_FALSE(reader.Open(""));
}

TEST(IsoReaderLayout, VolumeDescriptor) {
    ScratchDir dir;
    Bytes image = cooked_image(20, "  MY  DISC   ", 18, 2048);
    write_bytes(dir.file("vol.iso"), image);
    image[16 * 2048 + 1] = 'X';
    write_bytes(dir.file("novol.iso"), image);

    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("vol.iso")));
    EXPECT_EQ(reader.GetVolumeID(), "MYDISC");
    EXPECT_EQ(reader.GetRootDirectory(), std::make_pair(18u, 2048u));
    ASSERT_TRUE(reader.Open(dir.file("novol.iso")));
    EXPECT_EQ(reader.GetVolumeID(), "");
    EXPECT_EQ(reader.GetRootDirectory(), std::make_pair(0u, 0u));
    reader.Close();
    EXPECT_FALSE(reader.ParseVolumeDescriptor());
}

TEST(IsoReaderLayout, CloseIsSafeTwiceAndResetsEverything) {
    ScratchDir dir;
    write_bytes(dir.file("vol.iso"), cooked_image(20, "VOL", 18, 2048));
    ISOReader reader;
    reader.Close();
    ASSERT_TRUE(reader.Open(dir.file("vol.iso")));
    reader.Close();
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetVolumeID(), "");
    EXPECT_EQ(reader.GetRootDirectory(), std::make_pair(0u, 0u));
    EXPECT_FALSE(reader.SpanForLBA(0).has_value());
}

}  // namespace

}  // namespace iso_reader_layout_test
