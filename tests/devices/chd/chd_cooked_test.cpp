// CHD images that chdman makes from cooked images (2048- and 2336-byte sectors): the user data comes
// from where the track type stores it, and raw reads give the sectors the cooked data stands for.
#include <gtest/gtest.h>

#include <cstring>

#include "config/disc_and_bios/disc_keys.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/cdrom/iso_reader.h"
#include "devices/cdrom/sector_ecc.h"
#include "devices/disc_fixtures.h"
#include "tools/chd_fixtures/chd_fixture.h"

namespace chd_cooked_test {

using namespace disc_test;
using PS1::ISOReader;

namespace {

class ChdCooked : public ::testing::Test {
protected:
    void SetUp() override {
        disc_keys_install_identify_services();
        if (chd_fixture::find_chdman().empty()) GTEST_SKIP() << "chdman is not installed";
    }
    // A CHD of `image` (in the scratch folder) described by a one-track cue of `type`, with chdman's
    // default codecs or the given ones.
    std::string make_chd(const std::string& image, const std::string& type, const std::string& codecs = "") {
        const std::string stem = dir.file("cooked-" + std::to_string(count++));
        const std::string name = image.substr(image.find_last_of('/') + 1);  // chdman takes names beside the cue
        write_file(stem + ".cue", "FILE \"" + name + "\" BINARY\n  TRACK 01 " + type + "\n    INDEX 01 00:00:00\n");
        EXPECT_TRUE(codecs.empty() ? master_chd(stem + ".cue", stem + ".chd")
                                   : chd_fixture::chdman_createcd(stem + ".cue", stem + ".chd", codecs, 0))
            << type;
        return stem + ".chd";
    }
    ScratchDir dir;
    int count = 0;
};

// Each cooked form of one disc reads back the ISO's user data sector for sector, and its raw
// sectors are the ones the raw bin of the same mode holds (header, EDC and parity included).
TEST_F(ChdCooked, UserDataAndRawSectorsMatchTheDisc) {
    MasteredDisc mode2 = master_standard_disc(dir, "m2");
    MasteredDisc mode1 = master_standard_disc(dir, "m1", {"--mode1"});
    ASSERT_FALSE(mode2.iso.empty());
    ASSERT_FALSE(mode1.iso.empty());
    const Bytes iso_mode1 = read_bytes(mode1.iso), iso_mode2 = read_bytes(mode2.iso);
    const Bytes raw_mode2 = read_bytes(mode2.bin);
    // The same Mode 2 disc with sync and header stripped: 2336-byte sectors.
    Bytes stripped;
    for (size_t off = 0; off < raw_mode2.size(); off += 2352)
        stripped.insert(stripped.end(), raw_mode2.begin() + off + 16, raw_mode2.begin() + off + 2352);
    write_bytes(dir.file("m2.img"), stripped);

    struct Case {
        std::string image, type;
        const Bytes* iso;  // the user data expected
        const Bytes* raw;  // the raw sectors expected
    };
    const Bytes raw_mode1 = read_bytes(mode1.bin);
    const Case cases[] = {
        {mode1.iso, "MODE1/2048", &iso_mode1, &raw_mode1},
        {dir.file("m2.img"), "MODE2/2336", &iso_mode2, &raw_mode2},
        {mode1.bin, "MODE1/2352", &iso_mode1, &raw_mode1},
        {mode2.bin, "MODE2/2352", &iso_mode2, &raw_mode2},
    };
    for (const Case& c : cases) {
        ISOReader reader;
        ASSERT_TRUE(reader.Open(make_chd(c.image, c.type))) << c.type;
        EXPECT_EQ(reader.GetVolumeID(), "TESTDISC") << c.type;
        const Bytes& iso = *c.iso;
        const uint32_t sectors = uint32_t(iso.size() / 2048);
        ASSERT_EQ(reader.GetSectorCount(), sectors) << c.type;
        uint8_t user[2048], raw[2352];
        for (uint32_t lba = 0; lba < sectors; ++lba) {
            ASSERT_TRUE(reader.ReadSector(lba, user)) << c.type << " " << lba;
            ASSERT_EQ(std::memcmp(user, &iso[size_t(lba) * 2048], 2048), 0) << c.type << " user data of " << lba;
            ASSERT_TRUE(reader.ReadRawSector(lba, raw)) << c.type << " " << lba;
            ASSERT_EQ(std::memcmp(raw, &(*c.raw)[size_t(lba) * 2352], 2352), 0) << c.type << " raw sector " << lba;
        }
        std::vector<uint8_t> body(mode2.exe_body.size() + 2048);
        ASSERT_EQ(reader.ReadFile("SLUS_000.01", body.data(), body.size()), body.size()) << c.type;
        EXPECT_EQ(std::string(body.begin() + 2048, body.end()), mode2.exe_body) << c.type;
    }
}

// 2048-byte Mode 2 sectors come back in their raw form with a plain data subheader, 2324-byte
// Form 2 sectors with a Form 2 subheader.
TEST_F(ChdCooked, CookedModeTwoFormsGetTheirRawFrame) {
    MasteredDisc disc = master_standard_disc(dir, "f");
    ASSERT_FALSE(disc.iso.empty());
    const Bytes iso = read_bytes(disc.iso);
    ISOReader reader;
    ASSERT_TRUE(reader.Open(make_chd(disc.iso, "MODE2/2048")));
    EXPECT_EQ(reader.GetVolumeID(), "TESTDISC");
    uint8_t raw[2352];
    ASSERT_TRUE(reader.ReadRawSector(16, raw));
    const Bytes expected = raw_sector(16, 2, &iso[16 * 2048]);
    EXPECT_EQ(std::memcmp(raw, expected.data(), 24), 0) << "sync, header for 00:02:16, data subheader";
    EXPECT_EQ(std::memcmp(raw + 24, &iso[16 * 2048], 2048), 0);

    // 2324-byte Form 2 sectors: a Form 2 subheader and the EDC over subheader and data.
    Bytes form2(20 * 2324);
    for (size_t i = 0; i < form2.size(); ++i) form2[i] = uint8_t(i * 13 + (i >> 9));
    write_bytes(dir.file("f2.img"), form2);
    ISOReader f2;
    // chdman 0.251 fails to compress 2324-byte sectors: stored uncompressed.
    ASSERT_TRUE(f2.Open(make_chd(dir.file("f2.img"), "MODE2/2324", "none")));
    ASSERT_EQ(f2.GetSectorCount(), 20u);
    ASSERT_TRUE(f2.ReadRawSector(3, raw));
    EXPECT_EQ(std::memcmp(raw, raw_sector(3, 2, &iso[0]).data(), 16), 0) << "sync and header for 00:02:03";
    const uint8_t subheader[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
    EXPECT_EQ(std::memcmp(raw + 16, subheader, 8), 0);
    EXPECT_EQ(std::memcmp(raw + 24, &form2[3 * 2324], 2324), 0);
    const uint32_t edc = cd_sector_edc(raw + 16, 2332);
    EXPECT_EQ(raw[2348] | raw[2349] << 8 | raw[2350] << 16 | uint32_t(raw[2351]) << 24, edc);
    uint8_t user[2048];
    ASSERT_TRUE(f2.ReadSector(3, user));
    EXPECT_EQ(std::memcmp(user, &form2[3 * 2324], 2048), 0);
}

TEST_F(ChdCooked, IdentityOfACookedChd) {
    MasteredDisc disc = master_standard_disc(dir, "id", {"--mode1"});
    ASSERT_FALSE(disc.iso.empty());
    const PSXZorvV4::DiscIdentity id =
        PSXZorvV4::identify_disc(make_chd(disc.iso, "MODE1/2048"), "SLUS-00001", 0, false, false, nullptr);
    EXPECT_TRUE(id.iso_found) << id.message;
    EXPECT_EQ(id.volume_id, "TEST DISC");
    EXPECT_EQ(id.boot_serial, "SLUS-00001");
    EXPECT_TRUE(id.serial_matched);
    EXPECT_TRUE(id.message.empty()) << id.message;
}

}  // namespace

}  // namespace chd_cooked_test
