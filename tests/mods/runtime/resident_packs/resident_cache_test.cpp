// Resident pack cache files: folders and names, the verified second run, every check that refuses a
// file, stale files after a disc change, and pruning of old files of exactly one format.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mods/runtime/disc/disc_files.h"
#include "mods/runtime/mod_counters.h"
#include "mods/package_store/selection/plan_fingerprint.h"
#include "mods/runtime/resident_packs/resident_cache.h"
#include "tests/mods/runtime/resident_fixture.h"
#include "runtime/sha256.h"

namespace resident_cache_test {

namespace {

namespace fs = std::filesystem;
using namespace residenttest;
using namespace PSXZorvV4;
using disctest::pattern;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int32_t derive_one(PSXResidentSink* sink, uint32_t index, const uint8_t* bytes, uint32_t, uint32_t, void* user) {
    ++*static_cast<int*>(user);
    return psx_resident_emit(sink, index, 42, nullptr, bytes, 100);
}

using ResidentCache = ResidentPacks;

TEST_F(ResidentCache, FolderFollowsTheEnvironment) {
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    const ResidentDigest key = resident_cache_key(spec, "fp");
    char hex[65];
    psx_sha256_hex(key.data(), hex);
    const std::string name = "fmt-" + std::string(hex, 32) + ".pack";
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        std::string folder;  // empty: "no cache directory"
    } cases[] = {
        {"/c", "/x", "/h", "/c/T"},
        {"", "/x", "/h", "/x/T/seamless"},
        {nullptr, nullptr, "/h", "/h/.cache/T/seamless"},
        {nullptr, "", "/h", ""},
        {nullptr, nullptr, nullptr, ""},
        // Empty or relative values would name a folder under the working folder.
        {nullptr, nullptr, "", ""},
        {nullptr, nullptr, "h", ""},
        {nullptr, "x", "/h", ""},
        {"c", "/x", "/h", ""},
    };
    for (const Case& c : cases) {
        cache_env.set(c.own);
        testsupport::ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        testsupport::ScopedEnv home("HOME", c.home);
        if (c.folder.empty()) {
            EXPECT_THROW(resident_cache_path(spec, key), std::runtime_error);
            continue;
        }
        EXPECT_EQ(resident_cache_path(spec, key), fs::path(c.folder) / name);
    }
}

TEST_F(ResidentCache, KeyCoversPlanTitleFormatLimitsAndFiles) {
    const std::string sha(64, 'b');
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    const ResidentDigest base = resident_cache_key(spec, "fp");
    std::vector<ResidentDigest> others = {resident_cache_key(spec, "fq")};
    spec.title = "U";
    others.push_back(resident_cache_key(spec, "fp"));
    spec.title = "T";
    spec.format = "fmu";
    others.push_back(resident_cache_key(spec, "fp"));
    spec.format = "fmt";
    spec.max_file_bytes = 1;
    others.push_back(resident_cache_key(spec, "fp"));
    spec.max_file_bytes = 0;
    spec.require_stock = 1;
    others.push_back(resident_cache_key(spec, "fp"));
    spec.require_stock = 0;
    files[0].expected_size = 3000;
    others.push_back(resident_cache_key(spec, "fp"));
    files[0].expected_size = 0;
    files[0].stock_sha256 = sha.c_str();
    others.push_back(resident_cache_key(spec, "fp"));
    files[0].stock_sha256 = nullptr;
    spec.keep = 9;
    EXPECT_EQ(resident_cache_key(spec, "fp"), base) << "keep is not part of the key";
    for (size_t i = 0; i < others.size(); ++i) EXPECT_NE(others[i], base) << i;
}

TEST_F(ResidentCache, TheNextRunLoadsAndVerifiesTheFile) {
    commit(standard_disc());
    int derive_calls = 0;
    const std::string sha = sector_sha(pattern(3000, 1));
    make_spec({{"DATA/FILE.BIN", 0, sha.c_str()}, {"ROOT.BIN", 0, nullptr}});
    spec.derive = derive_one;
    spec.user = &derive_calls;
    ASSERT_NE(prepare(), nullptr);
    EXPECT_EQ(derive_calls, 2);
    const std::vector<std::string> written = cache_files();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].size(), std::string("fmt-").size() + 32 + 5);
    const fs::path file = fs::path(cache_root()) / "T" / written[0];
    EXPECT_TRUE(contains(status(), "\"path\":\"" + file.string() + "\"")) << status();
    const std::string built = status();
    // The file ages; using it again makes it new.
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24));
    const auto aged = fs::last_write_time(file);

    PSXResidentPack* pack = prepare();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(derive_calls, 2) << "a verified pack is not derived again";
    EXPECT_EQ(counter("resident.verified"), 1u);
    EXPECT_EQ(counter("resident.cache_rejected"), 0u);
    EXPECT_GT(fs::last_write_time(file), aged);
    EXPECT_TRUE(contains(status(), "\"state\":\"verified\",\"error\":\"\"")) << status();
    // The same counts as the built pack.
    const auto counts = [](const std::string& text) { return text.substr(text.find("\"files\""), 60); };
    EXPECT_EQ(counts(status()).substr(0, counts(status()).find("\"ms\"")),
              counts(built).substr(0, counts(built).find("\"ms\"")));
    uint32_t size = 0, stored = 0;
    const uint8_t* bytes = psx_resident_file(pack, 0, &size, &stored);
    EXPECT_EQ(Bytes(bytes, bytes + size), pattern(3000, 1));
    EXPECT_EQ(stored, 4096u);
    EXPECT_EQ(psx_resident_file_stock(pack, 0), 1u);
    EXPECT_EQ(psx_resident_file_lba(pack, 1), 23u);
    EXPECT_EQ(psx_resident_modified_files(pack), 1u);
    EXPECT_EQ(psx_resident_find_lba(pack, 23, 2048, nullptr), psx_resident_file(pack, 1, nullptr, nullptr));
    ASSERT_EQ(psx_resident_derived_count(pack), 2u);
    uint32_t derived_file = 9, tag = 0, length = 0;
    const uint8_t* derived = psx_resident_derived(pack, 1, &derived_file, &tag, nullptr, &length);
    EXPECT_EQ(derived_file, 1u);
    EXPECT_EQ(tag, 42u);
    const Bytes root = pattern(2048, 3);
    EXPECT_EQ(Bytes(derived, derived + length), Bytes(root.begin(), root.begin() + 100));
}

int32_t derive_empty(PSXResidentSink* sink, uint32_t index, const uint8_t* bytes, uint32_t, uint32_t, void*) {
    return psx_resident_emit(sink, index, 1, nullptr, nullptr, 0) && psx_resident_emit(sink, index, 2, nullptr, bytes, 0);
}

TEST_F(ResidentCache, AnEmptyDerivedBlobIsNotNullWhenBuiltOrLoaded) {
    commit(standard_disc());
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    spec.derive = derive_empty;
    for (const char* run : {"prepared", "verified"}) {
        PSXResidentPack* pack = prepare();
        ASSERT_NE(pack, nullptr) << run;
        EXPECT_TRUE(contains(status(), std::string("\"state\":\"") + run + "\"")) << status();
        ASSERT_EQ(psx_resident_derived_count(pack), 2u) << run;
        for (uint32_t i = 0; i < 2; ++i) {
            uint32_t length = 9;
            EXPECT_NE(psx_resident_derived(pack, i, nullptr, nullptr, nullptr, &length), nullptr) << run << " " << i;
            EXPECT_EQ(length, 0u) << run;
        }
        EXPECT_EQ(psx_resident_derived(pack, 2, nullptr, nullptr, nullptr, nullptr), nullptr) << run;
    }
}

TEST_F(ResidentCache, DamagedFilesAreRejectedAndRebuilt) {
    commit(standard_disc());
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    ASSERT_NE(prepare(), nullptr);
    const fs::path file = fs::path(cache_root()) / "T" / cache_files().at(0);
    const Bytes good = read_bytes(file);
    // One file, no derived blob, one blob: tables of 68 bytes, their digest at 132, data at 164.
    ASSERT_EQ(good.size(), 164u + 4096u);
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"one byte longer", [](Bytes& b) { b.push_back(0); }},
        {"one byte shorter", [](Bytes& b) { b.pop_back(); }},
        {"shorter than a header", [](Bytes& b) { b.resize(63); }},
        {"empty", [](Bytes& b) { b.clear(); }},
        {"magic", [](Bytes& b) { b[0] ^= 1; }},
        {"version 2", [](Bytes& b) { b[8] = 2; }},
        {"file count", [](Bytes& b) { b[12] = 2; }},
        {"last key byte", [](Bytes& b) { b[24 + 31] ^= 1; }},
        {"key byte past the name", [](Bytes& b) { b[24 + 16] ^= 1; }},
        {"data length", [](Bytes& b) { b[56] ^= 16; }},
        {"file record", [](Bytes& b) { b[64] ^= 1; }},
        {"table digest", [](Bytes& b) { b[132] ^= 1; }},
        {"blob data", [](Bytes& b) { b[164 + 5] ^= 1; }},
    };
    uint64_t rejected = 0;
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        disctest::write_file(file.string(), bad);
        PSXResidentPack* pack = prepare();
        ASSERT_NE(pack, nullptr) << c.what;
        EXPECT_EQ(counter("resident.cache_rejected"), ++rejected) << c.what;
        EXPECT_TRUE(contains(status(), "\"state\":\"prepared\"")) << c.what;
        EXPECT_EQ(psx_resident_file(pack, 0, nullptr, nullptr)[1], pattern(3000, 1)[1]) << c.what;
        EXPECT_EQ(read_bytes(file), good) << c.what << ": the rebuilt pack is written again";
    }
    EXPECT_EQ(counter("resident.verified"), 0u);
}

TEST_F(ResidentCache, FileRecordLimits) {
    const std::string disc = scratch.file("limits.bin");
    disctest::write_file(disc, disctest::iso_image({{"A.BIN", pattern(2048, 4)}, {"B.BIN", pattern(2047, 5)}, {"C.BIN", pattern(1, 6)}}));
    commit(disc);
    struct Case {
        const char* path;
        uint32_t size;
        uint32_t stored;
        uint32_t blob_length;
        uint32_t derived_file;  // 0xFFFFFFFF: no derived record
        bool accepted;
    } cases[] = {
        // Slack (stored - size) up to 2,047 bytes: a file's last sector, never a whole spare one.
        {"C.BIN", 1, 2048, 2048, ~0u, true},      {"A.BIN", 2048, 4096, 4096, ~0u, false},
        {"A.BIN", 2048, 2048, 2048, ~0u, true},   {"C.BIN", 1, 4096, 4096, ~0u, false},
        {"B.BIN", 2047, 4096, 4096, ~0u, false},  {"B.BIN", 2047, 2048, 2048, ~0u, true},
        {"A.BIN", 2048, 3072, 3072, ~0u, false},  {"A.BIN", 2048, 2048, 4096, ~0u, false},
        {"A.BIN", 4096, 2048, 2048, ~0u, false},  {"A.BIN", 2048, 2048, 2048, 0, true},
        {"A.BIN", 2048, 2048, 2048, 1, false},    {"A.BIN", 2049, 4096, 4096, ~0u, false},
    };
    for (const Case& c : cases) {
        resident_packs_clear_for_tests();
        mod_counters_clear_for_tests();
        make_spec({{c.path, 0, nullptr}});
        uint32_t lba = 0, size = 0;
        ASSERT_EQ(psx_mod_disc_file_extent(c.path, &lba, &size), 1);
        PSXResidentPack crafted;
        crafted.data.assign(c.blob_length, 0xEE);
        ResidentBlob blob{0, c.blob_length, {}};
        psx_sha256_compute(crafted.data.data(), c.blob_length, blob.sha256.data());
        crafted.blobs.push_back(blob);
        crafted.files.push_back({lba, c.size, c.stored, 0, 0});
        if (c.derived_file != ~0u) crafted.derived.push_back({c.derived_file, 1, {}, 0});
        const ResidentDigest key = resident_cache_key(spec, mod_runtime_fingerprint());
        resident_cache_write(resident_cache_path(spec, key), key, crafted);
        PSXResidentPack* pack = prepare();
        ASSERT_NE(pack, nullptr);
        const std::string what = std::string(c.path) + " " + std::to_string(c.size) + "/" + std::to_string(c.stored) +
                                 "/" + std::to_string(c.blob_length) + "/" + std::to_string(c.derived_file);
        EXPECT_EQ(counter("resident.verified"), c.accepted ? 1u : 0u) << what;
        EXPECT_EQ(counter("resident.cache_rejected"), c.accepted ? 0u : 1u) << what;
        EXPECT_EQ(psx_resident_file(pack, 0, nullptr, nullptr)[0], c.accepted ? 0xEE : pattern(1, c.path[0] - 'A' + 4)[0])
            << what;
    }
}

TEST_F(ResidentCache, AMovedFileMakesTheCacheStale) {
    commit(standard_disc());
    make_spec({{"DATA/FILE.BIN", 0, nullptr}});
    ASSERT_NE(prepare(), nullptr);
    const std::string moved = scratch.file("moved.bin");
    disctest::write_file(moved, disctest::iso_image({{"DATA/AAA.BIN", pattern(2048, 7)},
                                                     {"DATA/FILE.BIN", pattern(3000, 1)}}));
    commit(moved);
    uint32_t lba = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("DATA/FILE.BIN", &lba, &size), 1);
    ASSERT_NE(lba, 20u);
    PSXResidentPack* pack = prepare();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(counter("resident.cache_rejected"), 1u);
    EXPECT_EQ(psx_resident_file_lba(pack, 0), lba);
    EXPECT_EQ(cache_files().size(), 1u) << "the same name is written again";
    pack = prepare();
    EXPECT_EQ(counter("resident.verified"), 1u);
    EXPECT_EQ(psx_resident_file_lba(pack, 0), lba);
}

TEST_F(ResidentCache, PruningKeepsTheNewestFilesOfExactlyOneFormat) {
    const fs::path folder = fs::path(cache_root()) / "T";
    fs::create_directories(folder);
    const auto name = [](const std::string& format, char digit) {
        return format + "-" + std::string(31, '0') + digit + ".pack";
    };
    const std::string current = name("a", 'f');
    const std::vector<std::string> older = {name("a", '1'), name("a", '2'), name("a", '3')};
    const std::vector<std::string> strangers = {
        name("a-b", '1'),                     // another format that starts with "a-"
        name("b", '1'),                       // another format
        "a-" + std::string(31, '0') + ".pack",  // 31 digits
        "a-" + std::string(31, '0') + "G.pack", // not hexadecimal
        name("a", '4') + ".123.tmp",          // someone's temporary file
        "a-" + std::string(32, '0') + ".pak",
    };
    const auto now = fs::file_time_type::clock::now();
    const auto place = [&](const std::string& file, int hours_old) {
        disctest::write_file((folder / file).string(), {1});
        fs::last_write_time(folder / file, now - std::chrono::hours(hours_old));
    };
    struct Case {
        uint32_t keep;
        std::vector<std::string> kept_older;
    } cases[] = {
        {1, {older[2]}},
        {2, {older[2], older[1]}},
        {0, {older[0], older[1], older[2]}},  // 0 keeps 3
        {5, {older[0], older[1], older[2]}},
    };
    for (const Case& c : cases) {
        place(current, 100);  // even older than the rest: the given file is never removed
        for (size_t i = 0; i < older.size(); ++i) place(older[i], 30 - int(i) * 10);
        for (const std::string& s : strangers) place(s, 200);
        resident_cache_prune(folder / current, "a", c.keep);
        EXPECT_TRUE(fs::exists(folder / current)) << c.keep;
        for (const std::string& s : strangers) EXPECT_TRUE(fs::exists(folder / s)) << c.keep << " " << s;
        for (const std::string& o : older) {
            const bool kept = std::find(c.kept_older.begin(), c.kept_older.end(), o) != c.kept_older.end();
            EXPECT_EQ(fs::exists(folder / o), kept) << c.keep << " " << o;
        }
    }
    resident_cache_prune(scratch.path() / "missing" / current, "a", 1);  // no folder: nothing happens
}

}  // namespace

}  // namespace resident_cache_test
