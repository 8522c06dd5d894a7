// Disc serial keys and TOC fingerprints.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "config/disc_keys.h"
#include "devices/cdrom/iso_reader.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

TEST(DiscKeys, SerialKeyForms) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"SLUS_000.01", "SLUS-00001"}, {"slus-00001", "SLUS-00001"}, {"SLUSX12345", "SLUS-12345"},
        {"SCES1234567", "SCES-12345"}, {"SLUS_0001", "SLUS_0001"},   {"ab12345", "AB12345"},
        {"SLUSXY12345", "SLUSXY12345"},
    };
    for (const Case& c : cases) EXPECT_EQ(disc_roster_serial_key(c.in), c.out) << c.in;
}

TEST(DiscKeys, TocFingerprintIsTheDigestOfTheTrackText) {
    testsupport::ScratchDir dir("disc_keys");
    ASSERT_TRUE(testsupport::write_text(dir.file("a.bin"), std::string(2352 * 300, '\0')));
    ASSERT_TRUE(testsupport::write_text(dir.file("a.cue"),
                                        "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                                        "INDEX 00 00:02:00\nINDEX 01 00:03:00\n"));
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.cue")));
    std::string text = "psxzorv-toc-v1\ntracks=2\nleadout=300\nt=1,a=0,start=0,pregap=0\nt=2,a=1,start=225,pregap=150\n";
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string hex;
    char pair[3];
    for (unsigned char b : digest) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    EXPECT_EQ(disc_toc_fingerprint(reader), hex);
}

}  // namespace
