// Disc identification: descriptor probes, boot serials, regions, serial and CRC checks, netplay.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "config/disc_and_bios/disc_keys.h"
#include "devices/cdrom/disc_identity.h"
#include "devices/disc_fixtures.h"
#include "support/guest_disc.h"

namespace disc_identity_test {

using namespace disc_test;
using namespace PSXZorvV4;

namespace {

uint32_t reference_crc32(const Bytes& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

class DiscIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { disc_keys_install_identify_services(); }
    std::string image(const std::string& name, const Bytes& bytes) {
        write_bytes(dir.file(name), bytes);
        return dir.file(name);
    }
    ScratchDir dir;
};

TEST_F(DiscIdentityTest, CookedImageAtTheProbeLimit) {
    Bytes exact = cooked_image(17, "VOL", 0, 0);
    ASSERT_EQ(exact.size(), 34816u);
    DiscIdentity found = identify_disc(image("exact.iso", exact), "", 0, false, false);
    EXPECT_TRUE(found.opened);
    EXPECT_TRUE(found.iso_found);
    EXPECT_EQ(found.volume_id, "VOL");
    EXPECT_TRUE(found.message.empty());
    exact.pop_back();
    DiscIdentity short_one = identify_disc(image("short.iso", exact), "", 0, false, false);
    EXPECT_TRUE(short_one.opened);
    EXPECT_FALSE(short_one.iso_found);
    EXPECT_EQ(short_one.message, "No ISO9660 CD001 header was found at the standard PS1 disc locations.");
}

TEST_F(DiscIdentityTest, RawImageDescriptorIsFoundByTheFirstProbe) {
    Bytes raw = raw_image(build_iso({{"SYSTEM.CNF", "BOOT = cdrom:\\SCES_123.45;1"}}, "MY VOLUME  "), 2);
    DiscIdentity id = identify_disc(image("raw.bin", raw), "", 0, false, false);
    EXPECT_TRUE(id.iso_found);
    EXPECT_EQ(id.volume_id, "MY VOLUME") << "trailing spaces go, inner ones stay";
    EXPECT_EQ(id.boot_serial, "SCES-12345");
    EXPECT_EQ(id.region, "PAL");
    EXPECT_TRUE(id.toc_opened);
    EXPECT_EQ(id.track_count, 1u);
    EXPECT_EQ(id.sector_count, raw.size() / 2352);
    EXPECT_EQ(id.toc_fingerprint.size(), 64u);
}

TEST_F(DiscIdentityTest, RawModeOneImageDescriptorIsFound) {
    Bytes raw = raw_image(build_iso({{"SYSTEM.CNF", "BOOT = cdrom:\\SLPS_123.45;1"}}, "M1"), 1);
    DiscIdentity id = identify_disc(image("m1.bin", raw), "", 0, false, false);
    EXPECT_TRUE(id.iso_found);
    EXPECT_EQ(id.volume_id, "M1");
    EXPECT_EQ(id.boot_serial, "SLPS-12345");
    EXPECT_TRUE(id.message.empty());
}

TEST_F(DiscIdentityTest, BootSerialForms) {
    struct Case {
        const char* cnf;
        const char* serial;
        const char* region;
    };
    const Case cases[] = {
        {"BOOT = cdrom:\\SLUS_000.01;1", "SLUS-00001", "NTSC-U"},
        {"BOOT=CDROM:\\\\SLUSX_123.45;1", "SLUS-12345", "NTSC-U"},  // five-letter prefix
        {"BOOT = cdrom:\\GAME\\SCPS_100.02;1", "SCPS-10002", "NTSC-J"},
        {"BOOT = cdrom:\\MAIN.EXE;1", "", ""},
        {"BOOT = cdrom:\\ABCD_123.45;1", "ABCD-12345", ""},
        {"BOOT = cDrOm:\\SLES_123.45;1", "SLES-12345", "PAL"},  // any letter case
        {"BOOT = cdrom\x1a\\SLUS_000.01;1", "", ""},  // 0x1A differs from ':' in the case bit only
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        write_bytes(scratch.file("d.iso"), build_iso({{"SYSTEM.CNF", c.cnf}}));
        DiscIdentity id = identify_disc(scratch.file("d.iso"), "", 0, false, false);
        EXPECT_EQ(id.boot_serial, c.serial) << c.cnf;
        EXPECT_EQ(id.region, c.region) << c.cnf;
    }
}

TEST_F(DiscIdentityTest, ExpectedSerialFoundInTheImageBytes) {
    Bytes disc = build_iso({{"README.TXT", "see ABCD_123.45 for details"}});
    std::string path = image("d.iso", disc);
    DiscIdentity id = identify_disc(path, "abcd-12345", 0, false, false);
    EXPECT_TRUE(id.expected_serial_given);
    EXPECT_TRUE(id.serial_matched);
    EXPECT_TRUE(id.boot_serial.empty());

    Bytes lower = build_iso({{"README.TXT", "see abcd_123.45 for details"}});
    DiscIdentity not_found = identify_disc(image("e.iso", lower), "ABCD-12345", 0, false, false);
    EXPECT_FALSE(not_found.serial_matched);
    EXPECT_EQ(identify_disc(path, "", 0, false, false).expected_serial_given, false);
}

TEST_F(DiscIdentityTest, VolumeIdEqualToTheExpectedSerialIsPromoted) {
    DiscIdentity id = identify_disc(image("d.iso", build_iso({}, "SLES_12345")), "SLES-12345", 0, false, false);
    EXPECT_EQ(id.boot_serial, "SLES-12345");
    EXPECT_TRUE(id.serial_matched);
    EXPECT_EQ(id.region, "PAL");
    DiscIdentity other = identify_disc(image("e.iso", build_iso({}, "SLES 12345")), "SLES-12345", 0, false, false);
    EXPECT_TRUE(other.boot_serial.empty()) << "a space is not a serial separator";
}

TEST_F(DiscIdentityTest, RegionOfTheExpectedSerialWhenTheDiscHasNone) {
    struct Case {
        const char* serial;
        const char* region;
    };
    const Case cases[] = {{"LSP9-12345", "NTSC-U"}, {"SLED-12345", "PAL"}, {"ESPM-12345", "NTSC-J"},
                          {"scus-12345", "NTSC-U"}, {"ABC", ""},           {"XXXX-12345", ""}};
    std::string blank = image("blank.bin", Bytes(50000, 0));
    for (const Case& c : cases) {
        DiscIdentity id = identify_disc(blank, c.serial, 0, false, false);
        EXPECT_FALSE(id.iso_found);
        EXPECT_EQ(id.region, c.region) << c.serial;
    }
}

TEST_F(DiscIdentityTest, CrcOfTheWholeFile) {
    Bytes disc = build_iso({{"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1"}});
    std::string path = image("d.iso", disc);
    uint32_t crc = reference_crc32(disc);
    DiscIdentity plain = identify_disc(path, "", 0, false, false);
    EXPECT_FALSE(plain.crc_computed);
    DiscIdentity matched = identify_disc(path, "", crc, true, true);
    EXPECT_TRUE(matched.crc_computed);
    EXPECT_EQ(matched.crc32, crc);
    EXPECT_TRUE(matched.crc_matched);
    DiscIdentity wrong = identify_disc(path, "", crc ^ 1, true, true);
    EXPECT_TRUE(wrong.expected_crc_given);
    EXPECT_FALSE(wrong.crc_matched);
    DiscIdentity unasked = identify_disc(path, "", 0, false, true);
    EXPECT_TRUE(unasked.crc_computed);
    EXPECT_FALSE(unasked.crc_matched);
}

TEST_F(DiscIdentityTest, CueWithAMissingFileAndNoFallback) {
    write_file(dir.file("game.cue"), "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    DiscIdentity id = identify_disc(dir.file("game.cue"), "", 0, false, false);
    EXPECT_FALSE(id.toc_opened);
    EXPECT_EQ(id.track_count, 0u);
    EXPECT_TRUE(id.opened) << "the cue sheet itself is the data path";
    EXPECT_FALSE(id.iso_found);
    EXPECT_EQ(id.message, "The disc image cannot be mounted: The image file " + dir.file("gone.bin") +
                              " cannot be opened.")
        << "the drive's reason, not what the cue sheet's text lacks as an image";
}

// A volume that claims more sectors than its image holds is an image cut short.
TEST_F(DiscIdentityTest, ARawTrackCutShortIsSaid) {
    const std::string tree = dir.file("tree");
    std::filesystem::create_directories(tree);
    write_file(tree + "/SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n");
    write_file(tree + "/SLUS_000.01", std::string(40000, 'x'));
    if (!testsupport::master_iso(tree, dir.file("game.iso"))) GTEST_SKIP() << "xorriso is not installed";
    for (const size_t keep : {size_t(0), size_t(20 * 2352 + 7)}) {
        SCOPED_TRACE(keep);
        ASSERT_TRUE(testsupport::write_raw_track(dir.file("game.iso"), dir.file("game.bin"), keep));
        write_file(dir.file("game.cue"), "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
        const DiscIdentity id = identify_disc(dir.file("game.cue"), "", 0, false, false);
        EXPECT_TRUE(id.toc_opened);
        EXPECT_EQ(id.cut_short, keep != 0);
        if (keep != 0) {
            EXPECT_EQ(id.message.rfind("The disc image is cut short: its volume has ", 0), 0u) << id.message;
            EXPECT_NE(id.message.find(" sectors, the image holds 20."), std::string::npos) << id.message;
        } else {
            EXPECT_EQ(id.message, "");
        }
    }
}

TEST_F(DiscIdentityTest, UnopenableImage) {
    DiscIdentity id = identify_disc(dir.file("none.bin"), "", 0, false, false);
    EXPECT_FALSE(id.toc_opened);
    EXPECT_FALSE(id.opened);
    EXPECT_EQ(id.message, "Could not open the disc image or its CUE-referenced BIN file.");
    write_file(dir.file("wave.cue"), "FILE x.wav WAVE\n");
    DiscIdentity wave = identify_disc(dir.file("wave.cue"), "", 0, false, false);
    EXPECT_TRUE(wave.opened);
}

TEST_F(DiscIdentityTest, TocPassMessageStaysWhenTheScanSucceeds) {
    Bytes disc = build_iso({{"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1"}});
    write_bytes(dir.file("game.bin"), disc);
    write_file(dir.file("game.cue"), "FILE game.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n");
    DiscIdentity id = identify_disc(dir.file("game.cue"), "", 0, false, false);
    EXPECT_FALSE(id.toc_opened) << "2336-byte sectors cannot be mounted";
    EXPECT_TRUE(id.iso_found);
    EXPECT_EQ(id.boot_serial, "SLUS-00001");
    EXPECT_EQ(id.message, "The disc image cannot be mounted: The tracks of " + dir.file("game.bin") +
                              " have sector sizes that cannot be mounted (mixed, or 2336 bytes).");
}

TEST_F(DiscIdentityTest, NetplayExpectations) {
    Bytes raw = raw_image(build_iso({{"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1"}}), 2);
    std::string bare = image("bare.bin", raw);
    NetplayDiscExpect full_cue;
    full_cue.require_full_cue = true;
    DiscIdentity id = identify_disc(bare, "", 0, false, false, &full_cue);
    EXPECT_FALSE(id.netplay_ok);
    EXPECT_EQ(id.netplay_message,
              "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");

    write_bytes(dir.file("game.bin"), raw);
    write_file(dir.file("game.cue"), "FILE game.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    DiscIdentity via_cue = identify_disc(dir.file("game.bin"), "", 0, false, false, &full_cue);
    EXPECT_TRUE(via_cue.via_cue);
    EXPECT_TRUE(via_cue.netplay_ok);

    NetplayDiscExpect tracks;
    tracks.track_count = 2;
    apply_netplay_disc_expect(via_cue, tracks);
    EXPECT_FALSE(via_cue.netplay_ok);
    EXPECT_EQ(via_cue.netplay_message,
              "Disc has 1 track(s); netplay requires 2 (use the supported multi-track .cue dump).");

    NetplayDiscExpect leadout;
    leadout.check_leadout = true;
    leadout.leadout_lba = via_cue.sector_count + 1;
    apply_netplay_disc_expect(via_cue, leadout);
    EXPECT_EQ(via_cue.netplay_message, "Disc lead-out LBA " + std::to_string(via_cue.sector_count) + " != required " +
                                           std::to_string(via_cue.sector_count + 1) + ".");

    NetplayDiscExpect fingerprint;
    fingerprint.toc_fingerprint = via_cue.toc_fingerprint;
    apply_netplay_disc_expect(via_cue, fingerprint);
    EXPECT_TRUE(via_cue.netplay_ok) << "the same fingerprint passes and resets the message";
    EXPECT_TRUE(via_cue.netplay_message.empty());
    fingerprint.toc_fingerprint = "0000";
    apply_netplay_disc_expect(via_cue, fingerprint);
    EXPECT_EQ(via_cue.netplay_message, "Disc TOC fingerprint does not match this build's required dump.");

    DiscIdentity missing = identify_disc(dir.file("none.bin"), "", 0, false, false, &tracks);
    EXPECT_EQ(missing.netplay_message, "Disc TOC could not be opened for netplay.");
}

}  // namespace

}  // namespace disc_identity_test
