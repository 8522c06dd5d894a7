// The resident pack fixture: registry, counters and cache folder reset around every test.
#include "tests/mods/runtime/resident_fixture.h"

#include <cstring>
#include <filesystem>

#include "mods/runtime/mod_counters.h"
#include "runtime/sha256.h"

namespace residenttest {

void ResidentPacks::SetUp() {
    disctest::EffectiveDisc::SetUp();
    PSXZorvV4::resident_packs_clear_for_tests();
    PSXZorvV4::mod_counters_clear_for_tests();
    cache_env.set(cache_root().c_str());
}

void ResidentPacks::TearDown() {
    PSXZorvV4::resident_packs_clear_for_tests();
    PSXZorvV4::mod_counters_clear_for_tests();
    disctest::EffectiveDisc::TearDown();
}

PSXResidentSpec& ResidentPacks::make_spec(std::vector<PSXResidentFileSpec> entries) {
    files = std::move(entries);
    spec = PSXResidentSpec{};
    spec.struct_size = sizeof(PSXResidentSpec);
    spec.title = "T";
    spec.format = "fmt";
    spec.files = files.data();
    spec.file_count = uint32_t(files.size());
    return spec;
}

std::vector<std::string> ResidentPacks::cache_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(cache_root()) / "T", ec))
        names.push_back(entry.path().filename().string());
    return names;
}

uint64_t counter(const char* name) {
    const char* names[64];
    uint64_t counts[64];
    uint64_t overflow = 0;
    const int n = psx_mod_counters_snapshot(names, counts, nullptr, 64, &overflow);
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(names[i], name) == 0) return counts[i];
    }
    return 0;
}

std::string status() {
    std::vector<char> buffer(1 << 16);
    EXPECT_EQ(psx_resident_status_json(buffer.data(), buffer.size()), 1);
    return buffer.data();
}

std::string sector_sha(const Bytes& bytes) {
    Bytes padded = bytes;
    padded.resize((bytes.size() + 2047) / 2048 * 2048, 0);
    uint8_t digest[32];
    psx_sha256_compute(padded.data(), padded.size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    return hex;
}

}  // namespace residenttest
