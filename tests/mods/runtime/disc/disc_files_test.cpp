// Files of the effective disc: lookups, whole-file reads, replacement by a plugin and read sessions.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "devices/cdrom/disc_access.h"
#include "mods/runtime/disc/disc_additions.h"
#include "mods/runtime/disc/disc_files.h"
#include "mods/runtime/disc/disc_request.h"
#include "mods/runtime/disc/disc_services.h"
#include "tests/mods/runtime/effective_disc_fixture.h"
#include "mods/runtime/runtime_mods.h"

namespace disc_files_test {

namespace {

using namespace disctest;
using namespace PSXZorvV4;

using DiscFiles = EffectiveDisc;

TEST_F(DiscFiles, LookupSplitsUpperCasesAndRefusesVersionSuffixes) {
    commit(standard_disc());
    struct Case {
        const char* path;
        int found;
        uint32_t lba;
        uint32_t size;
    } cases[] = {
        {"data\\file.bin", 1, 20, 3000}, {"DATA/FILE.BIN", 1, 20, 3000}, {"DATA//FILE.BIN", 1, 20, 3000},
        {"/root.bin", 1, 23, 2048},      {"DATA/FILE.BIN;1", 0, 0, 0},   {"DATA/NOPE.BIN", 0, 0, 0},
        {"DATA", 0, 0, 0},               {"ROOT.BIN/X", 0, 0, 0},        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t lba = 9, size = 9;
        EXPECT_EQ(psx_mod_disc_file_extent(c.path, &lba, &size), c.found) << c.path;
        EXPECT_EQ(lba, c.lba) << c.path;
        EXPECT_EQ(size, c.size) << c.path;
    }
}

TEST_F(DiscFiles, WholeFileReadsOnRawAndCookedImages) {
    for (int mode : {0, 1, 2}) {
        commit(standard_disc(mode, "disc" + std::to_string(mode) + ".bin"));
        Bytes out(3000);
        size_t size = 0;
        ASSERT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", out.data(), out.size(), &size), 1) << mode;
        EXPECT_EQ(size, 3000u);
        EXPECT_EQ(out, pattern(3000, 1)) << mode;
    }
}

TEST_F(DiscFiles, SizeQueryAndShortBuffer) {
    commit(standard_disc());
    size_t size = 7;
    EXPECT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", nullptr, 0, &size), 1);
    EXPECT_EQ(size, 3000u);
    Bytes out(2999);
    EXPECT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", out.data(), out.size(), &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", nullptr, 10, &size), 0);
    EXPECT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", nullptr, 0, nullptr), 0);
    EXPECT_EQ(psx_mod_read_disc_file("DATA", nullptr, 0, &size), 0);
}

TEST_F(DiscFiles, ProgressBeforeTheFirstSectorAndAfterTheLast) {
    static int calls = 0;
    calls = 0;
    commit(standard_disc());
    mod_runtime_set_progress_hook([] { ++calls; });
    Bytes out(3000);
    size_t size = 0;
    ASSERT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", out.data(), out.size(), &size), 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(DiscFiles, ReplacedFileOccupiesWholeSectorsWithEdc) {
    const std::string disc = standard_disc();
    commit(disc);
    const Bytes content = pattern(5000, 9);
    uint32_t start = 1;
    activate([&] { ASSERT_EQ(psx_mod_replace_disc_file("data/file.bin", content.data(), content.size(), &start), 1); });
    EXPECT_EQ(start, 26u);
    const RuntimeMods& mods = runtime_mods();
    ASSERT_EQ(mods.disc_extents.size(), 1u);
    EXPECT_EQ(mods.disc_extents[0].sector_count, 3u);
    EXPECT_EQ(mods.base_sector_count, 26u);
    const uint8_t* sectors = mods.disc_extents[0].sectors;
    for (uint32_t s = 0; s < 3; ++s) {
        const uint8_t* sector = sectors + s * 2336;
        const uint8_t subheader[8] = {0, 0, 8, 0, 0, 0, 8, 0};
        EXPECT_EQ(std::memcmp(sector, subheader, 8), 0);
        uint32_t stored = 0;
        std::memcpy(&stored, sector + 2056, 4);
        EXPECT_EQ(stored, reference_edc(sector, 2056)) << s;
    }
    const uint8_t* last = sectors + 2 * 2336 + 8;
    EXPECT_EQ(Bytes(last + 904, last + 2048), Bytes(1144, 0));

    uint32_t lba = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("DATA/FILE.BIN", &lba, &size), 1);
    EXPECT_EQ(lba, 26u);
    EXPECT_EQ(size, 5000u);
    Bytes out(5000);
    size_t got = 0;
    ASSERT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", out.data(), out.size(), &got), 1);
    EXPECT_EQ(out, content);
    Bytes sectors_out;
    std::string error;
    ASSERT_TRUE(mod_runtime_read_disc_file_sectors("DATA/FILE.BIN", 0, sectors_out, lba, size, &error)) << error;
    EXPECT_EQ(sectors_out.size(), 6144u);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(Bytes(sectors_out.begin(), sectors_out.begin() + 5000), content);
}

// The drive, once disc patches are on, finds the replaced file through its patched directory.
TEST_F(DiscFiles, DriveReadsTheReplacedFileThroughThePatchedRecord) {
    const std::string disc = standard_disc();
    commit(disc);
    const Bytes content = pattern(5000, 4);
    uint32_t start = 0;
    activate([&] { psx_mod_replace_disc_file("DATA/FILE.BIN", content.data(), content.size(), &start); });
    mod_runtime_install_disc_services();
    mod_runtime_enable_disc_patches();
    void* handle = iso_open(disc.c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(iso_sector_count(handle), 29u);
    PS1::ISOReader reader;
    uint8_t raw[2352];
    ASSERT_EQ(iso_read_raw_sector(handle, 19, raw, sizeof raw), 1);
    // DATA's third record (after "." and "..") is FILE.BIN;1 and now points at the extent.
    const uint8_t* rec = raw + 24 + 34 + 34;
    EXPECT_EQ(PS1::ISOReader::Read733(rec + 2), start);
    EXPECT_EQ(PS1::ISOReader::Read733(rec + 10), 5000u);
    Bytes read(3 * 2048);
    for (uint32_t s = 0; s < 3; ++s) ASSERT_EQ(iso_read_sector(handle, start + s, &read[s * 2048], 2048), 1);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 5000), content);
    iso_close(handle);
}

TEST_F(DiscFiles, ReplacingTwiceReplacesThePatchAndAPartialOverlapRefuses) {
    commit(standard_disc());
    const Bytes first = pattern(100, 1), second = pattern(4000, 2);
    uint32_t a = 0, b = 0;
    activate([&] {
        ASSERT_EQ(psx_mod_replace_disc_file("DATA/SMALL.TXT", first.data(), first.size(), &a), 1);
        ASSERT_EQ(psx_mod_replace_disc_file("DATA/SMALL.TXT", second.data(), second.size(), &b), 1);
    });
    EXPECT_EQ(b, a + 1);
    RuntimeMods& mods = runtime_mods();
    EXPECT_EQ(mods.derived_disc_patches.size(), 1u);
    uint32_t lba = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("DATA/SMALL.TXT", &lba, &size), 1);
    EXPECT_EQ(lba, b);
    EXPECT_EQ(size, 4000u);

    // A patch covering only part of the record's bytes 2-17 blocks the replacement.
    mods.derived_disc_patches[0].offset += 4;
    uint32_t c = 5;
    activate([&] { EXPECT_EQ(psx_mod_replace_disc_file("DATA/SMALL.TXT", first.data(), first.size(), &c), 0); });
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(mods.disc_extents.size(), 2u);
    EXPECT_EQ(mods.replacement_sectors.size(), 2u);
}

TEST_F(DiscFiles, ReplacementRefusals) {
    commit(standard_disc());
    const Bytes data = pattern(10, 1);
    uint32_t start = 5;
    // Outside activation.
    EXPECT_EQ(psx_mod_replace_disc_file("DATA/FILE.BIN", data.data(), data.size(), &start), 0);
    EXPECT_EQ(start, 0u);
    activate([&] {
        EXPECT_EQ(psx_mod_replace_disc_file("", data.data(), data.size(), &start), 0);
        EXPECT_EQ(psx_mod_replace_disc_file("DATA/FILE.BIN", nullptr, 10, &start), 0);
        EXPECT_EQ(psx_mod_replace_disc_file("DATA/FILE.BIN", data.data(), 0, &start), 0);
        EXPECT_EQ(psx_mod_replace_disc_file("DATA/FILE.BIN", data.data(), 737280001, &start), 0);
        EXPECT_EQ(psx_mod_replace_disc_file("DATA/FILE.BIN", data.data(), data.size(), nullptr), 0);
        EXPECT_EQ(psx_mod_replace_disc_file("DATA", data.data(), data.size(), &start), 0);
        EXPECT_EQ(psx_mod_replace_disc_file("DATA/MISSING", data.data(), data.size(), &start), 0);
    });
    EXPECT_TRUE(runtime_mods().disc_extents.empty());
    EXPECT_TRUE(runtime_mods().derived_disc_patches.empty());
}

// A disc of 99 tracks takes a replacement: only the first appended extent checks the track count.
TEST_F(DiscFiles, ReplacementOnADiscOfNinetyNineTracks) {
    const Bytes raw = raw_image(iso_image({{"DATA/FILE.BIN", pattern(100, 1)}}, 2), 2);
    const std::string bin = scratch.file("many.bin");
    write_sparse(bin, raw, uint64_t(400) * 2352);
    std::string cue = "FILE \"many.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    for (int t = 2; t <= 99; ++t) {
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:%02d\n", t, (100 + t) / 75,
                      (100 + t) % 75);
        cue += line;
    }
    std::ofstream(scratch.file("many.cue")) << cue;
    commit(scratch.file("many.cue"), {{"ext", extent_sectors(2, 1)}});
    uint32_t start = 0, next = 0;
    const Bytes data = pattern(10, 1);
    activate([&] {
        EXPECT_EQ(psx_mod_append_disc_extent("ext", 0, 2, &start), 0);
        ASSERT_EQ(psx_mod_replace_disc_file("DATA/FILE.BIN", data.data(), data.size(), &start), 1);
        EXPECT_EQ(psx_mod_append_disc_extent("ext", 0, 2, &next), 1);
    });
    EXPECT_EQ(start, 400u);
    EXPECT_EQ(next, 401u);
}

TEST_F(DiscFiles, FileSectorErrors) {
    const std::string disc = standard_disc();
    commit(disc);
    static std::string mounted;
    mod_runtime_set_mounted_disc_resolver([] { return mounted.c_str(); }, [] { return 1; });
    struct Case {
        std::string mounted;
        const char* path;
        uint32_t max;
        std::string error;
        uint32_t lba;
    } cases[] = {
        {"", "DATA/FILE.BIN", 0, "DATA/FILE.BIN: no disc mounted", 0},
        {scratch.file("absent.bin"), "DATA/FILE.BIN", 0, "DATA/FILE.BIN: cannot open disc", 0},
        {disc, "DATA/NONE", 0, "DATA/NONE: not found on the disc", 0},
        {disc, "DATA", 0, "DATA: not found on the disc", 0},
        {disc, "DATA/FILE.BIN", 2999, "DATA/FILE.BIN: unsupported size 3000", 20},
    };
    for (const Case& c : cases) {
        mounted = c.mounted;
        Bytes out(5, 1);
        uint32_t lba = 9, size = 9;
        std::string error;
        EXPECT_FALSE(mod_runtime_read_disc_file_sectors(c.path, c.max, out, lba, size, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(lba, c.lba) << c.error;
    }
    mounted = disc;
    Bytes out;
    uint32_t lba = 0, size = 0;
    EXPECT_TRUE(mod_runtime_read_disc_file_sectors("DATA/FILE.BIN", 3000, out, lba, size, nullptr));
    EXPECT_EQ(out.size(), 4096u);
}

TEST_F(DiscFiles, UnreadableSectorIsNamed) {
    // FILE.BIN's second sector is turned into a form-2 sector.
    Bytes raw = raw_image(iso_image({{"DATA/FILE.BIN", pattern(3000, 1)}}), 2);
    raw[21 * 2352 + 18] |= 0x20;
    const std::string disc = scratch.file("form2.bin");
    write_file(disc, raw);
    commit(disc);
    Bytes out;
    uint32_t lba = 0, size = 0;
    std::string error;
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("DATA/FILE.BIN", 0, out, lba, size, &error));
    EXPECT_EQ(error, "DATA/FILE.BIN: unreadable sector 21");
    EXPECT_EQ(lba, 20u);
    EXPECT_EQ(size, 3000u);
}

TEST_F(DiscFiles, MountedDiscUsesTheDerivedImageForTheCommittedDisc) {
    const std::string stock = standard_disc(2, "stock.bin");
    const Bytes derived_raw = raw_image(iso_image({{"DATA/FILE.BIN", pattern(700, 5)}}), 2);
    const std::string derived = scratch.file("derived.bin");
    write_file(derived, derived_raw);
    const std::string other = standard_disc(2, "other.bin");
    commit(stock);
    runtime_mods().effective_disc_path = derived;
    uint32_t lba = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("DATA/FILE.BIN", &lba, &size), 1);
    EXPECT_EQ(size, 700u);
    static std::string mounted;
    mod_runtime_set_mounted_disc_resolver([] { return mounted.c_str(); }, [] { return 2; });
    mounted = stock;
    ASSERT_EQ(psx_mod_disc_file_extent("DATA/FILE.BIN", &lba, &size), 1);
    EXPECT_EQ(size, 700u);
    mounted = other;
    ASSERT_EQ(psx_mod_disc_file_extent("DATA/FILE.BIN", &lba, &size), 1);
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(psx_mod_mounted_disc(), 2);
}

TEST_F(DiscFiles, EveryReadFailsAfterAFailedGuard) {
    commit(standard_disc());
    ModResolution::Write write;
    write.target = ModPatchTarget::disc_user;
    write.address = 20 * 2048;
    write.expected = {0xEE};
    write.bytes = {0x11};
    RuntimeMods& mods = runtime_mods();
    mods.plan.writes.push_back(write);
    mods.user_write_index[20].push_back(0);
    testing::internal::CaptureStderr();
    size_t size = 0;
    Bytes out(3000);
    EXPECT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", out.data(), out.size(), &size), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("rejected at LBA 20+0"), std::string::npos);
    EXPECT_TRUE(mods.disc_overlay_disabled);
    uint32_t lba = 0, count = 0;
    EXPECT_EQ(psx_mod_disc_file_extent("ROOT.BIN", &lba, &count), 0);
    EXPECT_EQ(psx_mod_read_disc_file("ROOT.BIN", nullptr, 0, &size), 0);
}

TEST_F(DiscFiles, ReadSessionKeepsOneReaderPerPath) {
    const std::string first = standard_disc(2, "a.bin");
    const std::string second = standard_disc(2, "b.bin");
    commit(first);
    static std::string mounted;
    mounted = first;
    mod_runtime_set_mounted_disc_resolver([] { return mounted.c_str(); }, [] { return 1; });
    ModDiscReadSessionState& state = mod_disc_read_session_state();
    size_t size = 0;
    {
        ModDiscReadSession outer;
        ASSERT_EQ(psx_mod_read_disc_file("ROOT.BIN", nullptr, 0, &size), 1);
        const PS1::ISOReader* reader = state.reader.get();
        ASSERT_NE(reader, nullptr);
        {
            ModDiscReadSession inner;
            ASSERT_EQ(psx_mod_read_disc_file("DATA/FILE.BIN", nullptr, 0, &size), 1);
            EXPECT_EQ(state.reader.get(), reader);
            EXPECT_EQ(state.depth, 2);
        }
        EXPECT_EQ(state.path, first);
        mounted = second;
        ASSERT_EQ(psx_mod_read_disc_file("ROOT.BIN", nullptr, 0, &size), 1);
        EXPECT_EQ(state.path, second);
    }
    EXPECT_EQ(state.depth, 0);
    EXPECT_EQ(state.reader, nullptr);
    EXPECT_TRUE(state.path.empty());
}

}  // namespace

}  // namespace disc_files_test
