// ISO9660 directories from hostile images: short records at a buffer's end and recorded sizes far
// beyond what the walk needs. The sanitizer build turns any stray read into a failure.
#include <gtest/gtest.h>

#include <memory>

#include "devices/cdrom/iso_reader.h"
#include "devices/disc_fixtures.h"

namespace iso9660_hostile_test {

using namespace disc_test;
using PS1::ISOFileEntry;
using PS1::ISOReader;

namespace {

constexpr uint32_t root_lba = 18;

std::vector<std::string> names(const std::vector<ISOFileEntry>& entries) {
    std::vector<std::string> out;
    for (const ISOFileEntry& e : entries) out.push_back(e.name);
    return out;
}

// A record of 1 to 32 bytes is never an entry, and its byte 32 is never read: each one sits in a
// heap block of exactly its own length.
TEST(Iso9660Hostile, ShortRecordIsRefusedWithoutReadingPastItsLength) {
    for (uint32_t length = 1; length <= 32; ++length) {
        std::unique_ptr<uint8_t[]> record(new uint8_t[length]());
        record[0] = uint8_t(length);
        ISOFileEntry entry;
        EXPECT_FALSE(ISOReader::ParseDirectoryRecord(record.get(), entry)) << length;
    }
}

// A short record that ends exactly where the directory's last sector ends, in every length.
TEST(Iso9660Hostile, ShortRecordAtTheEndOfTheDirectoryKeepsTheEntriesBeforeIt) {
    for (uint32_t length : {1u, 2u, 20u, 32u}) {
        ScratchDir dir;
        Bytes image = cooked_image(24, "X", root_lba, 2048);
        put(image, uint64_t(root_lba) * 2048, directory_record("KEEP.BIN;1", 22, 10, false));
        Bytes tail(length, 0);
        tail[0] = uint8_t(length);
        put(image, uint64_t(root_lba) * 2048 + 2048 - length, tail);
        write_bytes(dir.file("a.iso"), image);
        ISOReader reader;
        ASSERT_TRUE(reader.Open(dir.file("a.iso")));
        EXPECT_EQ(names(reader.ListFiles("")), (std::vector<std::string>{"KEEP.BIN"})) << length;
    }
}

// A root that claims most of a large (sparse) image but whose second sector starts empty is listed
// from its first sector only.
TEST(Iso9660Hostile, HugeRecordedDirectoryIsWalkedOnlyAsFarAsItsRecords) {
    ScratchDir dir;
    const uint32_t sectors = 300000;
    Bytes head = cooked_image(20, "X", root_lba, (sectors - root_lba) * 2048);
    put(head, uint64_t(root_lba) * 2048, directory_record("ONLY.BIN;1", 19, 1, false));
    write_sparse(dir.file("a.iso"), head, uint64_t(sectors) * 2048);
    ISOReader reader;
    ASSERT_TRUE(reader.Open(dir.file("a.iso")));
    EXPECT_EQ(names(reader.ListFiles("")), (std::vector<std::string>{"ONLY.BIN"}));
}

}  // namespace

}  // namespace iso9660_hostile_test
