// The mod snapshot blob: registration rules, the layout cookie, capture, parsing and observers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/mod_snapshot.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/pst_writer.h"

namespace mod_snapshot_test {

namespace {

using namespace PSXZorvV4;

// Provider state: each provider writes `payload_a`/`payload_b` and records what it read.
std::string g_payload_a = "AAAA", g_payload_b = "bb";
std::vector<std::string> g_reads;
uint32_t g_size_calls = 0;
bool g_size_changes = false;
int g_ready = 1;
int g_guard_validates = 0;
std::vector<std::pair<const uint8_t*, size_t>> g_notified;

uint32_t size_a() { return uint32_t(g_payload_a.size()) + (g_size_changes && ++g_size_calls > 1 ? 1 : 0); }
int write_a(uint8_t* out, uint32_t size) {
    std::memcpy(out, g_payload_a.data(), std::min<size_t>(size, g_payload_a.size()));
    return 1;
}
int validate_ok(const uint8_t*, uint32_t) { return 1; }
int read_a(const uint8_t* p, uint32_t size) {
    g_reads.push_back("a:" + std::string(reinterpret_cast<const char*>(p), size));
    return 7;
}
uint32_t size_b() { return uint32_t(g_payload_b.size()); }
int write_b(uint8_t* out, uint32_t size) {
    std::memcpy(out, g_payload_b.data(), size);
    return 1;
}
int read_b(const uint8_t* p, uint32_t size) {
    g_reads.push_back("b:" + std::string(reinterpret_cast<const char*>(p), size));
    return 9;
}
int ready() { return g_ready; }
int guard_validate(const uint8_t*, uint32_t) {
    ++g_guard_validates;
    return 1;
}
void observer(const uint8_t* bytes, size_t size) { g_notified.emplace_back(bytes, size); }

const DEZEvuSnapshotProvider kA = {7, size_a, write_a, validate_ok, read_a, nullptr};
const DEZEvuSnapshotProvider kB = {3, size_b, write_b, validate_ok, read_b, ready};

uint32_t fnv(const std::vector<uint8_t>& bytes) {
    uint32_t h = 0x811C9DC5u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

std::vector<uint8_t> name_and_layout(const std::string& name, uint32_t layout) {
    std::vector<uint8_t> out(name.begin(), name.end());
    out.push_back(0);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(layout >> (8 * i)));
    return out;
}

// A blob written by hand: header, then (layout, name, payload) records as given.
struct Record {
    uint32_t layout;
    std::string name;
    std::string payload;
};
std::vector<uint8_t> blob_of(const std::vector<Record>& records, uint32_t count_override = 0) {
    std::vector<uint8_t> out(16);
    pst_store_u32(out.data(), 0x504E534Du);
    pst_store_u32(out.data() + 4, 1);
    pst_store_u32(out.data() + 8, count_override != 0 ? count_override : uint32_t(records.size()));
    for (const Record& r : records) {
        const size_t at = out.size();
        out.resize(at + 12);
        pst_store_u32(out.data() + at, r.layout);
        pst_store_u32(out.data() + at + 4, uint32_t(r.name.size()));
        pst_store_u32(out.data() + at + 8, uint32_t(r.payload.size()));
        out.insert(out.end(), r.name.begin(), r.name.end());
        out.insert(out.end(), r.payload.begin(), r.payload.end());
    }
    return out;
}

class ModSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        psx_mod_snapshot_reset_for_test();
        g_reads.clear();
        g_notified.clear();
        g_size_calls = 0;
        g_size_changes = false;
        g_ready = 1;
        g_guard_validates = 0;
        g_payload_a = "AAAA";
        activate({"a.pkg", "b.pkg"});
    }
    void TearDown() override {
        psx_mod_snapshot_reset_for_test();
        RuntimeMods& mods = runtime_mods();
        mods.plan = ModResolution{};
        mods.initialized = false;
    }
    // The packages of a usable committed plan.
    void activate(const std::vector<std::string>& ids) {
        packages_.clear();
        for (const std::string& id : ids) {
            packages_.emplace_back();
            packages_.back().id = id;
        }
        RuntimeMods& mods = runtime_mods();
        mods.initialized = true;
        mods.plan = ModResolution{};
        mods.plan.ok = true;
        for (const ModPackage& p : packages_) mods.plan.packages.push_back(&p);
    }
    std::vector<uint8_t> capture() {
        uint8_t* blob = nullptr;
        size_t size = 0;
        EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 1);
        std::vector<uint8_t> out(blob, blob + size);
        std::free(blob);
        return out;
    }
    std::vector<ModPackage> packages_ = std::vector<ModPackage>();
};

TEST_F(ModSnapshot, NoRegistrationsCaptureNothingAndOnlyACookieOfZeroMatches) {
    uint8_t* blob = reinterpret_cast<uint8_t*>(1);
    size_t size = 5;
    EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 1);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), 0u);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(0), 1);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(1), 0);
    EXPECT_EQ(psx_mod_snapshot_ready(), 1);
}

TEST_F(ModSnapshot, RecordsComeInNameOrderAndTheCookieHashesNamesAndLayouts) {
    ASSERT_EQ(psx_mod_register_snapshot_provider("b.pkg", &kB), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.pkg", &kA), 1);
    EXPECT_EQ(capture(), blob_of({{7, "a.pkg", "AAAA"}, {3, "b.pkg", "bb"}}));
    std::vector<uint8_t> hashed = name_and_layout("a.pkg", 7);
    const std::vector<uint8_t> b = name_and_layout("b.pkg", 3);
    hashed.insert(hashed.end(), b.begin(), b.end());
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), fnv(hashed));
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(fnv(hashed)), 1);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(0), 0);

    const std::vector<uint8_t> stored = capture();
    EXPECT_EQ(psx_mod_snapshot_read(stored.data(), stored.size()), 9) << "the last read's value";
    EXPECT_EQ(g_reads, (std::vector<std::string>{"a:AAAA", "b:bb"}));

    g_ready = 0;  // b.pkg's ready function holds snapshots back
    EXPECT_EQ(psx_mod_snapshot_ready(), 0);
    uint8_t* blob = nullptr;
    size_t size = 0;
    EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 0);
    EXPECT_EQ(blob, nullptr);
}

TEST_F(ModSnapshot, InactivePackagesTakeNoPartAndTheirRecordsAreInvalid) {
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.pkg", &kA), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("c.pkg", &kB), 1);
    EXPECT_EQ(capture(), blob_of({{7, "a.pkg", "AAAA"}}));
    const std::vector<uint8_t> with_c = blob_of({{7, "a.pkg", "AAAA"}, {3, "c.pkg", "bb"}});
    EXPECT_EQ(psx_mod_snapshot_validate(with_c.data(), with_c.size()), 0);
    EXPECT_EQ(psx_mod_snapshot_read(with_c.data(), with_c.size()), 0);
    EXPECT_TRUE(g_reads.empty()) << "nothing of an invalid blob is applied";
    activate({});
    EXPECT_EQ(capture(), std::vector<uint8_t>{}) << "no active provider: no blob";
}

TEST_F(ModSnapshot, MalformedBlobsAreRefusedWhole) {
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.pkg", &kA), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("b.pkg", &kB), 1);
    const std::vector<uint8_t> good = blob_of({{7, "a.pkg", "AAAA"}, {3, "b.pkg", "bb"}});
    ASSERT_EQ(psx_mod_snapshot_validate(good.data(), good.size()), 1);
    std::vector<uint8_t> trailing = good, bad_magic = good, bad_version = good, reserved = good;
    trailing.push_back(0);
    bad_magic[0] ^= 1;
    bad_version[4] = 2;
    reserved[12] = 1;
    const struct {
        const char* what;
        std::vector<uint8_t> blob;
    } cases[] = {
        {"trailing byte", trailing},
        {"magic", bad_magic},
        {"version", bad_version},
        {"reserved word", reserved},
        {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
        {"record past the end", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"unsorted", blob_of({{3, "b.pkg", "bb"}, {7, "a.pkg", "AAAA"}})},
        {"duplicate", blob_of({{7, "a.pkg", "AAAA"}, {7, "a.pkg", "AAAA"}, {3, "b.pkg", "bb"}})},
        {"wrong layout", blob_of({{8, "a.pkg", "AAAA"}, {3, "b.pkg", "bb"}})},
        {"unknown name", blob_of({{7, "a.pkg", "AAAA"}, {3, "b.pkg", "bb"}, {1, "z.pkg", ""}})},
        {"an active provider missing", blob_of({{7, "a.pkg", "AAAA"}})},
        {"count above the records", blob_of({{7, "a.pkg", "AAAA"}, {3, "b.pkg", "bb"}}, 3)},
        {"count of zero", blob_of({}, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(psx_mod_snapshot_validate(c.blob.data(), c.blob.size()), 0) << c.what;
    EXPECT_EQ(psx_mod_snapshot_validate(nullptr, 100), 0);
    std::vector<uint8_t> huge(16777217, 0);
    EXPECT_EQ(psx_mod_snapshot_validate(huge.data(), huge.size()), 0);
}

TEST_F(ModSnapshot, ASizeThatChangesFailsTheCapture) {
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.pkg", &kA), 1);
    g_size_changes = true;
    uint8_t* blob = nullptr;
    size_t size = 0;
    EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 0);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(ModSnapshot, BlobsUpTo16MiBAreCaptured) {
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.pkg", &kA), 1);
    const size_t overhead = 16 + 12 + std::strlen("a.pkg");
    g_payload_a.assign(16777216 - overhead, 'x');
    EXPECT_EQ(capture().size(), 16777216u);
    g_payload_a.push_back('x');
    uint8_t* blob = nullptr;
    size_t size = 0;
    EXPECT_EQ(psx_mod_snapshot_capture(&blob, &size), 0);
}

TEST_F(ModSnapshot, AGuardWithALayoutDeclaresAnOptionalRecordThatIsValidatedButNeverRead) {
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.pkg", &kA), 1);
    ASSERT_EQ(psx_mod_register_snapshot_guard("old.pkg", nullptr, 2, guard_validate), 1);
    const std::vector<uint8_t> stored = blob_of({{7, "a.pkg", "AAAA"}, {2, "old.pkg", "zz"}});
    EXPECT_EQ(psx_mod_snapshot_validate(stored.data(), stored.size()), 1);
    EXPECT_EQ(g_guard_validates, 1);
    EXPECT_EQ(psx_mod_snapshot_read(stored.data(), stored.size()), 7);
    EXPECT_EQ(g_reads, std::vector<std::string>{"a:AAAA"});
    EXPECT_EQ(capture(), blob_of({{7, "a.pkg", "AAAA"}})) << "a guard writes nothing";

    std::vector<uint8_t> with_old = name_and_layout("a.pkg", 7);
    const std::vector<uint8_t> old = name_and_layout("old.pkg", 2);
    with_old.insert(with_old.end(), old.begin(), old.end());
    EXPECT_EQ(psx_mod_snapshot_layout_cookie(), fnv(name_and_layout("a.pkg", 7)));
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(fnv(with_old)), 1) << "the mask that includes old.pkg";
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(fnv(name_and_layout("a.pkg", 7))), 1);
    EXPECT_EQ(psx_mod_snapshot_layout_cookie_matches(fnv(old)), 0) << "a.pkg always contributes";
}

TEST_F(ModSnapshot, RegistrationRules) {
    EXPECT_EQ(psx_mod_register_snapshot_provider(std::string(96, 'a').c_str(), &kA), 1);
    EXPECT_EQ(psx_mod_register_snapshot_provider(std::string(97, 'a').c_str(), &kA), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider(".pkg", &kA), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider("pkg.", &kA), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider("Pkg", &kA), 0);
    EXPECT_EQ(psx_mod_register_snapshot_provider("a.pkg", nullptr), 0);
    DEZEvuSnapshotProvider no_layout = kA;
    no_layout.layout_id = 0;
    EXPECT_EQ(psx_mod_register_snapshot_provider("a.pkg", &no_layout), 0);
    DEZEvuSnapshotProvider no_read = kA;
    no_read.read = nullptr;
    EXPECT_EQ(psx_mod_register_snapshot_provider("a.pkg", &no_read), 0);
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.pkg", &kA), 1);
    EXPECT_EQ(psx_mod_register_snapshot_provider("a.pkg", &kB), 0) << "one registration per name";
    EXPECT_EQ(psx_mod_register_snapshot_guard("a.pkg", ready, 0, nullptr), 0);

    EXPECT_EQ(psx_mod_register_snapshot_guard("g.pkg", nullptr, 2, nullptr), 0) << "a layout needs a validate";
    EXPECT_EQ(psx_mod_register_snapshot_guard("g.pkg", nullptr, 0, guard_validate), 0);
    EXPECT_EQ(psx_mod_register_snapshot_guard("g.pkg", ready, 0, nullptr), 1) << "ready only";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(psx_mod_register_snapshot_guard(("opt" + std::to_string(i)).c_str(), nullptr, 1, guard_validate), 1);
    }
    EXPECT_EQ(psx_mod_register_snapshot_guard("opt8", nullptr, 1, guard_validate), 0) << "a ninth optional kind";
    EXPECT_EQ(psx_mod_register_snapshot_guard("opt8", ready, 0, nullptr), 1);
    // 96 + a + g + opt0..7 + opt8 = 12 slots; fill the table to 64.
    for (int i = 0; i < 52; ++i) {
        EXPECT_EQ(psx_mod_register_snapshot_guard(("fill" + std::to_string(i)).c_str(), ready, 0, nullptr), 1) << i;
    }
    EXPECT_EQ(psx_mod_register_snapshot_guard("full", ready, 0, nullptr), 0);
}

TEST_F(ModSnapshot, ObserversOfActivePackagesAreCalledOncePerCallback) {
    const uint8_t state[3] = {1, 2, 3};
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.pkg", observer), 1);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.pkg", observer), 0) << "one observer per name";
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("b.pkg", observer), 1);
    EXPECT_EQ(psx_mod_register_snapshot_loaded_observer("c.pkg", nullptr), 0);
    psx_mod_snapshot_notify_loaded(state, sizeof state);
    ASSERT_EQ(g_notified.size(), 1u) << "the same callback once per load";
    EXPECT_EQ(g_notified[0].first, state);
    EXPECT_EQ(g_notified[0].second, 3u);
    psx_mod_snapshot_notify_loaded(nullptr, 3);
    psx_mod_snapshot_notify_loaded(state, 0);
    EXPECT_EQ(g_notified.size(), 1u);
    activate({});
    psx_mod_snapshot_notify_loaded(state, sizeof state);
    EXPECT_EQ(g_notified.size(), 1u) << "inactive observers are skipped";
}

}  // namespace

}  // namespace mod_snapshot_test
