// Resident packs: spec checks, building from the effective disc, shared blobs, stock flags, derived
// blobs, lookups, replacement of a pack, the reports and the CD-ROM entry points' refusals.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/mod_counters.h"
#include "mods/runtime/plugin_activation.h"
#include "tests/mods/runtime/resident_fixture.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/memory/memory.h"
#include "runtime/sha256.h"

namespace resident_packs_test {

namespace {

using namespace residenttest;
using disctest::pattern;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ResidentPacks, InvalidSpecsAreRefusedWithoutARecord) {
    commit(standard_disc());
    const std::string sha63(63, 'a');
    struct Case {
        const char* what;
        void (*change)(PSXResidentSpec&, PSXResidentFileSpec&, const char*);
    } cases[] = {
        {"struct_size 71", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.struct_size = 71; }},
        {"empty format", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.format = ""; }},
        {"null format", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.format = nullptr; }},
        {"format with a space", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.format = "a b"; }},
        {"format with a slash", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.format = "a/b"; }},
        {"empty title", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.title = ""; }},
        {"title with a dot", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.title = "a.b"; }},
        {"title with a slash", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.title = "a/b"; }},
        {"title with a colon", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.title = "a:b"; }},
        {"title with a backslash", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.title = "a\\b"; }},
        {"no files", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.files = nullptr; }},
        {"file count 0", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.file_count = 0; }},
        {"require_stock 2", [](PSXResidentSpec& s, PSXResidentFileSpec&, const char*) { s.require_stock = 2; }},
        {"empty path", [](PSXResidentSpec&, PSXResidentFileSpec& f, const char*) { f.path = ""; }},
        {"null path", [](PSXResidentSpec&, PSXResidentFileSpec& f, const char*) { f.path = nullptr; }},
        {"63-digit digest", [](PSXResidentSpec&, PSXResidentFileSpec& f, const char* s63) { f.stock_sha256 = s63; }},
    };
    uint64_t refused = 0;
    for (const Case& c : cases) {
        make_spec({{"DATA/FILE.BIN", 0, nullptr}});
        c.change(spec, files[0], sha63.c_str());
        EXPECT_EQ(prepare(), nullptr) << c.what;
        EXPECT_EQ(counter("resident.invalid_spec"), ++refused) << c.what;
    }
    EXPECT_EQ(psx_resident_prepare(nullptr), nullptr);
    EXPECT_EQ(status(), "[]");
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    spec.format = "v1.2_x-y";
    EXPECT_NE(prepare(), nullptr) << "a format may hold dots";
}

TEST_F(ResidentPacks, IdenticalFilesShareOneBlobAndMismatchesCountAsModified) {
    commit(standard_disc());
    const std::string file_sha = sector_sha(pattern(3000, 1));
    const std::string wrong(64, '0');
    make_spec({{"DATA/FILE.BIN", 0, file_sha.c_str()},
               {"ROOT.BIN", 0, wrong.c_str()},
               {"data/file.bin", 3000, file_sha.c_str()},
               {"DATA/SMALL.TXT", 0, nullptr}});
    PSXResidentPack* pack = prepare();
    ASSERT_NE(pack, nullptr) << status();
    EXPECT_EQ(psx_resident_file_count(pack), 4u);
    uint32_t size = 0, stored = 0;
    const uint8_t* bytes = psx_resident_file(pack, 0, &size, &stored);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(stored, 4096u);
    EXPECT_EQ(Bytes(bytes, bytes + 3000), pattern(3000, 1));
    EXPECT_EQ(psx_resident_file(pack, 2, nullptr, nullptr), bytes) << "the same contents are stored once";
    EXPECT_EQ(psx_resident_file(pack, 4, &size, &stored), nullptr);
    const uint32_t lbas[] = {20, 23, 20, 22};
    const uint32_t stock[] = {1, 0, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(psx_resident_file_lba(pack, i), lbas[i]) << i;
        EXPECT_EQ(psx_resident_file_stock(pack, i), stock[i]) << i;
    }
    EXPECT_EQ(psx_resident_file_lba(pack, 4), 0u);
    EXPECT_EQ(psx_resident_modified_files(pack), 2u);
    const std::string text = status();
    EXPECT_TRUE(contains(text, "\"state\":\"prepared\",\"error\":\"\"")) << text;
    EXPECT_TRUE(contains(text, "\"files\":4,\"modified\":2,\"derived\":0,\"blobs\":3,")) << text;
    // Blobs of 4,096, 2,048 and 2,048 bytes, each starting on a multiple of 16.
    EXPECT_TRUE(contains(text, "\"bytes\":8192,")) << text;
    EXPECT_EQ(counter("resident.prepared"), 1u);
    EXPECT_EQ(psx_resident_file_count(nullptr), 0u);
    EXPECT_EQ(psx_resident_modified_files(nullptr), 0u);
}

TEST_F(ResidentPacks, StockNeedsTheExactDigestAndSize) {
    commit(standard_disc());
    const std::string sha = sector_sha(pattern(3000, 1));
    std::string upper = sha;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        uint32_t expected_size;
        const char* digest;
        uint32_t stock;
    } cases[] = {{0, sha.c_str(), 1}, {3000, sha.c_str(), 1}, {2999, sha.c_str(), 0}, {0, upper.c_str(), 0}};
    for (const Case& c : cases) {
        make_spec({{"DATA/FILE.BIN", c.expected_size, c.digest}});
        PSXResidentPack* pack = prepare();
        ASSERT_NE(pack, nullptr);
        EXPECT_EQ(psx_resident_file_stock(pack, 0), c.stock) << c.expected_size << " " << c.digest;
    }
}

TEST_F(ResidentPacks, FailuresLeaveAFailedRecordWithTheReason) {
    commit(standard_disc());
    const std::string wrong(64, 'f');
    struct Case {
        PSXResidentFileSpec file;
        uint32_t require_stock;
        uint32_t max_bytes;
        const char* error;
    } cases[] = {
        {{"ROOT.BIN", 0, wrong.c_str()}, 1, 0, "ROOT.BIN: differs from the original disc"},
        {{"DATA/NOPE.BIN", 0, nullptr}, 0, 0, "DATA/NOPE.BIN: not found on the disc"},
        {{"DATA", 0, nullptr}, 0, 0, "DATA: not found on the disc"},
        {{"DATA/FILE.BIN", 0, nullptr}, 0, 2999, "DATA/FILE.BIN: unsupported size 3000"},
    };
    uint64_t failed = 0;
    for (const Case& c : cases) {
        make_spec({c.file});
        spec.require_stock = c.require_stock;
        spec.max_file_bytes = c.max_bytes;
        EXPECT_EQ(prepare(), nullptr) << c.error;
        EXPECT_EQ(counter("resident.prepare_failed"), ++failed);
        const std::string text = status();
        EXPECT_TRUE(contains(text, std::string("\"state\":\"failed\",\"error\":\"") + c.error + "\"")) << text;
        EXPECT_TRUE(contains(text, "\"files\":0,\"modified\":0,\"derived\":0,\"blobs\":0,\"bytes\":0,")) << text;
    }
    // A non-stock file without require_stock is kept.
    make_spec({{"ROOT.BIN", 0, wrong.c_str()}});
    EXPECT_NE(prepare(), nullptr);
}

TEST_F(ResidentPacks, FindLbaWithinStoredSectors) {
    commit(standard_disc());
    make_spec({{"DATA/FILE.BIN", 0, nullptr}, {"ROOT.BIN", 0, nullptr}});
    PSXResidentPack* pack = prepare();
    ASSERT_NE(pack, nullptr);
    const uint8_t* file = psx_resident_file(pack, 0, nullptr, nullptr);
    const uint8_t* root = psx_resident_file(pack, 1, nullptr, nullptr);
    struct Case {
        uint32_t lba;
        uint32_t length;
        const uint8_t* expect;
        uint32_t index;
    } cases[] = {
        {20, 2048, file, 0},         {21, 2048, file + 2048, 0}, {21, 2049, nullptr, 9},
        {19, 1, nullptr, 9},         {22, 1, nullptr, 9},        {23, 2048, root, 1},
        {24, 0, nullptr, 9},         {0xFFFFFFFFu, 1, nullptr, 9}, {20, 4096, file, 0},
    };
    for (const Case& c : cases) {
        uint32_t index = 9;
        EXPECT_EQ(psx_resident_find_lba(pack, c.lba, c.length, &index), c.expect) << c.lba << "/" << c.length;
        EXPECT_EQ(index, c.index) << c.lba << "/" << c.length;
    }
    EXPECT_EQ(psx_resident_find_lba(nullptr, 20, 1, nullptr), nullptr);
}

struct DeriveLog {
    int calls = 0;
    int mode = 0;  // 0 emit for the file, 1 emit for file 0 always, 2 fail plainly, 3 emit past file_count
};

int32_t derive(PSXResidentSink* sink, uint32_t index, const uint8_t* bytes, uint32_t stored, uint32_t stock,
               void* user) {
    DeriveLog& log = *static_cast<DeriveLog*>(user);
    ++log.calls;
    const uint8_t meta[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, uint8_t(index)};
    switch (log.mode) {
        case 1: return psx_resident_emit(sink, 0, 7, meta, bytes, 16);
        case 2: return 0;
        case 3: return psx_resident_emit(sink, 2, 7, meta, bytes, 16);
        default: break;
    }
    if (psx_resident_emit(sink, index, 100 + index, meta, bytes, 4) != 1) return 0;
    if (psx_resident_emit(sink, index, 200 + index, nullptr, bytes + stored - 8, 8) != 1) return 0;
    return int32_t(stock + 1);
}

TEST_F(ResidentPacks, DerivedBlobsAreKeptPerFile) {
    commit(standard_disc());
    DeriveLog log;
    make_spec({{"DATA/FILE.BIN", 0, nullptr}, {"ROOT.BIN", 0, nullptr}});
    spec.derive = derive;
    spec.user = &log;
    PSXResidentPack* pack = prepare();
    ASSERT_NE(pack, nullptr) << status();
    EXPECT_EQ(log.calls, 2);
    ASSERT_EQ(psx_resident_derived_count(pack), 4u);
    uint32_t file = 9, tag = 0, length = 0;
    uint8_t meta[16] = {};
    const uint8_t* bytes = psx_resident_derived(pack, 2, &file, &tag, meta, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(file, 1u);
    EXPECT_EQ(tag, 101u);
    EXPECT_EQ(meta[0], 1);
    EXPECT_EQ(meta[15], 1);
    EXPECT_EQ(length, 4u);
    const Bytes root = pattern(2048, 3);
    EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes(root.begin(), root.begin() + 4));
    psx_resident_derived(pack, 3, &file, &tag, meta, &length);
    EXPECT_EQ(tag, 201u);
    EXPECT_EQ(meta[0], 0) << "null meta is stored as zeros";
    EXPECT_EQ(psx_resident_derived(pack, 4, &file, &tag, meta, &length), nullptr);
    EXPECT_EQ(psx_resident_derived_count(nullptr), 0u);
    EXPECT_TRUE(contains(status(), "\"derived\":4,")) << status();
    EXPECT_EQ(psx_resident_emit(nullptr, 0, 0, nullptr, nullptr, 0), 0);
}

TEST_F(ResidentPacks, DeriveFailuresFailThePreparation) {
    commit(standard_disc());
    struct Case {
        int mode;
        const char* error;
    } cases[] = {
        {1, "ROOT.BIN: derived blob names another file"},
        {2, "DATA/FILE.BIN: derive failed"},
        {3, "DATA/FILE.BIN: derive failed"},  // file index == file_count is refused
    };
    for (const Case& c : cases) {
        DeriveLog log;
        log.mode = c.mode;
        make_spec({{"DATA/FILE.BIN", 0, nullptr}, {"ROOT.BIN", 0, nullptr}});
        spec.derive = derive;
        spec.user = &log;
        EXPECT_EQ(prepare(), nullptr) << c.error;
        EXPECT_TRUE(contains(status(), std::string("\"error\":\"") + c.error + "\"")) << status();
    }
}

TEST_F(ResidentPacks, ThePackReplacedByARepreparationStaysReadableUntilTheSessionResets) {
    commit(standard_disc());
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    PSXResidentPack* first = prepare();
    ASSERT_NE(first, nullptr);
    spec.format = "other";
    ASSERT_NE(prepare(), nullptr);
    spec.format = "fmt";
    PSXResidentPack* second = prepare();
    ASSERT_NE(second, nullptr);
    // A plugin still holding the first handle reads intact bytes this session.
    uint32_t size = 0;
    const uint8_t* bytes = psx_resident_file(first, 0, &size, nullptr);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Bytes(bytes, bytes + size), pattern(3000, 1));
    const std::string text = status();
    EXPECT_TRUE(contains(text, "\"title\":\"T\",\"format\":\"fmt\"")) << text;
    EXPECT_TRUE(contains(text, "\"title\":\"T\",\"format\":\"other\"")) << text;
    EXPECT_EQ(text.find("\"format\":\"fmt\""), text.rfind("\"format\":\"fmt\"")) << "one record per format";
    // A failed re-preparation leaves the record without a pack but the old handle readable.
    files[0].path = "DATA/NOPE.BIN";
    EXPECT_EQ(prepare(), nullptr);
    EXPECT_EQ(psx_resident_file(second, 0, nullptr, nullptr)[0], pattern(1, 1)[0]);
    PSXZorvV4::resident_packs_session_reset();
}

struct Nested {
    const PSXResidentSpec* spec = nullptr;
    PSXResidentPack* inner = nullptr;
    int depth = 0;
};

int32_t prepare_again(PSXResidentSink*, uint32_t, const uint8_t*, uint32_t, uint32_t, void* user) {
    Nested& nested = *static_cast<Nested*>(user);
    if (nested.depth++ == 0) nested.inner = psx_resident_prepare(nested.spec);
    return 1;
}

TEST_F(ResidentPacks, APackPreparedFromInsideDeriveStaysReadable) {
    commit(standard_disc());
    Nested nested;
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    spec.derive = prepare_again;
    spec.user = &nested;
    nested.spec = &spec;
    PSXResidentPack* outer = prepare();
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(nested.inner, nullptr);
    EXPECT_NE(nested.inner, outer);
    EXPECT_EQ(psx_resident_file(nested.inner, 0, nullptr, nullptr)[0], pattern(1, 1)[0]);
    EXPECT_EQ(psx_resident_file(outer, 0, nullptr, nullptr)[0], pattern(1, 1)[0]);
}

TEST_F(ResidentPacks, AFailedPreparationFromInsideDeriveLeavesNoErrorOnTheStoredPack) {
    commit(standard_disc());
    PSXResidentFileSpec missing = {"DATA/NOPE.BIN", 0, nullptr};
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    PSXResidentSpec inner = spec;  // same title and format, a file the disc lacks
    inner.files = &missing;
    inner.file_count = 1;
    Nested nested;
    nested.spec = &inner;
    spec.derive = prepare_again;
    spec.user = &nested;
    ASSERT_NE(prepare(), nullptr);
    EXPECT_EQ(nested.inner, nullptr);
    EXPECT_EQ(counter("resident.prepare_failed"), 1u);
    EXPECT_TRUE(contains(status(), "\"state\":\"prepared\",\"error\":\"\"")) << status();
}

TEST_F(ResidentPacks, WithoutAModPlanNothingIsCached) {
    commit(standard_disc());
    PSXZorvV4::runtime_mods().plan_committed = false;
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    ASSERT_NE(prepare(), nullptr);
    EXPECT_TRUE(contains(status(), "\"state\":\"prepared (uncached: no mod plan)\",\"error\":\"\",\"path\":\"\""))
        << status();
    EXPECT_TRUE(cache_files().empty());
}

TEST_F(ResidentPacks, WithoutACacheFolderThePackStaysInMemory) {
    commit(standard_disc());
    // Empty and relative values name no folder: nothing may land in the working folder.
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
    } cases[] = {
        {nullptr, nullptr, nullptr}, {"rel", nullptr, nullptr}, {nullptr, "rel", "/h"},
        {nullptr, nullptr, ""},      {nullptr, nullptr, "rel"},
    };
    const std::filesystem::path work = scratch.file("work");
    std::filesystem::create_directories(work);
    testsupport::ScopedChdir into(work);
    uint64_t prepared = 0;
    for (const Case& c : cases) {
        const std::string what = std::string(c.own ? c.own : "-") + "/" + (c.xdg ? c.xdg : "-") + "/" +
                                 (c.home ? c.home : "-");
        cache_env.set(c.own);
        testsupport::ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        testsupport::ScopedEnv home("HOME", c.home);
        make_spec({{"DATA/FILE.BIN", 0, nullptr}});
        ASSERT_NE(prepare(), nullptr) << what;
        EXPECT_TRUE(contains(status(), "\"state\":\"prepared (memory only: no cache directory)\"")) << what;
        EXPECT_EQ(counter("resident.cache_write_failed"), ++prepared) << what;
        EXPECT_EQ(counter("resident.prepared"), prepared) << what;
        EXPECT_TRUE(std::filesystem::is_empty(work)) << what;
    }
}

TEST_F(ResidentPacks, AnUnwritableCacheFolderKeepsThePackInMemory) {
    commit(standard_disc());
    disctest::write_file(scratch.file("blocker"), {1});
    cache_env.set(scratch.file("blocker").c_str());  // a file where the folder should be
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    PSXResidentPack* pack = prepare();
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(contains(status(), "\"state\":\"prepared (memory only: ")) << status();
    EXPECT_EQ(counter("resident.cache_write_failed"), 1u);
    EXPECT_EQ(psx_resident_file_count(pack), 1u);
}

TEST_F(ResidentPacks, StatusTextEscapesAndNeedsRoomForItsNul) {
    commit(standard_disc());
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    spec.title = "q\"b\x01\xC3\xA9";
    ASSERT_NE(prepare(), nullptr) << status();
    make_spec({{"NO\\PE.BIN", 0, nullptr}});
    ASSERT_EQ(prepare(), nullptr);
    const std::string text = status();
    EXPECT_TRUE(contains(text, "[{\"title\":\"q\\\"b\\u0001\xC3\xA9\",")) << text;
    EXPECT_TRUE(contains(text, "\"error\":\"NO\\\\PE.BIN: not found on the disc\"")) << text;
    std::vector<char> buffer(text.size() + 1, 'x');
    EXPECT_EQ(psx_resident_status_json(buffer.data(), text.size()), 0);
    EXPECT_EQ(buffer[0], 'x') << "nothing is written when the text does not fit";
    EXPECT_EQ(psx_resident_status_json(buffer.data(), text.size() + 1), 1);
    EXPECT_EQ(std::string(buffer.data()), text);
}

TEST_F(ResidentPacks, EventRingKeepsItsOwnCopyOfTheOperation) {
    char op[48] = "read";
    psx_resident_record(op, 1, 2, 3, 1);
    std::snprintf(op, sizeof op, "gone");
    psx_resident_record(std::string(40, 'x').c_str(), 1, 2, 3, 1);
    std::vector<char> buffer(4096);
    ASSERT_EQ(psx_resident_events_json(buffer.data(), buffer.size(), 0, ~0ull, 10), 1);
    const std::string text = buffer.data();
    EXPECT_TRUE(contains(text, "\"op\":\"read\"")) << text;
    EXPECT_TRUE(contains(text, "\"op\":\"" + std::string(31, 'x') + "\"")) << "long texts are cut: " << text;
}

TEST_F(ResidentPacks, EventRingKeepsTheNewestAndFiltersByFrame) {
    std::string empty(256, '\0');
    ASSERT_EQ(psx_resident_events_json(empty.data(), empty.size(), 0, ~0ull, 10), 1);
    EXPECT_STREQ(empty.c_str(), "{\"total\":0,\"capacity\":8192,\"entries\":[]}");
    psx_resident_record("read", 3, 20, 4096, 1);
    psx_resident_record(nullptr, -1, 21, 2048, 7);
    psx_resident_record("", 2, 22, 0, 0);
    std::vector<char> buffer(4096);
    ASSERT_EQ(psx_resident_events_json(buffer.data(), buffer.size(), 0, ~0ull, 1), 1);
    std::string text = buffer.data();
    EXPECT_TRUE(contains(text, "{\"total\":3,\"capacity\":8192,\"entries\":[{\"seq\":2,")) << text;
    EXPECT_TRUE(contains(text, "\"op\":\"?\",\"file\":2,\"lba\":22,\"bytes\":0,\"served\":0}]}")) << text;
    ASSERT_EQ(psx_resident_events_json(buffer.data(), buffer.size(), 0, ~0ull, 10), 1);
    text = buffer.data();
    EXPECT_LT(text.find("\"seq\":0"), text.find("\"seq\":1")) << "oldest first";
    EXPECT_TRUE(contains(text, "\"op\":\"?\",\"file\":-1,\"lba\":21,\"bytes\":2048,\"served\":1}")) << text;
    const uint64_t frame = mod_runtime_vblank_count();
    ASSERT_EQ(psx_resident_events_json(buffer.data(), buffer.size(), frame + 1, ~0ull, 10), 1);
    EXPECT_STREQ(buffer.data(), "{\"total\":3,\"capacity\":8192,\"entries\":[]}");
    EXPECT_EQ(psx_resident_events_json(buffer.data(), 10, 0, ~0ull, 10), 0);
    // The ring holds the last 8,192 events.
    for (int i = 0; i < 8192; ++i) psx_resident_record("fill", i, 0, 0, 0);
    std::vector<char> big(1 << 22);
    ASSERT_EQ(psx_resident_events_json(big.data(), big.size(), 0, ~0ull, 100000), 1);
    text = big.data();
    EXPECT_FALSE(contains(text, "\"seq\":2,")) << "overwritten";
    EXPECT_TRUE(contains(text, "{\"total\":8195,")) << text.substr(0, 64);
    EXPECT_TRUE(contains(text, "\"seq\":3,")) << "the oldest still held";
}

TEST_F(ResidentPacks, GuestRangesMatchTheirDigest) {
    const uint32_t base = 0x80010000u;
    for (uint32_t i = 0; i < 600; ++i) g_psx_ram[(base + i) & g_psx_ram_mask] = uint8_t(i * 7);
    Bytes expected;
    for (uint32_t i = 0; i < 600; ++i) expected.push_back(uint8_t(i * 7));
    expected.erase(expected.begin() + 300, expected.begin() + 310);  // the gap between the two ranges
    uint8_t digest[32];
    psx_sha256_compute(expected.data(), expected.size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    const PSXResidentRange ranges[] = {{base, base + 300}, {base + 310, base + 600}};
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 2, hex), 1);
    std::string shorter(hex, 63);
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 2, shorter.c_str()), 0);
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 1, hex), 0);
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 0, hex), 0);
    EXPECT_EQ(psx_resident_guest_ranges_match(nullptr, 2, hex), 0);
    EXPECT_EQ(psx_resident_guest_ranges_match(ranges, 2, nullptr), 0);
    const PSXResidentRange backwards[] = {{base + 4, base}};
    EXPECT_EQ(psx_resident_guest_ranges_match(backwards, 1, hex), 0);
}

TEST_F(ResidentPacks, CdReadsRefuseBadBursts) {
    const Bytes sectors(2 * 2048, 0x5A);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80010002u, sectors.data(), 20, 2), 0);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80010000u, sectors.data(), 20, 0), 0);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80010000u, sectors.data(), 20, 0x200000), 0);
    EXPECT_EQ(psx_mod_resident_cd_read(0x80010000u, nullptr, 20, 2), 0);
    EXPECT_EQ(psx_mod_resident_cd_sector(20, nullptr), 0);
    // No drive is reading: the burst is not taken.
    EXPECT_EQ(psx_mod_resident_cd_read(0x80010000u, sectors.data(), 20, 2), 0);
}

}  // namespace

}  // namespace resident_packs_test
