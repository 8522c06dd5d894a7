// ISO9660 access: directory listings, lookups by name, file reads, and crafted bad directories.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/cdrom/iso_reader.h"
#include "devices/disc_fixtures.h"

namespace iso9660_test {

using namespace disc_test;
using PS1::ISOFileEntry;
using PS1::ISOReader;

namespace {

constexpr uint32_t root_lba = 18;
constexpr uint32_t data_dir_lba = 20;
constexpr uint32_t cnf_lba = 21;
constexpr uint32_t page_lba = 22;
constexpr uint32_t file_lba = 23;

// Root (two sectors: the second starts with a zero byte and holds a record that must not be seen),
// SYSTEM.CNF, PAGE.BIN of exactly 2048 bytes, an empty file, and DATA with one file.
Bytes sample_image() {
    Bytes image = cooked_image(30, "SAMPLE", root_lba, 4096);
    uint64_t off = uint64_t(root_lba) * 2048;
    for (const Bytes& record :
         {directory_record(std::string(1, '\0'), root_lba, 4096, true),
          directory_record(std::string(1, '\1'), root_lba, 4096, true),
          directory_record("DATA", data_dir_lba, 0, true), directory_record("SYSTEM.CNF;1", cnf_lba, 30, false),
          directory_record("PAGE.BIN;1", page_lba, 2048, false), directory_record("EMPTY.DAT;1", 0, 0, false)}) {
        put(image, off, record);
        off += record.size();
    }
    put(image, uint64_t(root_lba + 1) * 2048 + 1, directory_record("HIDDEN.BIN;1", 25, 10, false));
    put(image, uint64_t(data_dir_lba) * 2048, directory_record("FILE.TXT;1", file_lba, 5000, false));
    put_text(image, uint64_t(cnf_lba) * 2048, "BOOT = cdrom:\\MAIN.EXE;1\r\n");
    for (uint32_t i = 0; i < 5000; ++i) image[uint64_t(file_lba) * 2048 + i] = static_cast<uint8_t>(i % 251);
    for (uint32_t i = 0; i < 2048; ++i) image[uint64_t(page_lba) * 2048 + i] = 0x5C;
    return image;
}

std::vector<std::string> names(const std::vector<ISOFileEntry>& entries) {
    std::vector<std::string> out;
    for (const ISOFileEntry& e : entries) out.push_back(e.name);
    return out;
}

class Iso9660 : public ::testing::Test {
protected:
    void open(const Bytes& image) {
        write_bytes(dir.file("a.iso"), image);
        ASSERT_TRUE(reader.Open(dir.file("a.iso")));
    }
    ScratchDir dir;
    ISOReader reader;
};

TEST_F(Iso9660, RootListingStopsAtAZeroByteAtASectorStart) {
    open(sample_image());
    EXPECT_EQ(names(reader.ListFiles("")), (std::vector<std::string>{"DATA", "SYSTEM.CNF", "PAGE.BIN", "EMPTY.DAT"}));
}

TEST_F(Iso9660, SubdirectoryOfSizeZeroIsListedAsOneSector) {
    open(sample_image());
    std::vector<ISOFileEntry> entries = reader.ListFiles("data");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "FILE.TXT");
    EXPECT_EQ(entries[0].lba, file_lba);
    EXPECT_EQ(entries[0].size, 5000u);
    EXPECT_FALSE(entries[0].is_dir);
    EXPECT_TRUE(reader.ListFiles("SYSTEM.CNF").empty()) << "only directories are listed";
    EXPECT_TRUE(reader.ListFiles("NOPE").empty());
}

TEST_F(Iso9660, FindFileForms) {
    open(sample_image());
    struct Case {
        const char* path;
        bool found;
    };
    const Case cases[] = {
        {"SYSTEM.CNF", true},     {"system.cnf", true},    {"/SYSTEM.CNF", true},   {"DATA/FILE.TXT", true},
        {"data\\file.txt", true}, {"DATA", true},          {"SYSTEM.CNF;1", false}, {"DATA/FILE.TXT/X", false},
        {"A/DATA/FILE.TXT", false}, {"HIDDEN.BIN", false}, {"", false},
    };
    for (const Case& c : cases) {
        ISOFileEntry entry;
        EXPECT_EQ(reader.FindFile(c.path, entry), c.found) << c.path;
    }
    ISOFileEntry entry;
    ASSERT_TRUE(reader.FindFile("DATA", entry));
    EXPECT_TRUE(entry.is_dir);
}

TEST_F(Iso9660, ReadFileAndSizes) {
    open(sample_image());
    std::vector<uint8_t> buffer(6000, 0xEE);
    EXPECT_EQ(reader.ReadFile("DATA/FILE.TXT", buffer.data(), buffer.size()), 5000u);
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(buffer[i], i % 251) << i;
    EXPECT_EQ(buffer[5000], 0xEE);
    EXPECT_EQ(reader.ReadFile("PAGE.BIN", buffer.data(), 2047), 2047u);
    EXPECT_EQ(reader.ReadFile("PAGE.BIN", nullptr, 2048), 0u);
    EXPECT_EQ(reader.ReadFile("MISSING", buffer.data(), 2048), 0u);
    EXPECT_EQ(reader.GetFileSize("SYSTEM.CNF"), 30u);
    EXPECT_EQ(reader.GetFileSize("EMPTY.DAT"), 0u);
    EXPECT_EQ(reader.GetFileSize("MISSING"), 0u);
}

TEST_F(Iso9660, ReadFileStopsAtTheEndOfTheImage) {
    Bytes image = sample_image();
    put(image, uint64_t(data_dir_lba) * 2048, directory_record("FILE.TXT;1", 28, 9000, false));
    open(image);
    std::vector<uint8_t> buffer(9000);
    EXPECT_EQ(reader.ReadFile("DATA/FILE.TXT", buffer.data(), buffer.size()), 4096u);
}

TEST_F(Iso9660, RecordRunningPastTheDirectoryEndsTheListing) {
    Bytes image = cooked_image(30, "X", root_lba, 2048);
    uint64_t off = 0;
    std::vector<std::string> expected;
    while (off < 1850) {
        std::string name = "F" + std::to_string(expected.size()) + ".BIN";
        Bytes record = directory_record(name + ";1", 25, 1, false);
        put(image, uint64_t(root_lba) * 2048 + off, record);
        off += record.size();
        expected.push_back(name);
    }
    Bytes past = directory_record("PAST.BIN;1", 25, 1, false);
    past[0] = 250;  // from its position it runs past the 2048-byte directory buffer
    put(image, uint64_t(root_lba) * 2048 + off, past);
    open(image);
    EXPECT_EQ(names(reader.ListFiles("")), expected);
}

TEST_F(Iso9660, IdentifierLongerThanItsRecordIsNotAnEntry) {
    Bytes image = cooked_image(30, "X", root_lba, 2048);
    uint64_t off = uint64_t(root_lba) * 2048;
    Bytes bad = directory_record("SHORT;1", 25, 1, false);
    bad[32] = 200;  // the identifier would run 160 bytes past its 40-byte record
    put(image, off, bad);
    put(image, off + bad.size(), directory_record("GOOD.BIN;1", 25, 1, false));
    // The last record of the sector: its identifier length would read past the sector's end.
    Bytes last = directory_record("END;1", 25, 1, false);
    last[32] = 255;
    put(image, off + 2048 - last.size(), last);
    open(image);
    EXPECT_EQ(names(reader.ListFiles("")), (std::vector<std::string>{"GOOD.BIN"}));
    ISOFileEntry entry;
    EXPECT_FALSE(reader.FindFile("SHORT", entry));
}

TEST_F(Iso9660, ParseDirectoryRecordRules) {
    ISOFileEntry entry;
    Bytes dot = directory_record(std::string(1, '\0'), 5, 6, true);
    ASSERT_TRUE(ISOReader::ParseDirectoryRecord(dot.data(), entry));
    EXPECT_EQ(entry.name, ".");
    Bytes dotdot = directory_record(std::string(1, '\1'), 5, 6, true);
    ASSERT_TRUE(ISOReader::ParseDirectoryRecord(dotdot.data(), entry));
    EXPECT_EQ(entry.name, "..");
    Bytes plain = directory_record("name.ext;12", 0x01020304, 0x0A0B0C0D, false);
    ASSERT_TRUE(ISOReader::ParseDirectoryRecord(plain.data(), entry));
    EXPECT_EQ(entry.name, "name.ext") << "letter case is kept";
    EXPECT_EQ(entry.lba, 0x01020304u);
    EXPECT_EQ(entry.size, 0x0A0B0C0Du);
    Bytes no_id = directory_record("A", 1, 1, false);
    no_id[32] = 0;
    EXPECT_FALSE(ISOReader::ParseDirectoryRecord(no_id.data(), entry));
    Bytes too_short = directory_record("A", 1, 1, false);
    too_short[0] = 32;
    EXPECT_FALSE(ISOReader::ParseDirectoryRecord(too_short.data(), entry));
}

TEST_F(Iso9660, HugeOrMisplacedRootGivesAnEmptyListing) {
    for (uint32_t size : {0xFFFFFFF0u, 2048u * 20}) {
        ScratchDir scratch;
        write_bytes(scratch.file("a.iso"), cooked_image(30, "X", root_lba, size));
        ISOReader r;
        ASSERT_TRUE(r.Open(scratch.file("a.iso")));
        EXPECT_TRUE(r.ListFiles("").empty()) << size;
    }
    EXPECT_TRUE(reader.ListFiles("").empty()) << "closed";
    EXPECT_TRUE(reader.ListFilesByLBA(0, 2048).empty());
}

}  // namespace

}  // namespace iso9660_test
