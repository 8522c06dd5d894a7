// The hash-named pack's members, shared by its index, tracking and matching files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gpu/textures/hd_texture_pack.h"

namespace hd_pack {

struct EntryRecord {
    uint32_t texture_hash = 0;
    uint32_t palette_hash = 0;
    std::string path;
    std::string alias;
    bool ambiguous = false;
};

struct Rect {
    uint32_t x = 0, y = 0, w = 0, h = 0;
};

struct Fragment {
    uint32_t x, y, w, h, src_x, src_y;
};

struct Upload {
    uint64_t serial = 0;
    uint32_t hash = 0;
    uint16_t width = 0, height = 0;
    Rect bounds;
    std::vector<Fragment> fragments;
    std::vector<uint16_t> cells;
};

struct DecodedImage {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
};

struct Decode {
    int32_t state = 0;  // 0 queued, 1 decoding, 2 ready, 3 failed
    std::string path;
    std::shared_ptr<const DecodedImage> image;
    uint64_t bytes = 0;
    uint64_t last_use = 0;
    bool pinned = false;
};

struct DecodeCache {
    std::mutex lock;
    std::condition_variable wake;
    std::unordered_map<uint64_t, Decode> entries;
    std::deque<uint64_t> queue;
    std::thread thread;
    uint64_t budget = uint64_t(64) << 20;
    uint64_t used = 0;
    uint64_t use_counter = 0;
    bool started = false;
    bool stop = false;
};

inline uint64_t pack_key(uint32_t texture_hash, uint32_t palette_hash) {
    return (uint64_t(texture_hash) << 32) | palette_hash;
}

// The upload grid: 32 columns by 16 rows of 32 x 32-word cells.
constexpr int kGridColumns = 32;
constexpr int kGridRows = 16;
constexpr int kGridCells = kGridColumns * kGridRows;

// The up to four pieces of a rectangle that wraps at the VRAM edges; their count (0 for a size
// outside 1..1024 by 1..512).
int physical_split(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Fragment out[4]);
std::vector<Fragment> physical_fragments(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
Rect fragment_bounds(const std::vector<Fragment>& fragments);
// Serials of the cells the rectangles touch, ascending, without duplicates.
std::vector<uint64_t> upload_index_collect(const HdTexturePack& pack, const std::vector<Rect>& rects);
void cell_range(const Rect& r, uint32_t* c0, uint32_t* c1, uint32_t* r0, uint32_t* r1);

}  // namespace hd_pack

struct HdTexturePack {
    std::string root;
    std::string replacement_dir;
    std::unordered_map<uint64_t, hd_pack::EntryRecord> index;
    std::unordered_set<uint32_t> texture_hashes;
    uint32_t identity = 0;
    uint64_t png_count = 0;
    uint64_t ambiguous_count = 0;
    uint64_t alias_count = 0;
    uint64_t next_serial = 1;
    std::deque<hd_pack::Upload> uploads;  // a deque: appending keeps upload_by_serial's pointers
    std::vector<uint64_t> grid[hd_pack::kGridCells];
    std::unordered_map<uint64_t, hd_pack::Upload*> upload_by_serial;
    hd_pack::Rect tracked_bounds;
    // The grid cells touched by tracked uploads whose texture the pack has a key for (only those
    // can match): how many such uploads touch each cell, per grid row a bit for each column where
    // that count is not 0, and a bit for each 64 x 256 page holding such a cell (bit x / 64, plus
    // 16 in the lower half).
    uint16_t known_uploads[hd_pack::kGridCells] = {};
    uint32_t known_columns[hd_pack::kGridRows] = {};
    uint32_t known_pages = 0;
    hd_pack::DecodeCache decode;

    ~HdTexturePack();
};
