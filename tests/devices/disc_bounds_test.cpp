// Small images that claim huge discs: CHD hunk counts, track frames the file does not store and
// gaps beyond what a CD holds are refused before anything is allocated or walked; a CHD lays out
// its POSTGAP as the cue sheet of the same dump does.
#include <gtest/gtest.h>

#include <cstring>

#include "config/disc_and_bios/disc_keys.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/iso_reader.h"
#include "devices/chd/chd.h"
#include "devices/disc_fixtures.h"
#include "tools/chd_fixtures/chd_fixture.h"
#include "tools/chd_fixtures/chd_writer.h"

namespace disc_bounds_test {

using namespace disc_test;
using PS1::ISOReader;

namespace {

constexpr uint32_t frame_bytes = 2448;

void put_be(Bytes& f, size_t at, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) f[at + i] = uint8_t(v);
}

chd_writer::Metadata cht2(const char* type, int frames, long long pregap, const char* pgtype, long long postgap) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "TRACK:1 TYPE:%s SUBTYPE:NONE FRAMES:%d PREGAP:%lld PGTYPE:%s PGSUB:NONE POSTGAP:%lld", type, frames,
                  pregap, pgtype, postgap);
    chd_writer::Metadata m{CDROM_TRACK_METADATA2_TAG, 1, {}};
    m.data.assign(text, text + std::strlen(text) + 1);
    return m;
}

// A compressed map whose every hunk is a self reference, coded in about 3 bits per 171 hunks: a
// Huffman table of two 1-bit codes (long run, self reference), then runs of 171 hunks.
Bytes self_reference_map(uint64_t hunks) {
    Bytes bits;
    auto put = [&](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits.push_back(uint8_t((value >> i) & 1));
    };
    for (uint32_t nibble : {1u, 0u, 5u, 1u, 1u, 1u, 1u, 1u, 0u, 3u}) put(nibble, 4);  // codes 8 and 9: 1 bit
    put(1, 1);  // hunk 0: self reference
    for (uint64_t covered = 1; covered < hunks; covered += 171) put(0b011, 3);  // long run of 2+16+9*16+9
    Bytes map(16, 0);
    map[12] = 8;  // length bits (no compressed hunk uses them)
    map[13] = 8;  // self bits
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t k = 0; k < 8; ++k) byte = uint8_t(byte << 1 | (i + k < bits.size() ? bits[i + k] : 0));
        map.push_back(byte);
    }
    put_be(map, 0, map.size() - 16, 4);
    return map;
}

// A compressed map claims up to 274 hunks per bit, so its size does not bound the hunk count. The
// header's data size and hunk count are bounded by what a CD holds (450,297 frames: every MSF
// frame plus the four-frame padding of 99 tracks), before the map is decoded and its CRC checked.
TEST(DiscBounds, ChdBeyondACdIsRefusedBeforeItsMap) {
    ScratchDir dir;
    struct Case {
        uint32_t frames_per_hunk;
        uint64_t hunks;
        chd_error expected;
    };
    const Case cases[] = {
        {1, 450297, CHDERR_DECOMPRESSION_ERROR},  // a CD's worth: the map decodes in full, only its CRC fails
        {1, 450298, CHDERR_INVALID_FILE},
        {1, 30000000, CHDERR_INVALID_FILE},  // 30 million hunks from a 66 KB file
        {8, 56287, CHDERR_DECOMPRESSION_ERROR},
        {8, 56288, CHDERR_INVALID_FILE},  // few hunks, but more data than a CD
    };
    for (const Case& c : cases) {
        const uint32_t hunk_bytes = c.frames_per_hunk * frame_bytes;
        const std::string path = dir.file("big.chd");
        ASSERT_TRUE(chd_writer::write(path, CHD_MAKE_TAG('c', 'd', 'z', 's'), hunk_bytes, frame_bytes,
                                      Bytes(hunk_bytes * 4, 0x11), {}));
        Bytes f = read_bytes(path);
        put_be(f, 40, f.size(), 8);
        const Bytes map = self_reference_map(c.hunks);
        f.insert(f.end(), map.begin(), map.end());
        put_be(f, 32, c.hunks * hunk_bytes, 8);
        write_bytes(path, f);
        chd_file* chd = nullptr;
        EXPECT_EQ(chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd), c.expected)
            << c.hunks << " hunks of " << c.frames_per_hunk;
        if (chd) chd_close(chd);
    }
}

// One track of 8 stored frames; what the metadata adds around it.
TEST(DiscBounds, ChdTrackLayoutIsBoundedByTheFileAndByACd) {
    struct Case {
        int frames;
        long long pregap;
        const char* pgtype;
        long long postgap;
        bool opens;
        uint32_t sectors;
    };
    const Case cases[] = {
        {8, 0, "MODE1", 0, true, 8},
        {9, 0, "MODE1", 0, false, 0},  // more frames than the hunks store
        {2000000000, 0, "MODE1", 0, false, 0},
        {8, 450000, "MODE1", 0, true, 450008},
        {8, 450001, "MODE1", 0, false, 0},
        {8, 2000000000, "MODE1", 0, false, 0},  // a pregap of 2 billion zero frames
        {8, 2000000000, "VMODE1", 0, true, 8},  // a stored pregap lies inside the track's frames
        {8, 0, "MODE1", 150, true, 158},
        {8, 0, "MODE1", 450001, false, 0},
        {8, 300000, "MODE1", 150001, false, 0},  // the two gaps together pass a CD
    };
    ScratchDir dir;
    Bytes data(8 * frame_bytes, 0x22);
    for (const Case& c : cases) {
        const std::string path = dir.file("t.chd");
        ASSERT_TRUE(chd_writer::write(path, CHD_MAKE_TAG('z', 's', 't', 'd'), 8 * frame_bytes, frame_bytes, data,
                                      {cht2("MODE2_RAW", c.frames, c.pregap, c.pgtype, c.postgap)}));
        ISOReader reader;
        EXPECT_EQ(reader.Open(path), c.opens) << c.frames << " " << c.pregap << c.pgtype << " " << c.postgap;
        EXPECT_EQ(reader.GetSectorCount(), c.sectors) << c.frames << " " << c.pregap << " " << c.postgap;
    }
}

// The identification of a tiny CHD that claims a pregap of 2 billion frames ends at once.
TEST(DiscBounds, IdentifyingAChdWithAHugePregapIsRefusedAtOnce) {
    disc_keys_install_identify_services();
    ScratchDir dir;
    Bytes data(8 * frame_bytes, 0x33);
    const std::string path = dir.file("pregap.chd");
    ASSERT_TRUE(chd_writer::write(path, CHD_MAKE_TAG('z', 's', 't', 'd'), 8 * frame_bytes, frame_bytes, data,
                                  {cht2("MODE2_RAW", 8, 2000000000, "MODE1", 0)}));
    const PSXZorvV4::DiscIdentity id = PSXZorvV4::identify_disc(path, "", 0, false, true, nullptr);
    EXPECT_FALSE(id.toc_opened);
    EXPECT_FALSE(id.crc_computed);
    EXPECT_EQ(id.message, "The CHD image's pregaps and postgaps add up to more than a CD holds.");
}

// chdman keeps a cue sheet's POSTGAP as metadata only; the CHD lays it out as zeros after the
// track, where the cue sheet puts it, so both forms of the dump show one disc.
TEST(DiscBounds, ChdAndCueOfOneDumpAgreeWithAPostgap) {
    disc_keys_install_identify_services();
    if (chd_fixture::find_chdman().empty()) GTEST_SKIP() << "chdman is not installed";
    ScratchDir dir;
    const chd_fixture::Disc disc = chd_fixture::master_disc(dir.path(), "pg", 77);
    auto msf = [](uint32_t lba) {
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", lba / 4500, (lba / 75) % 60, lba % 75);
        return std::string(text);
    };
    const uint32_t audio = disc.mode1_frames + disc.mode2_frames;
    write_file(dir.file("pg.cue"), "FILE \"pg.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                   "    POSTGAP 00:02:00\n  TRACK 02 MODE2/2352\n    INDEX 01 " +
                                       msf(disc.mode1_frames) + "\n    POSTGAP 00:00:10\n  TRACK 03 AUDIO\n" +
                                       "    INDEX 00 " + msf(audio) + "\n    INDEX 01 " +
                                       msf(audio + disc.audio_pregap) + "\n");
    ASSERT_TRUE(chd_fixture::chdman_createcd(dir.file("pg.cue"), dir.file("pg.chd"), "cdzl", 0));

    ISOReader cue, chd;
    ASSERT_TRUE(cue.Open(dir.file("pg.cue")));
    ASSERT_TRUE(chd.Open(dir.file("pg.chd")));
    ASSERT_EQ(cue.GetSectorCount(), disc.mode1_frames + disc.mode2_frames + disc.audio_frames + 160);
    ASSERT_EQ(chd.GetSectorCount(), cue.GetSectorCount());
    ASSERT_EQ(chd.TrackCount(), 3u);
    for (int32_t t = 1; t <= 3; ++t) {
        EXPECT_EQ(chd.TrackStartLBA(t), cue.TrackStartLBA(t)) << t;
        EXPECT_EQ(chd.TrackPregapLBA(t), cue.TrackPregapLBA(t)) << t;
        EXPECT_EQ(chd.TrackIsAudio(t), cue.TrackIsAudio(t)) << t;
    }
    EXPECT_EQ(chd.TrackStartLBA(2), disc.mode1_frames + 150);
    uint8_t a[2352], b[2352];
    for (uint32_t lba = 0; lba < cue.GetSectorCount(); ++lba) {
        ASSERT_TRUE(cue.ReadRawSector(lba, a)) << lba;
        ASSERT_TRUE(chd.ReadRawSector(lba, b)) << lba;
        ASSERT_EQ(std::memcmp(a, b, 2352), 0) << "raw sector " << lba;
    }
    const PSXZorvV4::DiscIdentity from_cue = PSXZorvV4::identify_disc(dir.file("pg.cue"), "", 0, false, false, nullptr);
    const PSXZorvV4::DiscIdentity from_chd = PSXZorvV4::identify_disc(dir.file("pg.chd"), "", 0, false, false, nullptr);
    EXPECT_FALSE(from_cue.toc_fingerprint.empty());
    EXPECT_EQ(from_chd.toc_fingerprint, from_cue.toc_fingerprint);
    EXPECT_EQ(from_chd.sector_count, from_cue.sector_count);
}

}  // namespace

}  // namespace disc_bounds_test
