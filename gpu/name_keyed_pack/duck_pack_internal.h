// The name-keyed pack object, shared by the files of the pack reader.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/name_keyed_pack/duck_texture_pack.h"

namespace duck_pack {

constexpr size_t kMaxEntries = 262144;
constexpr uint64_t kMiB = 1048576;

struct Entry {
    DuckTextureKey key;
    std::string path;
    bool ambiguous = false;
};

struct PageGroup {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    std::unordered_map<uint64_t, std::vector<uint32_t>> by_hash;
};

struct Worker {
    std::mutex lock;
    uint64_t decode_budget = 64 * kMiB;
    uint64_t decoded_images = 0;
    uint64_t decode_evictions = 0;
    uint64_t decoded_bytes = 0;
    std::string error;
};

// Thrown by add_entry and the scan for the limits that fail the opening.
struct OpenFailure {
    std::string text;
};

}  // namespace duck_pack

struct DuckTexturePack {
    std::string root;
    std::string notes;
    std::string message;
    std::filesystem::path replacement_dir;
    std::filesystem::path dump_dir;
    std::vector<duck_pack::Entry> entries;
    std::array<std::unordered_map<uint64_t, std::vector<uint32_t>>, 3> upload_index;
    std::array<std::unordered_map<uint64_t, duck_pack::PageGroup>, 3> page_index;
    std::unordered_map<std::string, uint32_t> names;
    DuckTexturePackConfig config{};
    uint64_t snapshot_budget = 64 * duck_pack::kMiB;
    uint64_t hash_cache_capacity = 256;
    uint64_t revision = 1;
    uint64_t note_count = 0;
    uint64_t ambiguous_count = 0;
    std::string dump_error;
    duck_pack::Worker worker;
};

namespace duck_pack {

void note(DuckTexturePack& pack, const std::string& text);
// Indexes one file under its key; a second file with the same canonical name marks the first ambiguous.
void add_entry(DuckTexturePack& pack, const DuckTextureKey& key, const std::filesystem::path& path);
// Reads root/config.yaml into the options; every problem is a note.
void read_config(DuckTexturePack& pack);

}  // namespace duck_pack
