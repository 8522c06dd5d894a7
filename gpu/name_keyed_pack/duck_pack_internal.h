// The name-keyed pack object, shared by the files of the pack reader.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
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

struct Image {
    std::vector<uint8_t> pixels;  // RGBA8, rows top to bottom
    uint32_t width = 0, height = 0;
};

struct Decode {
    int32_t state = 0;  // 0 queued, 1 decoding, 2 ready, 3 failed
    std::string path;
    std::shared_ptr<const Image> image;
    uint64_t last_use = 0;
    bool pinned = false;
};

struct Dump {
    std::string path;
    std::shared_ptr<const Image> image;
};

// Names dumped once, oldest first; shared by the packs reopened on one root.
struct DumpHistory {
    std::unordered_set<std::string> names;
    std::deque<std::string> order;
};

// The pack's background thread and what it shares with the caller, all under `mutex`.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<uint64_t, Decode> decodes;
    std::deque<uint64_t> decode_queue;
    std::deque<Dump> dump_queue;
    uint64_t pending_dump_bytes = 0;
    bool busy = false;
    std::thread thread;
    uint64_t decode_budget = 64 * kMiB;
    uint64_t decoded_bytes = 0;
    uint64_t use_clock = 0;
    uint64_t decoded_images = 0;
    uint64_t decode_evictions = 0;
    uint64_t pinned_count = 0;
    bool stop = false;
    std::string error;
};

// VRAM words and lines; an empty rectangle overlaps nothing.
struct Rect {
    int32_t x = 0, y = 0;
    uint32_t w = 0, h = 0;
};

bool overlaps(const Rect& a, const Rect& b);

// One recorded use of a source by draws, written out as a dump when the source retires.
struct PaletteRecord {
    int32_t x = 0, y = 0;
    uint32_t w = 0, h = 0;
    uint16_t palette[256] = {};
    uint64_t palette_hash = 0;
    uint16_t palette_size = 0;
    uint16_t clut_x = 0, clut_y = 0;
    uint16_t page_x = 0, page_y = 0;
    uint8_t depth = 0;
    uint8_t semi = 0;
};

// A snapshot of VRAM that the guest wrote, kept until nothing refers to it.
struct Source {
    Rect rect;
    uint64_t hash = 0;
    std::vector<uint16_t> words;
    std::vector<PaletteRecord> records;
    DuckTexturePack* owner = nullptr;
    uint8_t kind = 0;  // 0 upload, 1 texture page
    uint8_t used = 0;
    uint8_t pending = 0;
};

struct Upload {
    std::shared_ptr<Source> source;
    Rect rect;
    uint32_t splits = 0;
};

struct PageSource {
    std::shared_ptr<Source> source;
    uint8_t depth = 0;
    uint16_t clut_x = 0, clut_y = 0;
};

struct PendingCopy {
    Rect source_rect;
    Rect upload_rect;
    uint32_t splits = 0;
};

struct MatchCache {
    uint16_t page_x = 0, page_y = 0;
    uint8_t depth = 0;
    uint8_t u_min = 0, u_max = 0, v_min = 0, v_max = 0;
    uint16_t clut_x = 0, clut_y = 0;
    const uint16_t* vram = nullptr;
    int32_t semi = 0;
    int32_t result = 0;
    Rect rect;  // the draw's, as query_rect gives it
    std::vector<DuckTextureMatch> parts;
};

struct HashCacheEntry {
    Rect rect;
    uint64_t hash = 0;
    const uint16_t* vram = nullptr;
};

// The grid cells (32 words by 16 lines) where a draw of each depth may find a candidate or a
// cached answer other than none: those of the tracked uploads that no draw has used yet or whose
// hash that depth's index holds and of the cached answers (VRAM cells), and those of the page
// entries' regions (cells of the texture page). A draw touching none finds no candidate, has no
// such cached answer and would mark no upload used. Cells that lost what marked them stay marked
// until the next rebuild, which runs at a draw once `valid` is cleared: tracking that adds an
// upload clears it, and so does a search that marks an upload used.
struct CandidateCells {
    bool valid = false;
    uint32_t uploads[3][32] = {};
    uint32_t pages[3][16] = {};
    uint32_t page_bits[3] = {};  // per depth: the texture pages (texpage & 31) with a marked cell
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
    std::vector<duck_pack::Upload> uploads;
    std::vector<duck_pack::PageSource> page_sources;
    std::deque<std::shared_ptr<duck_pack::Source>> sources;
    uint64_t snapshot_bytes = 0;
    uint64_t palette_record_count = 0;
    std::vector<duck_pack::PendingCopy> pending_copies;
    bool copy_pending = false;
    std::deque<duck_pack::MatchCache> match_caches;
    std::deque<duck_pack::HashCacheEntry> hash_cache;
    duck_pack::CandidateCells cells;
    bool budget_noted = false;
    std::string dump_error;
    std::shared_ptr<duck_pack::DumpHistory> dump_history = std::make_shared<duck_pack::DumpHistory>();
    uint64_t dumped_textures = 0;
    uint32_t draw_counter = 0;
    std::chrono::steady_clock::time_point next_checkpoint = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    duck_pack::Worker worker;
};

namespace duck_pack {

void note(DuckTexturePack& pack, const std::string& text);
// Indexes one file under its key; a second file with the same canonical name marks the first ambiguous.
void add_entry(DuckTexturePack& pack, const DuckTextureKey& key, const std::filesystem::path& path);
// Reads root/config.yaml into the options; every problem is a note.
void read_config(DuckTexturePack& pack);
// The texture page and palette line a cached answer was read from, as in invalidation.
bool match_cache_overlaps(const MatchCache& cache, const Rect& part);
// Sets the stop flag, wakes the worker and joins it; queued dumps are still written.
void stop_worker(DuckTexturePack& pack);
// Starts the worker thread when it is not running; the caller holds the worker's mutex.
void start_worker(Worker& worker);
// Writes one dump job as a PNG published without overwriting; false with the reason.
bool write_dump(const Dump& job, std::string* error);
std::shared_ptr<Source> capture_source(DuckTexturePack& pack, const Rect& r, const uint16_t* vram, uint8_t kind);
std::optional<Rect> query_rect(const HdTextureDrawQuery& q);
// Whether the draw's rectangle r (query_rect) touches a cell where a candidate may be found.
bool may_match(DuckTexturePack& pack, const HdTextureDrawQuery& q, const Rect& r);
// Marks the cells of a cached answer other than none.
void cells_add_answer(DuckTexturePack& pack, const MatchCache& cache);
// The whole search for the draw's parts, from its cached answer where there is one, without the
// cells' shortcut; as duck_texture_pack_match_parts.
int search_parts(DuckTexturePack& pack, const HdTextureDrawQuery& q, const Rect& r, int32_t semi,
                 DuckTextureMatch* parts, uint64_t capacity, uint64_t* count);
// Hands a source's unwritten uses to dumping; true when none is left unwritten.
bool finalize_source(DuckTexturePack& pack, Source& source, bool keep_records);


}  // namespace duck_pack
