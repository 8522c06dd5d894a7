// The effective-disc fixture with an empty resident registry, a cache folder of its own and helpers
// for specs, counters and the status text.
#pragma once

#include <string>
#include <vector>

#include "tests/mods/runtime/effective_disc_fixture.h"
#include "mods/runtime/resident_packs/resident_packs.h"

namespace residenttest {

using disctest::Bytes;

struct ResidentPacks : disctest::EffectiveDisc {
    testsupport::ScopedEnv cache_env{"PSX_RESIDENT_CACHE", nullptr};
    std::vector<PSXResidentFileSpec> files;
    PSXResidentSpec spec{};

    void SetUp() override;
    void TearDown() override;

    std::string cache_root() const { return scratch.file("cache"); }
    // A spec of title "T" and format "fmt" over `files`.
    PSXResidentSpec& make_spec(std::vector<PSXResidentFileSpec> entries);
    PSXResidentPack* prepare() { return psx_resident_prepare(&spec); }
    // The cache files now in the pack's cache folder.
    std::vector<std::string> cache_files() const;
};

uint64_t counter(const char* name);
std::string status();
// SHA-256 of `bytes` padded with zeros to whole sectors, as lowercase hex.
std::string sector_sha(const Bytes& bytes);

}  // namespace residenttest
