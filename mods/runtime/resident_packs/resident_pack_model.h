// The in-memory form of a resident pack, its builder, and the blob store both use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mods/runtime/resident_packs/resident_packs.h"

namespace PSXZorvV4 {

using ResidentDigest = std::array<uint8_t, 32>;

struct ResidentFile {
    uint32_t lba = 0;
    uint32_t size = 0;
    uint32_t stored = 0;  // size rounded up to whole sectors
    uint32_t stock = 0;
    uint32_t blob = 0;
};

struct ResidentDerivedBlob {
    uint32_t file = 0;
    uint32_t tag = 0;
    std::array<uint8_t, 16> meta{};
    uint32_t blob = 0;
};

struct ResidentBlob {
    uint64_t offset = 0;  // multiple of 16 in the blob data
    uint32_t length = 0;
    ResidentDigest sha256{};
};

// Largest blob data a pack may hold.
constexpr uint64_t kResidentPackLimit = 0x80000000ull;

}  // namespace PSXZorvV4

struct PSXResidentPack {
    std::vector<uint8_t> data;                       // all blobs in one run (loaded from a cache file)
    std::vector<std::vector<uint8_t>> blob_buffers;  // one buffer per blob (built in memory)
    uint64_t kept_apart_size = 0;
    bool kept_apart = false;
    std::vector<PSXZorvV4::ResidentFile> files;
    std::vector<PSXZorvV4::ResidentDerivedBlob> derived;
    std::vector<PSXZorvV4::ResidentBlob> blobs;
    std::vector<uint32_t> lba_index;  // file indices by ascending LBA
    uint32_t modified = 0;
};

struct PSXResidentSink {
    PSXResidentPack* pack = nullptr;
    std::map<PSXZorvV4::ResidentDigest, uint32_t> digests;
    uint32_t file_count = 0;
    std::string error;
};

namespace PSXZorvV4 {

// The blob store of the psx_resident_… functions that plugins linked into the program call.

// The blob index of `bytes` (moved in when new); an equal digest reuses the stored blob. Throws
// "pack size limit" past 2 GiB of blob data.
uint32_t resident_add_blob(PSXResidentSink& sink, std::vector<uint8_t>&& bytes, const ResidentDigest* digest);
const uint8_t* resident_blob_bytes(const PSXResidentPack& pack, uint32_t blob);
uint64_t resident_data_length(const PSXResidentPack& pack);
// Fills `lba_index` and `modified` from `files`.
void resident_build_lba_index(PSXResidentPack& pack);

// The report texts: `text` quoted and escaped onto `out`; `text` copied with its NUL into `buffer`
// when it is shorter than `size` (1), else nothing written (0).
void resident_json_quote(std::string& out, const char* text);
int resident_json_copy(const std::string& text, char* buffer, size_t size);
// Tests reset the event ring through it (with the registry, in resident_packs_clear_for_tests).
void resident_events_clear_for_tests();

}  // namespace PSXZorvV4
