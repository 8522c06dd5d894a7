// Overlay unit cache: the unit file-name grammar, the folder scan that never follows links, the
// index cap, the ABI preflight and its marker, and the report of a cache written under another tag.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/host_span_recorder.h"
#include "tests/runtime/overlay_unit_fixture.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_msg.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace overlay_cache_test {

namespace {

namespace fs = std::filesystem;
using overlayunit::compile_unit;
using overlayunit::tag_folder;

constexpr uint32_t kHash = 0x1234ABCDu;
const char* const kTitle = "SLUS_00001";

bool touch(const fs::path& path) { return testsupport::write_text(path, ""); }

std::vector<std::string> indexed_names() {
    std::vector<std::string> names;
    for (int i = 0; i < overlay_cache_count(); ++i) names.push_back(fs::path(overlay_cache_entry(i)->path).filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

class OverlayCache : public ::testing::Test {
protected:
    void TearDown() override { overlay_loader_init("", "", 0); }
    testsupport::ScratchDir dir{"overlay_cache"};
    fs::path gcc() const { return tag_folder(dir.path(), kTitle, "gcc", kHash); }
    void init() { overlay_loader_init(dir.path().c_str(), kTitle, kHash); }
};

TEST(OverlayCacheName, Grammar) {
    const struct {
        const char* name;
        int ok;
        uint32_t region, crc;
    } cases[] = {
        {"80010000_DEADBEEF.so", 1, 0x80010000u, 0xDEADBEEFu},
        {"0001a000_deadbeef.so", 1, 0x0001A000u, 0xDEADBEEFu},
        {"80010000_DEADBEEF_0000ffff.so", 1, 0x80010000u, 0xDEADBEEFu},
        {"80010000_DEADBEEF_0000fffg.so", 0, 0, 0},  // extra field must be hexadecimal too
        {"80010000_DEADBEE.so", 0, 0, 0},            // 19 characters
        {"80010000_DEADBEEF0.so", 0, 0, 0},          // 21
        {"80010000_DEADBEEF_000000.so", 0, 0, 0},    // 28
        {"80010000_DEADBEEF_00000000a.so", 0, 0, 0}, // 30
        {"8001000G_DEADBEEF.so", 0, 0, 0},
        {"80010000-DEADBEEF.so", 0, 0, 0},
        {"80010000_DEADBEEF.SO", 0, 0, 0},
        {"80010000_DEADBEEF.sx", 0, 0, 0},
        {"80010000_DEADBEEF-00000000.so", 0, 0, 0},
        {" 8001000_DEADBEEF.so", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t region = 0;
        uint32_t crc = 0;
        EXPECT_EQ(psx_overlay_cache_name_parse(c.name, &region, &crc), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(region, c.region) << c.name;
            EXPECT_EQ(crc, c.crc) << c.name;
        }
    }
    EXPECT_EQ(psx_overlay_cache_name_parse("80010000_DEADBEEF.so", nullptr, nullptr), 1);
    EXPECT_EQ(psx_overlay_cache_name_parse(nullptr, nullptr, nullptr), 0);
}

TEST(OverlayCacheName, SegmentComesFromTheLastFolder) {
    const struct {
        const char* path;
        uint32_t segment;
    } cases[] = {
        {"/c/t/gcc/a/tag/80010000_00000000.so", 0x80000000u},
        {"/c/t/gcc/a/tag/seg-kuseg/00010000_00000000.so", 0x00000000u},
        {"/c/t/gcc/a/tag/SEG-KSEG1/00010000_00000000.so", 0xA0000000u},
        {"/c/t/gcc/a/seg-kuseg/tag/00010000_00000000.so", 0x80000000u},
        {"/c/t/gcc/a/tag/seg-kuseg2/00010000_00000000.so", 0x80000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(overlay_cache_segment_of_path(c.path), c.segment) << c.path;
}

TEST_F(OverlayCache, ScanTakesRegularUnitFilesAndNeverFollowsLinks) {
    fs::create_directories(gcc());
    ASSERT_TRUE(touch(gcc() / "80010000_00000001.so"));
    ASSERT_TRUE(touch(gcc() / "notaunit.so"));
    fs::create_directories(gcc() / "80020000_00000002.so");  // a folder with a unit name
    ASSERT_TRUE(touch(dir.path() / "outside.so"));
    fs::create_symlink(dir.path() / "outside.so", gcc() / "80030000_00000003.so");
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(gcc().c_str(), nullptr, nullptr), 1);

    // A cache folder that is itself a link is not scanned.
    fs::create_directory_symlink(gcc(), dir.path() / "linked");
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir((dir.path() / "linked").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir((dir.path() / "missing").c_str(), nullptr, nullptr), 0);
}

TEST_F(OverlayCache, ScanStopsWhenTheCallbackSaysSo) {
    fs::create_directories(gcc());
    for (const char* name : {"80010000_00000001.so", "80020000_00000002.so", "80030000_00000003.so"}) {
        ASSERT_TRUE(touch(gcc() / name));
    }
    int seen = 0;
    const PsxOverlayCacheDirFn stop_at_two = [](const PsxOverlayCacheDirEntry* e, void* user) {
        EXPECT_EQ(std::strlen(e->name), 20u);
        return ++*static_cast<int*>(user) == 2 ? 1 : 0;
    };
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(gcc().c_str(), stop_at_two, &seen), 2);
}

// A folder whose every unit carries ABI 37 gets the marker; any rejected unit keeps the marker
// away and leaves the index alone (never the disk).
TEST_F(OverlayCache, AbiPreflight) {
    struct Unit {
        const char* name;
        std::vector<std::string> defines;  // empty: a text file, not a shared object
    };
    const struct {
        const char* label;
        std::vector<Unit> units;
        std::vector<std::string> indexed;
        bool marker;
        const char* message;
    } cases[] = {
        {"all good", {{"80010000_00000001.so", {"UNIT_ABI=37"}}, {"80020000_00000002.so", {"UNIT_ABI=37"}}},
         {"80010000_00000001.so", "80020000_00000002.so"}, true, ""},
        {"one other ABI", {{"80010000_00000001.so", {"UNIT_ABI=37"}}, {"80020000_00000002.so", {"UNIT_ABI=36"}}},
         {"80010000_00000001.so"}, false, "abi preflight: rejected 1 stale DLL(s), kept 1 in "},
        {"no ABI export", {{"80010000_00000001.so", {"NO_ABI"}}}, {}, false, "abi preflight: rejected 1 stale DLL(s), kept 0"},
        {"not a shared object", {{"80010000_00000001.so", {}}}, {}, false, "abi preflight: rejected 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.path() / kTitle);
        for (const Unit& u : c.units) {
            if (u.defines.empty()) {
                overlayunit::make_unit_folders(gcc());
                ASSERT_TRUE(testsupport::write_text(gcc() / u.name, "not an ELF file\n"));
                fs::permissions(gcc() / u.name, fs::perms(0644));
            } else {
                compile_unit(gcc() / u.name, u.defines);
            }
        }
        init();
        EXPECT_EQ(indexed_names(), c.indexed);
        EXPECT_EQ(fs::exists(gcc() / ".abi_00000025.ok"), c.marker);
        EXPECT_EQ(std::string(overlay_loader_last_msg()).rfind(c.message, 0), 0u) << overlay_loader_last_msg();
        for (const Unit& u : c.units) EXPECT_TRUE(fs::exists(gcc() / u.name)) << "never deleted";
    }
}

TEST_F(OverlayCache, StaleUnitIsReportedAsTheStaleCacheMessage) {
    compile_unit(gcc() / "80020000_00000002.so", {"UNIT_ABI=36"});
    init();
    EXPECT_EQ(overlay_loader_abi_rejected(), 1);
    const std::string stale = overlay_loader_stale_cache_msg();
    const std::string want = "ABI/flavor mismatch: runtime=0x25 dll=0x24; ABI tag 0x25 only; without pathname deletion: " +
                             (gcc() / "80020000_00000002.so").string();
    EXPECT_EQ(stale, want);
}

TEST_F(OverlayCache, MarkedFolderIsNotPreflightedAgain) {
    compile_unit(gcc() / "80020000_00000002.so", {"UNIT_ABI=36"});
    ASSERT_TRUE(touch(gcc() / ".abi_00000025.ok"));
    init();
    EXPECT_EQ(indexed_names(), std::vector<std::string>{"80020000_00000002.so"});
    EXPECT_EQ(overlay_loader_abi_rejected(), 0);
}

TEST_F(OverlayCache, TiersAndSegmentFolders) {
    const fs::path tcc = tag_folder(dir.path(), kTitle, "tcc", kHash);
    for (const fs::path& folder : {gcc(), gcc() / "seg-kuseg", gcc() / "seg-kseg1", tcc}) {
        fs::create_directories(folder);
        ASSERT_TRUE(touch(folder / ".abi_00000025.ok"));
    }
    ASSERT_TRUE(touch(gcc() / "80010000_00000001.so"));
    ASSERT_TRUE(touch(gcc() / "seg-kuseg" / "00010000_00000002.so"));
    ASSERT_TRUE(touch(gcc() / "seg-kseg1" / "A0010000_00000003.so"));
    ASSERT_TRUE(touch(tcc / "80010000_00000004.so"));
    ASSERT_TRUE(testsupport::write_text(tcc / "80010000_00000004.resident", "x psxzorv bios resident shard v1\n"));
    init();
    ASSERT_EQ(overlay_cache_count(), 4);
    const struct {
        uint32_t crc;
        uint32_t segment;
        uint8_t tier;
        int resident;
    } want[] = {{1, 0x80000000u, 2, 0}, {2, 0x00000000u, 2, 0}, {3, 0xA0000000u, 2, 0}, {4, 0x80000000u, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        const OverlayCacheEntry* e = overlay_cache_entry(i);
        EXPECT_EQ(e->region_crc, want[i].crc);
        EXPECT_EQ(e->segment, want[i].segment) << e->path;
        EXPECT_EQ(e->tier, want[i].tier) << e->path;
        EXPECT_EQ(e->bios_resident, want[i].resident) << e->path;
        EXPECT_EQ(e->loaded_check_stamp, -1);
    }

    // A rescan keeps what it has and adds new files only.
    ASSERT_TRUE(touch(gcc() / "80050000_00000005.so"));
    const hostspans::Recorder spans;
    overlay_loader_rescan();
    EXPECT_EQ(overlay_cache_count(), 5);
    ASSERT_FALSE(spans.spans().empty());
    EXPECT_EQ(spans.spans().back(), (hostspans::Span{PSX_HOST_SPAN_LOADER_RESCAN, 1000, 0}));
}

TEST_F(OverlayCache, IndexIsCappedAt4096Files) {
    fs::create_directories(gcc());
    ASSERT_TRUE(touch(gcc() / ".abi_00000025.ok"));
    char name[32];
    for (int i = 0; i < OVERLAY_CACHE_IDX_CAP + 1; ++i) {
        std::snprintf(name, sizeof name, "%08X_00000000.so", 0x80010000u + unsigned(i) * 4);
        ASSERT_TRUE(touch(gcc() / name));
    }
    init();
    EXPECT_EQ(overlay_cache_count(), OVERLAY_CACHE_IDX_CAP);
    EXPECT_EQ(std::string(overlay_loader_last_msg()).rfind("*** CACHE INDEX FULL (4096): further DLLs near ", 0), 0u)
        << overlay_loader_last_msg();
}

TEST_F(OverlayCache, UnitsUnderAnotherTagAreReported) {
    const fs::path other = tag_folder(dir.path(), kTitle, "gcc", kHash + 1);
    fs::create_directories(other);
    ASSERT_TRUE(touch(other / "80010000_00000001.so"));
    init();
    EXPECT_EQ(overlay_cache_count(), 0);
    char own[64];
    overlay_cache_tag(own, sizeof own);
    const std::string msg = overlay_loader_stale_cache_msg();
    EXPECT_EQ(msg.rfind(std::string("*** OVERLAY CACHE HASH MISMATCH: this build reads gcc/") + own +
                            " but shards exist under gcc/" + other.filename().string(),
                        0),
              0u)
        << msg;
}

}  // namespace overlay_cache_test
