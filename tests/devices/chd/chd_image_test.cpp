// CHD images made by chdman: track layout with stored and unstored pregaps, modes, audio, failures.
#include <gtest/gtest.h>

#include <cstring>

#include "config/disc_and_bios/disc_keys.h"
#include "devices/cdrom/disc_access.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/iso_reader.h"
#include "devices/disc_fixtures.h"
#include "runtime/crc32.h"

namespace chd_image_test {

using namespace disc_test;
using PS1::ISOReader;

namespace {

class ChdImage : public ::testing::Test {
protected:
    void SetUp() override { disc_keys_install_identify_services(); }
    ScratchDir dir;
};

TEST_F(ChdImage, StoredPregapStaysInsideTheTrack) {
    MasteredDisc disc = master_standard_disc(dir, "d", {"--audio-sectors", "200", "--audio-pregap", "150"});
    ASSERT_FALSE(disc.iso.empty());
    ASSERT_TRUE(master_chd(disc.cue, dir.file("d.chd"))) << "chdman must be available";
    ISOReader cue, chd;
    ASSERT_TRUE(cue.Open(disc.cue));
    ASSERT_TRUE(chd.Open(dir.file("d.chd")));
    EXPECT_EQ(chd.GetBinPath(), dir.file("d.chd"));
    EXPECT_FALSE(chd.SpanForLBA(0).has_value()) << "CHD images have no bin spans";
    ASSERT_EQ(chd.TrackCount(), 2u);
    uint32_t data = cue.TrackPregapLBA(2);
    EXPECT_EQ(chd.TrackPregapLBA(2), data);
    EXPECT_EQ(chd.TrackStartLBA(2), data + 150);
    EXPECT_TRUE(chd.TrackIsAudio(2));
    EXPECT_EQ(chd.GetSectorCount(), data + 350);
    EXPECT_EQ(chd.GetVolumeID(), "TESTDISC");
    uint8_t a[2352], b[2352];
    for (uint32_t lba : {0u, 16u, data - 1, data, data + 149, data + 150, data + 349}) {
        ASSERT_TRUE(cue.ReadRawSector(lba, a));
        ASSERT_TRUE(chd.ReadRawSector(lba, b)) << lba;
        EXPECT_EQ(0, std::memcmp(a, b, 2352)) << "raw sector " << lba << ", audio samples little-endian";
    }
    EXPECT_FALSE(chd.ReadRawSector(data + 350, b));
    EXPECT_FALSE(chd.ReadSector(data + 350, b));
}

TEST_F(ChdImage, PregapTheImageDoesNotStoreReadsAsZeros) {
    MasteredDisc disc = master_standard_disc(dir, "d", {"--audio-sectors", "200", "--audio-pregap", "0"});
    ASSERT_FALSE(disc.iso.empty());
    Bytes original = read_bytes(disc.cue);
    std::string text(original.begin(), original.end());
    size_t at = text.find("  TRACK 02 AUDIO\n");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + std::strlen("  TRACK 02 AUDIO\n"), "    PREGAP 00:02:00\n");
    write_file(disc.cue, text);
    ASSERT_TRUE(master_chd(disc.cue, dir.file("d.chd")));
    ISOReader cue, chd;
    ASSERT_TRUE(cue.Open(disc.cue));
    ASSERT_TRUE(chd.Open(dir.file("d.chd")));
    uint32_t data = cue.TrackPregapLBA(2);
    EXPECT_EQ(cue.TrackStartLBA(2), data + 150);
    EXPECT_EQ(chd.TrackPregapLBA(2), data);
    EXPECT_EQ(chd.TrackStartLBA(2), data + 150);
    EXPECT_EQ(chd.GetSectorCount(), cue.GetSectorCount());
    uint8_t a[2352], b[2352];
    std::memset(b, 0xEE, sizeof b);
    ASSERT_TRUE(chd.ReadRawSector(data + 10, b));
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[2351], 0);
    for (uint32_t lba : {data - 1, data + 150, data + 349}) {
        ASSERT_TRUE(cue.ReadRawSector(lba, a));
        ASSERT_TRUE(chd.ReadRawSector(lba, b));
        EXPECT_EQ(0, std::memcmp(a, b, 2352)) << lba;
    }
}

TEST_F(ChdImage, ModeOneAndModeTwoTracksGiveTheIsoUserData) {
    MasteredDisc disc = master_standard_disc(dir, "m2");
    ASSERT_FALSE(disc.iso.empty());
    ASSERT_TRUE(master_bin(disc.iso, dir.file("m1.cue"), {"--mode1"}));
    ASSERT_TRUE(master_chd(disc.cue, dir.file("m2.chd")));
    ASSERT_TRUE(master_chd(dir.file("m1.cue"), dir.file("m1.chd")));
    Bytes iso = read_bytes(disc.iso);
    for (const char* name : {"m2.chd", "m1.chd"}) {
        ISOReader reader;
        ASSERT_TRUE(reader.Open(dir.file(name)));
        uint8_t user[2048];
        for (uint32_t lba = 0; lba < iso.size() / 2048; ++lba) {
            ASSERT_TRUE(reader.ReadSector(lba, user));
            ASSERT_EQ(0, std::memcmp(user, &iso[uint64_t(lba) * 2048], 2048)) << name << " LBA " << lba;
        }
    }
}

TEST_F(ChdImage, DamagedImagesAreRefused) {
    MasteredDisc disc = master_standard_disc(dir, "d");
    ASSERT_FALSE(disc.iso.empty());
    ASSERT_TRUE(master_chd(disc.cue, dir.file("d.chd")));
    Bytes chd = read_bytes(dir.file("d.chd"));
    write_bytes(dir.file("garbage.chd"), Bytes(5000, 0x33));
    write_bytes(dir.file("short.chd"), Bytes(chd.begin(), chd.begin() + 60));
    ISOReader reader;
    for (const char* name : {"garbage.chd", "short.chd", "none.chd"}) {
        EXPECT_FALSE(reader.Open(dir.file(name))) << name;
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.TrackCount(), 0u);
    }
    EXPECT_EQ(iso_open(dir.file("garbage.chd").c_str()), nullptr);
    PSXZorvV4::DiscIdentity id = PSXZorvV4::identify_disc(dir.file("garbage.chd"), "", 0, false, false);
    EXPECT_TRUE(id.is_chd);
    EXPECT_FALSE(id.toc_opened);
    EXPECT_FALSE(id.opened);
    EXPECT_EQ(id.message, "The file is not a CHD image that can be read (invalid file).");
}

TEST_F(ChdImage, IdentityOfAChd) {
    MasteredDisc disc = master_standard_disc(dir, "d", {"--audio-sectors", "100", "--audio-pregap", "150"});
    ASSERT_FALSE(disc.iso.empty());
    ASSERT_TRUE(master_chd(disc.cue, dir.file("d.chd")));
    Bytes bin = read_bytes(disc.bin);
    uint32_t bin_crc = ~crc32_update(0xFFFFFFFFu, bin.data(), bin.size());
    PSXZorvV4::NetplayDiscExpect full_cue;
    full_cue.require_full_cue = true;
    PSXZorvV4::DiscIdentity id = PSXZorvV4::identify_disc(dir.file("d.chd"), "SLUS-00001", bin_crc, true, true, &full_cue);
    EXPECT_TRUE(id.is_chd);
    EXPECT_TRUE(id.opened);
    EXPECT_TRUE(id.iso_found);
    EXPECT_TRUE(id.toc_opened);
    EXPECT_EQ(id.track_count, 2u);
    EXPECT_EQ(id.boot_serial, "SLUS-00001");
    EXPECT_TRUE(id.serial_matched);
    EXPECT_EQ(id.region, "NTSC-U");
    EXPECT_TRUE(id.crc_computed);
    EXPECT_EQ(id.crc32, bin_crc) << "the CRC of the CHD's raw sectors is the bin file's";
    EXPECT_TRUE(id.crc_matched);
    EXPECT_TRUE(id.netplay_ok) << "a CHD is never refused for not being a full cue";
    EXPECT_TRUE(id.message.empty()) << id.message;
}

}  // namespace

}  // namespace chd_image_test
