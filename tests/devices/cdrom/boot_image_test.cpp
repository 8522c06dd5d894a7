// Boot image from a disc: candidates from the hint and SYSTEM.CNF, and the header cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "devices/cdrom/boot_image.h"
#include "devices/disc_fixtures.h"

namespace boot_image_test {

using namespace disc_test;

namespace {

struct BootResult {
    bool found = false;
    std::string body;
    std::string name;
};

BootResult boot(const std::string& hint, const std::string& image) {
    uint32_t size = 0xDEAD;
    std::string name = "unchanged";
    uint8_t* block = psx_read_disc_boot_image(hint, image, &size, &name);
    BootResult result;
    if (block == nullptr) {
        EXPECT_EQ(size, 0xDEADu) << "out-parameters stay unchanged on failure";
        EXPECT_EQ(name, "unchanged");
        return result;
    }
    result.found = true;
    result.body.assign(reinterpret_cast<char*>(block), size);
    result.name = name;
    std::free(block);
    return result;
}

std::string iso_with(const ScratchDir& dir, const std::vector<IsoFile>& files) {
    static int n = 0;
    std::string path = dir.file("boot" + std::to_string(n++) + ".iso");
    write_bytes(path, build_iso(files));
    return path;
}

TEST(BootImage, SystemCnfNamesTheExecutableWithoutItsVersion) {
    ScratchDir dir;
    std::string exe = exe_file(3000, 1);
    BootResult r = boot("", iso_with(dir, {{"SYSTEM.CNF", "BOOT = cdrom:\\MAIN.EXE;1\r\nTCB = 4\r\n"}, {"MAIN.EXE", exe}}));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.name, "MAIN.EXE");
    EXPECT_EQ(r.body, exe.substr(2048));
}

TEST(BootImage, FolderInSystemCnfGivesFolderAndFileCandidates) {
    ScratchDir dir;
    std::string exe = exe_file(100, 2);
    BootResult in_folder = boot("", iso_with(dir, {{"SYSTEM.CNF", "BOOT=cdrom:\\\\BIN\\MAIN.EXE;1"}, {"BIN/MAIN.EXE", exe}}));
    ASSERT_TRUE(in_folder.found);
    EXPECT_EQ(in_folder.name, "BIN/MAIN.EXE");
    BootResult in_root = boot("", iso_with(dir, {{"SYSTEM.CNF", "BOOT=cdrom:\\BIN\\MAIN.EXE;1"}, {"MAIN.EXE", exe}}));
    ASSERT_TRUE(in_root.found);
    EXPECT_EQ(in_root.name, "MAIN.EXE");
}

TEST(BootImage, AnyCaseOfCdromAndSlashes) {
    ScratchDir dir;
    BootResult r = boot("", iso_with(dir, {{"SYSTEM.CNF", "boot = CDROM:/main.exe\n"}, {"MAIN.EXE", exe_file(10, 3)}}));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.name, "main.exe");
}

TEST(BootImage, HintOnTheDiscWinsOverSystemCnf) {
    ScratchDir dir;
    std::string main_exe = exe_file(10, 4);
    std::string other = exe_file(20, 5);
    std::string image = iso_with(dir, {{"SYSTEM.CNF", "BOOT = cdrom:\\MAIN.EXE;1"}, {"MAIN.EXE", main_exe},
                                       {"OTHER.EXE", other}, {"BIN/LOADER.EXE", exe_file(30, 6)}});
    BootResult by_name = boot("/home/player/game/OTHER.EXE", image);
    ASSERT_TRUE(by_name.found);
    EXPECT_EQ(by_name.name, "OTHER.EXE");
    EXPECT_EQ(by_name.body, other.substr(2048));
    BootResult by_folder = boot("C:\\game\\BIN\\LOADER.EXE", image);
    ASSERT_TRUE(by_folder.found);
    EXPECT_EQ(by_folder.name, "BIN/LOADER.EXE");
    BootResult missing_hint = boot("nothing/here.exe", image);
    ASSERT_TRUE(missing_hint.found);
    EXPECT_EQ(missing_hint.name, "MAIN.EXE");
}

TEST(BootImage, BootFileMustBeLargerThanItsHeader) {
    ScratchDir dir;
    std::string header_only = exe_file(0, 0);
    EXPECT_FALSE(boot("", iso_with(dir, {{"SYSTEM.CNF", "BOOT = cdrom:\\MAIN.EXE;1"}, {"MAIN.EXE", header_only}})).found);
    BootResult one = boot("", iso_with(dir, {{"SYSTEM.CNF", "BOOT = cdrom:\\MAIN.EXE;1"}, {"MAIN.EXE", exe_file(1, 9)}}));
    ASSERT_TRUE(one.found);
    EXPECT_EQ(one.body.size(), 1u);
}

// Sets the recorded size of MAIN.EXE, the second record of the root directory, in both byte orders.
void set_main_exe_size(Bytes& image, uint32_t size) {
    size_t record = 18 * 2048 + image[18 * 2048];
    for (int i = 0; i < 4; ++i) {
        image[record + 10 + i] = static_cast<uint8_t>(size >> (8 * i));
        image[record + 17 - i] = static_cast<uint8_t>(size >> (8 * i));
    }
}

constexpr uint32_t kLargestBootFile = 8u * 1024 * 1024 + 2048;

TEST(BootImage, RecordedSizeBeyondTheDiscGivesWhatTheDiscHolds) {
    ScratchDir dir;
    std::string exe = exe_file(3000, 7);
    Bytes image = build_iso({{"SYSTEM.CNF", "BOOT = cdrom:\\MAIN.EXE;1"}, {"MAIN.EXE", exe}});
    set_main_exe_size(image, kLargestBootFile);
    write_bytes(dir.file("big.iso"), image);
    BootResult r = boot("", dir.file("big.iso"));
    ASSERT_TRUE(r.found);
    uint32_t main_lba = 21;
    EXPECT_EQ(r.body.size(), (image.size() / 2048 - main_lba) * 2048 - 2048);
    EXPECT_EQ(r.body.substr(0, 3000), exe.substr(2048));
}

// A tiny cue sheet whose second track starts after a gap of 99 minutes: the disc holds about 900 MB
// that no file stores. A boot file recorded as larger than main RAM plus its header is refused
// before anything is allocated; up to that size the disc's sectors are read.
TEST(BootImage, BootFileLargerThanMainRamIsRefusedOnAHugeDisc) {
    ScratchDir dir;
    std::string exe = exe_file(3000, 8);
    Bytes cooked = build_iso({{"SYSTEM.CNF", "BOOT = cdrom:\\MAIN.EXE;1"}, {"MAIN.EXE", exe}});
    const uint32_t data_sectors = static_cast<uint32_t>(cooked.size() / 2048);
    char index[16];
    std::snprintf(index, sizeof index, "%02u:%02u:%02u", data_sectors / 4500, data_sectors / 75 % 60, data_sectors % 75);
    write_file(dir.file("huge.cue"), std::string("FILE huge.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                                                 "TRACK 02 AUDIO\nPREGAP 99:00:00\nINDEX 01 ") +
                                         index + "\n");
    struct Case {
        uint32_t recorded_size;
        bool found;
    };
    const Case cases[] = {{0xFFFFFFFFu, false}, {kLargestBootFile + 1, false}, {kLargestBootFile, true}};
    for (const Case& c : cases) {
        Bytes image = cooked;
        set_main_exe_size(image, c.recorded_size);
        Bytes raw = raw_image(image, 1);
        raw.resize(raw.size() + 10 * 2352, 0);  // the audio track
        write_bytes(dir.file("huge.bin"), raw);
        BootResult r = boot("", dir.file("huge.cue"));
        ASSERT_EQ(r.found, c.found) << c.recorded_size;
        if (!r.found) continue;
        EXPECT_EQ(r.body.size(), kLargestBootFile - 2048u);
        EXPECT_EQ(r.body.substr(0, 3000), exe.substr(2048));
    }
}

TEST(BootImage, OnlyTheFirst2047BytesOfSystemCnfAreSearched) {
    ScratchDir dir;
    std::string late(2047 - 5, ' ');
    late += "cdrom:\\MAIN.EXE;1";
    EXPECT_FALSE(boot("", iso_with(dir, {{"SYSTEM.CNF", late}, {"MAIN.EXE", exe_file(10, 1)}})).found);
    std::string early(2047 - 20, ' ');
    early += "cdrom:\\MAIN.EXE;1";
    EXPECT_TRUE(boot("", iso_with(dir, {{"SYSTEM.CNF", early}, {"MAIN.EXE", exe_file(10, 1)}})).found);
}

TEST(BootImage, DirectoriesAndMissingDiscsGiveNothing) {
    ScratchDir dir;
    EXPECT_FALSE(boot("", iso_with(dir, {{"SYSTEM.CNF", "BOOT = cdrom:\\BIN;1"}, {"BIN/X.EXE", exe_file(10, 1)}})).found);
    write_bytes(dir.file("blank.iso"), Bytes(2048 * 30, 0));
    EXPECT_FALSE(boot("MAIN.EXE", dir.file("blank.iso")).found);
    EXPECT_FALSE(boot("MAIN.EXE", "").found);
    EXPECT_FALSE(boot("MAIN.EXE", dir.file("none.iso")).found);
    uint32_t size = 0;
    EXPECT_EQ(psx_read_disc_boot_image("", iso_with(dir, {{"MAIN.EXE", exe_file(10, 1)}}), &size, nullptr), nullptr);
}

TEST(BootImage, MasteredDisc) {
    ScratchDir dir;
    MasteredDisc disc = master_standard_disc(dir);
    ASSERT_FALSE(disc.iso.empty()) << "xorriso and discmaster must be available";
    for (const std::string& image : {disc.iso, disc.cue, disc.bin}) {
        BootResult r = boot("", image);
        ASSERT_TRUE(r.found) << image;
        EXPECT_EQ(r.name, "SLUS_000.01");
        EXPECT_EQ(r.body, disc.exe_body);
    }
}

}  // namespace

}  // namespace boot_image_test
