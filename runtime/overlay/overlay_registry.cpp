// Overlay units loaded and registered, and the dispatch into them: a unit's function runs only
// while guest RAM holds the bytes it was built from (CRC-32 and delay-slot rule), else the target
// is left to the interpreter with the reason.
#include "runtime/overlay/overlay_registry.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/bios/kernel_bless.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/env_switch.h"
#include "runtime/overlay/diag/overlay_cps_probe.h"
#include "runtime/overlay/diag/overlay_fingerprint.h"
#include "runtime/overlay/diag/overlay_native_ring.h"
#include "runtime/overlay/irq/overlay_irq.h"
#include "runtime/overlay/modtext/overlay_modtext.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_candidate.h"
#include "runtime/overlay/overlay_manifest.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/overlay_services.h"
#include "runtime/overlay/overlay_unit_file.h"
#include "runtime/overlay/shadow/overlay_shadow.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exec_state.h"
#include "runtime/host_span_hooks.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/trace/fntrace.h"

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kRamSpan = 0x800000u;
constexpr int kIdxSlots = 65536;
constexpr int kLazyMissSlots = 16384;

using FlushFn = void (*)(void);


struct LazyRecord {
    int cache_index;
    OverlayManifestEntry entry;
    uint32_t validated_gen;
    uint8_t state;  // 255 unchecked, 0 matches, 1 does not
    int next_entry;   // the next record under the same entry hash
    int next_bundle;  // the next record of the same unit
};

struct PageLink {
    int record;
    int next;
};

struct IdxSlot {
    uint32_t entry;  // physical; 0 = empty
    int first;
};

struct LazyMiss {
    uint32_t target;
    uint32_t code_gen;
    uint32_t lazy_gen;
};

std::vector<OverlayCandidate> s_cand;
IdxSlot s_idx[kIdxSlots];
uint32_t s_exact_entry_bitmap[kRamSpan / 4 / 32];
constexpr int kPages = int(kRamSpan >> 12);
constexpr size_t kRecentRegionCap = 256;

std::vector<LazyRecord> s_lazy_man;
int s_lazy_entry_head[65536];
int s_lazy_bundle_head[OVERLAY_CACHE_IDX_CAP];
std::vector<uint32_t> s_recent_regions;
std::vector<std::string> s_loaded_paths;
FlushFn s_flush[OVERLAY_MAX_LOADED];
int s_owner_count = 0;
LazyMiss s_lazy_miss_cache[kLazyMissSlots];
uint32_t s_code_gen = 1;
uint32_t s_lazy_gen = 1;
FlushFn s_current_flush = nullptr;
int s_nest[64];
int s_depth = 0;
uint32_t s_inprogress = 0;
OverlayRegistryStats s_stats;

void flush_current(uint32_t) {
    if (s_current_flush != nullptr) s_current_flush();
}

void advance_lazy_gen() {
    if (++s_lazy_gen == 0) {
        std::memset(s_lazy_miss_cache, 0, sizeof s_lazy_miss_cache);
        s_lazy_gen = 1;
    }
}

bool range_in_ram(uint32_t start, uint32_t length) {
    const uint32_t phys = start & kPhys;
    return phys < kRamSpan && length != 0 && uint64_t(phys & g_psx_ram_mask) + length <= g_psx_ram_size;
}

void watch_ranges(const OverlayManifestEntry& e) {
    for (int r = 0; r < e.range_count; ++r) {
        if (range_in_ram(e.range_start[r], e.range_len[r])) overlay_watch_set_range(e.range_start[r] & kPhys, e.range_len[r]);
    }
}

void set_exact_bit(uint32_t phys) {
    if (phys < kRamSpan && (phys & 3) == 0) s_exact_entry_bitmap[phys >> 7] |= 1u << ((phys >> 2) & 31);
}

// The live match of a candidate: unchanged pages keep the last answer, else the CRC decides.
bool cand_matches(OverlayCandidate& c) {
    if (c.state == 2) return false;
    const uint32_t sum = overlay_ranges_pagegen_sum(c.range_start, c.range_len, c.range_count);
    if (sum == c.validated_gen) {
        if (c.state == 0) ++s_stats.fast_path;
        return c.state == 0;
    }
    uint32_t crc = 0;
    const bool in_ram = overlay_ranges_live_crc(c.range_start, c.range_len, c.range_count, &crc);
    c.validated_gen = sum;
    overlay_note_resident_crc(crc);
    ++s_stats.rehash_attempts;
    const bool match = in_ram && crc == c.expected_crc && ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count);
    if (!match) ++s_stats.rehash_mismatches;
    if (match) {
        if (c.state != 0) {
            c.state = 0;
            ++s_stats.registered;
            ++s_stats.revalidated;
        }
        return true;
    }
    ++s_stats.stale_checks;
    if (c.state == 0) {
        c.state = 1;
        modtext_note_taken_out(c.range_start, c.range_len, c.range_count);
        ++s_stats.taken_out;
        if (s_stats.registered > 0) --s_stats.registered;
    }
    return false;
}

bool lazy_man_matches(LazyRecord& rec) {
    if (!man_structurally_valid(&rec.entry)) {
        rec.state = 1;
        return false;
    }
    const OverlayManifestEntry& e = rec.entry;
    const uint32_t sum = overlay_ranges_pagegen_sum(e.range_start, e.range_len, e.range_count);
    if (rec.state != 255 && sum == rec.validated_gen) return rec.state == 0;
    uint32_t crc = 0;
    const bool in_ram = overlay_ranges_live_crc(e.range_start, e.range_len, e.range_count, &crc);
    rec.validated_gen = sum;
    overlay_note_resident_crc(crc);
    rec.state = in_ram && crc == e.expected_crc && ranges_delay_slots_hashed(e.range_start, e.range_len, e.range_count) ? 0 : 1;
    return rec.state == 0;
}

int idx_find(uint32_t phys) {
    uint32_t h = (phys * 31153u) & 0xFFFFu;
    for (int i = 0; i < kIdxSlots; ++i, h = (h + 1) & 0xFFFFu) {
        if (s_idx[h].entry == phys) return s_idx[h].first;
        if (s_idx[h].entry == 0) return -1;
    }
    return -1;
}

// Links candidate `ci` into its entry's chain, highest tier first, new before old within a tier.
void idx_link(int ci) {
    OverlayCandidate& c = s_cand[size_t(ci)];
    uint32_t h = (c.entry * 31153u) & 0xFFFFu;
    for (int i = 0; i < kIdxSlots; ++i, h = (h + 1) & 0xFFFFu) {
        if (s_idx[h].entry == 0) {
            s_idx[h] = {c.entry, ci};
            c.next = -1;
            return;
        }
        if (s_idx[h].entry != c.entry) continue;
        int* link = &s_idx[h].first;
        while (*link >= 0 && s_cand[size_t(*link)].tier > c.tier) link = &s_cand[size_t(*link)].next;
        c.next = *link;
        *link = ci;
        return;
    }
}

bool path_loaded(const char* path) {
    for (const std::string& p : s_loaded_paths) {
        if (p == path) return true;
    }
    return false;
}

uint8_t tier_of_path(const char* path) {
    const int idx = overlay_cache_find(path);
    if (idx >= 0) return overlay_cache_entry(idx)->tier;
    uint8_t tier = 0;
    std::string part;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (strcasecmp(part.c_str(), "gcc") == 0) tier = 2;
            else if (tier == 0 && strcasecmp(part.c_str(), "tcc") == 0) tier = 1;
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return tier;
}

std::string manifest_path_of(const char* unit_path) {
    std::string m(unit_path);
    if (m.size() >= 3 && m.compare(m.size() - 3, 3, ".so") == 0) m.replace(m.size() - 3, 3, ".ranges");
    return m;
}

// A unit's manifest as parse_manifest reads it; `entries` is null when there is none.
struct ManifestRead {
    OverlayManifestEntry* entries;
    int count, has_pair, provenance;
    uint64_t pair;
    uint32_t segment;
};

ManifestRead read_manifest(const std::string& man) {
    ManifestRead m{nullptr, 0, 0, 0, 0, 0};
    m.entries = parse_manifest(man.c_str(), &m.count, &m.pair, &m.has_pair, &m.provenance, &m.segment);
    return m;
}

uint32_t lazy_hash(uint32_t entry) { return (entry * 31153u) & 0xFFFFu; }

// A page index: per 4 KiB page of RAM a list of items (records or candidates), appended at the tail.
struct PageIndex {
    int head[kPages];
    int tail[kPages];
    std::vector<PageLink> links;
    size_t cap;
    void clear() {
        std::fill(std::begin(head), std::end(head), -1);
        std::fill(std::begin(tail), std::end(tail), -1);
        links.clear();
    }
    // Links `item` once under every page of the ranges below 8 MiB (the end clamped to the last
    // page); false when the links ran out.
    bool link(int item, const uint32_t* start, const uint32_t* length, int count) {
        std::vector<uint32_t> linked;
        for (int r = 0; r < count; ++r) {
            const uint32_t first = start[r] & kPhys;
            if (first >= kRamSpan || length[r] == 0) continue;
            const uint32_t last = std::min<uint32_t>(uint32_t((uint64_t(first) + length[r] - 1) >> 12), uint32_t(kPages - 1));
            for (uint32_t page = first >> 12; page <= last; ++page) {
                if (std::find(linked.begin(), linked.end(), page) != linked.end()) continue;
                if (links.size() >= cap) return false;
                linked.push_back(page);
                const int at = int(links.size());
                links.push_back({item, -1});
                if (tail[page] >= 0) links[size_t(tail[page])].next = at;
                else head[page] = at;
                tail[page] = at;
            }
        }
        return true;
    }
};

PageIndex s_lazy_pages{{}, {}, {}, 0x80000};
PageIndex s_range_pages{{}, {}, {}, 0x40000};
bool s_range_overflow = false;
uint32_t s_range_gen = 1;

struct RangePc {
    uint32_t key;  // segment OR physical address
    uint32_t gen;  // range-index generation of the answer
    int cand;
};
constexpr int kRangePcSlots = 16384;
RangePc s_range_pc_cache[kRangePcSlots];

void range_pc_cache_clear() {
    for (RangePc& m : s_range_pc_cache) m = {0, 0, -1};
}

void build_lazy_index() {
    std::memset(s_exact_entry_bitmap, 0, sizeof s_exact_entry_bitmap);
    s_lazy_man.clear();
    s_lazy_pages.clear();
    std::fill(std::begin(s_lazy_entry_head), std::end(s_lazy_entry_head), -1);
    std::fill(std::begin(s_lazy_bundle_head), std::end(s_lazy_bundle_head), -1);
    s_stats.lazy_overflow = 0;
    for (int i = 0; i < overlay_cache_count(); ++i) {
        OverlayCacheEntry* ce = overlay_cache_entry(i);
        ce->manifest_entries = 0;
        ce->indexed_entries = 0;
        ce->manifest_ok = 0;
        if (s_stats.lazy_overflow) continue;
        const std::string man = manifest_path_of(ce->path);
        auto [entries, count, has_pair, provenance, pair, segment] = read_manifest(man);
        if (entries == nullptr) continue;
        if (segment != ce->segment) {
            overlay_msg_record("manifest %s names segment 0x%08X, its directory 0x%08X -- left to the interpreter",
                               man.c_str(), unsigned(segment), unsigned(ce->segment));
            delete[] entries;
            continue;
        }
        ce->manifest_ok = 1;
        ce->manifest_entries = count;
        for (int k = 0; k < count && !s_stats.lazy_overflow; ++k) {
            if (entries[k].range_count <= 0) continue;
            set_exact_bit(entries[k].entry & kPhys);
            if (s_lazy_man.size() >= size_t(OVERLAY_LAZY_CAP)) {
                s_stats.lazy_overflow = 1;
                break;
            }
            const int record = int(s_lazy_man.size());
            const uint32_t h = lazy_hash(entries[k].entry);
            s_lazy_man.push_back({i, entries[k], 0, 255, s_lazy_entry_head[h], s_lazy_bundle_head[i]});
            s_lazy_entry_head[h] = record;
            s_lazy_bundle_head[i] = record;
            ++ce->indexed_entries;
            watch_ranges(entries[k]);
            if (!s_lazy_pages.link(record, entries[k].range_start, entries[k].range_len, entries[k].range_count)) {
                s_stats.lazy_overflow = 1;
            }
        }
        delete[] entries;
    }
    for (const OverlayCandidate& c : s_cand) set_exact_bit(c.entry);
    s_stats.lazy_records = int(s_lazy_man.size());
}

bool fully_indexed(const OverlayCacheEntry* ce) {
    return ce->manifest_entries > 0 && ce->manifest_entries == ce->indexed_entries;
}

void load_bios_resident_shards() {
    int loaded = 0;
    int candidates = 0;
    for (int i = 0; i < overlay_cache_count(); ++i) {
        OverlayCacheEntry* ce = overlay_cache_entry(i);
        if (!ce->bios_resident || !fully_indexed(ce) || ce->suppressed || path_loaded(ce->path)) continue;
        const int n = overlay_registry_load(ce->path, nullptr);
        if (n > 0) {
            ++loaded;
            candidates += n;
        }
    }
    if (loaded > 0) {
        overlay_msg_record("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", loaded, candidates);
    }
}

// Whether record a beats record b: higher tier, then later modification time, then greater path.
bool better_unit(const OverlayCacheEntry* a, const OverlayCacheEntry* b) {
    if (b == nullptr) return true;
    if (a->tier != b->tier) return a->tier > b->tier;
    if (a->mtime != b->mtime) return a->mtime > b->mtime;
    return std::strcmp(a->path, b->path) > 0;
}

}  // namespace

uint32_t overlay_registry_region_base(uint32_t phys) {
    uint32_t page = phys >> 12;
    const uint32_t floor_page = g_overlay_region_floor >> 12;
    const uint32_t lowest = phys < 0x10000u ? 0 : page < floor_page ? 16 : floor_page;
    const uint32_t pages = dirty_ram_get_bitmap_word_count() * 32;
    while (page > lowest && page - 1 < pages && (dirty_ram_get_bitmap_word((page - 1) / 32) >> ((page - 1) % 32) & 1u) != 0) {
        --page;
    }
    return page << 12;
}

namespace {

void note_recent_region(uint32_t base) {
    if (s_recent_regions.size() >= kRecentRegionCap) return;
    if (std::find(s_recent_regions.begin(), s_recent_regions.end(), base) == s_recent_regions.end()) {
        s_recent_regions.push_back(base);
    }
}

// Whether a lazy record's entry, segment bits included, is exactly `target`.
bool lazy_record_at(uint32_t target) {
    for (int r = s_lazy_entry_head[lazy_hash(target)]; r >= 0; r = s_lazy_man[size_t(r)].next_entry) {
        if (s_lazy_man[size_t(r)].entry.entry == target) return true;
    }
    return false;
}

bool unit_usable(const OverlayCacheEntry* ce) { return !ce->load_failed && !ce->suppressed && !path_loaded(ce->path); }

// A fully indexed unit each of whose records matches live RAM.
bool unit_complete(int cache_index) {
    if (!fully_indexed(overlay_cache_entry(cache_index))) return false;
    for (int r = s_lazy_bundle_head[cache_index]; r >= 0; r = s_lazy_man[size_t(r)].next_bundle) {
        if (!lazy_man_matches(s_lazy_man[size_t(r)])) return false;
    }
    return true;
}

bool contains(const OverlayManifestEntry& e, uint32_t phys) {
    for (int r = 0; r < e.range_count; ++r) {
        const uint32_t start = e.range_start[r] & kPhys;
        if (phys >= start && phys - start < e.range_len[r]) return true;
    }
    return false;
}

struct LazyChoice {
    OverlayCacheEntry* region = nullptr;    // a unit made for the region of the miss
    OverlayCacheEntry* complete = nullptr;  // a unit whose every entry is in RAM now
};

void consider(LazyChoice& choice, OverlayCacheEntry* ce, int cache_index, uint32_t base) {
    if (ce->region == base && better_unit(ce, choice.region)) choice.region = ce;
    if (better_unit(ce, choice.complete) && unit_complete(cache_index)) choice.complete = ce;
}

// Loads the best cache unit for a miss at (segment, phys): records with exactly that entry first,
// then, for a region without such a record, records whose ranges hold the address.
static bool load_region_unit(uint32_t segment, uint32_t phys);

// A lazy load, timed as a host span with the address as its detail.
bool try_load_region(uint32_t segment, uint32_t phys) {
    const uint64_t start = psx_host_span_begin();
    const bool loaded = load_region_unit(segment, phys);
    psx_host_span_end(PSX_HOST_SPAN_LAZY_LOAD, start, phys);
    return loaded;
}

static bool load_region_unit(uint32_t segment, uint32_t phys) {
    if (!overlay_registry_loads_allowed()) return false;
    const uint32_t base = overlay_registry_region_base(phys);
    note_recent_region(base);
    for (int attempt = 0; attempt < overlay_cache_count(); ++attempt) {
        LazyChoice choice;
        for (int r = s_lazy_entry_head[lazy_hash(segment | phys)]; r >= 0; r = s_lazy_man[size_t(r)].next_entry) {
            LazyRecord& rec = s_lazy_man[size_t(r)];
            if ((rec.entry.entry & kPhys) != phys || (rec.entry.entry & 0xE0000000u) != segment) continue;
            OverlayCacheEntry* ce = overlay_cache_entry(rec.cache_index);
            if (!unit_usable(ce) || !lazy_man_matches(rec)) continue;
            consider(choice, ce, rec.cache_index, base);
        }
        if (phys < kRamSpan && choice.region == nullptr) {
            for (int l = s_lazy_pages.head[phys >> 12]; l >= 0; l = s_lazy_pages.links[size_t(l)].next) {
                LazyRecord& rec = s_lazy_man[size_t(s_lazy_pages.links[size_t(l)].record)];
                if ((rec.entry.entry & kPhys) == phys || (rec.entry.entry & 0xE0000000u) != segment) continue;
                OverlayCacheEntry* ce = overlay_cache_entry(rec.cache_index);
                if (ce->region != base || !unit_usable(ce) || !contains(rec.entry, phys) || !lazy_man_matches(rec)) continue;
                consider(choice, ce, rec.cache_index, base);
            }
        }
        OverlayCacheEntry* chosen = choice.complete;
        if (chosen == nullptr || (choice.region != nullptr && choice.region->tier > chosen->tier)) chosen = choice.region;
        if (chosen == nullptr) return false;
        if (path_loaded(chosen->path) || chosen->load_failed || chosen->suppressed || chosen->manifest_entries == 0) {
            chosen->load_failed = 1;
            continue;
        }
        ++s_stats.lazy_loads;
        if (overlay_registry_load(chosen->path, nullptr) > 0) return true;
        chosen->load_failed = 1;
    }
    return false;
}

bool native_exec_on = true;

int miss(uint32_t target, int reason) {
    const uint32_t phys = target & kPhys;
    ++s_stats.misses[phys < 0x10000u ? 0 : 1][reason];
    if ((target & 0xE0000000u) != 0x80000000u) ++s_stats.segment_alias_interp;
    s_stats.last_miss_target = target;
    s_stats.last_miss_reason = reason;
    return 0;
}

bool kernel_patch(OverlayCandidate& c) {
    if (c.kernel_patch == 0) {
        c.kernel_patch = 1;
        for (int r = 0; r < c.range_count; ++r) {
            if (psx_kernel_patch_range_overlaps(c.range_start[r], c.range_len[r]) != 0) {
                c.kernel_patch = 2;
                break;
            }
        }
    }
    return c.kernel_patch == 2;
}

bool blocked(uint32_t phys);

// Whether a range overlapping the text image holds a word that translated code runs natively.
bool static_text(const OverlayCandidate& c) {
    for (int r = 0; r < c.range_count; ++r) {
        if (dirty_ram_text_ref_overlaps(c.range_start[r], c.range_len[r]) == 0) continue;
        const uint64_t end = uint64_t(c.range_start[r]) + c.range_len[r];
        for (uint64_t w = c.range_start[r] & ~3u; w < end; w += 4) {
            if (psx_game_text_native_ok_full(uint32_t(w) | c.segment) != 0) return true;
        }
    }
    return false;
}

constexpr int kRun = -1;
constexpr int kShadow = -2;

// The run checks of a candidate that matched: the miss reason, kRun, or kShadow when the shadow
// comparison takes the call. A range lookup never starts a shadow run, lets the shadowed
// candidate through and checks the block list for the target too.
int refusal(OverlayCandidate& c, uint32_t target, bool by_range) {
    if (c.device_touch != 0) return 4;
    if (kernel_patch(c)) {
        cps_probe_outcome(CPS_PROBE_KERNEL_PATCH);
        return 11;
    }
    if (static_text(c)) {
        cps_probe_outcome(CPS_PROBE_TRANSLATED_TEXT);
        return 12;
    }
    if (by_range && overlay_shadow_candidate() == &c) {
        cps_probe_outcome(CPS_PROBE_PASSED);
        return kRun;
    }
    if (overlay_shadow_wanted(c, target)) {
        if (!by_range && psx_get_in_exception() == 0) return kShadow;
        overlay_shadow_count_interior_gated();
        return 6;
    }
    if (!native_exec_on || blocked(c.entry) || (by_range && blocked(target & kPhys))) {
        ++s_stats.would_run;
        cps_probe_outcome(CPS_PROBE_NATIVE_REFUSED);
        return 5;
    }
    cps_probe_outcome(CPS_PROBE_PASSED);
    return kRun;
}

// Runs candidate `ci` for `target`; the ring records `ring_entry` (physical).
int native_call(CPUState* cpu, int ci, uint32_t target, uint32_t ring_entry) {
    OverlayCandidate& c = s_cand[size_t(ci)];
    const uint32_t ring_slot = overlay_native_ring_begin(ring_entry, c.expected_crc);
    const uint32_t saved_inprogress = s_inprogress;
    s_inprogress = c.entry;
    ++s_stats.native_calls;
    overlay_native_hot_note(c.entry);
    if (c.entry < 0x10000u) ++s_stats.kernel_native_calls;
    if (s_depth < 64) s_nest[s_depth] = ci;
    ++s_depth;
    overlay_registry_call_unit(cpu, c);
    overlay_post_dispatch_irq_pump(cpu);
    --s_depth;
    overlay_native_ring_returned(ring_slot);
    s_inprogress = saved_inprogress;
    if (overlay_services_take_bad_entry()) {
        --s_stats.native_calls;
        if (c.entry < 0x10000u) --s_stats.kernel_native_calls;
        return miss(target, 8);
    }
    if ((target & 0xE0000000u) != 0x80000000u) ++s_stats.segment_native;
    return 1;
}

std::vector<uint32_t> s_block_list;
uint64_t s_block_hits = 0;

bool blocked(uint32_t phys) {
    for (const uint32_t b : s_block_list) {
        if (b == phys) {
            ++s_block_hits;
            return true;
        }
    }
    return false;
}

std::string s_canonical_root;
bool s_root_checked = false;
bool s_resident_hold = false;  // the next start holds its BIOS-resident units
bool s_resident_held = false;  // the current start holds them until the release

bool published_path_valid(const char* path, std::string* canonical) {
    if (!g_overlay_loader_started || path == nullptr || *path == '\0') return false;
    if (!s_root_checked) {
        s_root_checked = true;
        char buffer[PATH_MAX];
        if (realpath(overlay_cache_root(), buffer) != nullptr) s_canonical_root = buffer;
        else overlay_msg_record("publication rejected: cache root %s does not canonicalize", overlay_cache_root());
    }
    if (s_canonical_root.empty()) return false;
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr || std::strlen(resolved) >= size_t(OVERLAY_PATH_CAP)) return false;
    std::string root = s_canonical_root;
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    const size_t n = root.size();
    if (std::strncmp(resolved, root.c_str(), n) != 0 || (resolved[n] != '/' && resolved[n] != '\\')) return false;
    const char* last = std::strrchr(resolved, '/');
    if (psx_overlay_cache_name_parse(last != nullptr ? last + 1 : resolved, nullptr, nullptr) == 0) return false;
    *canonical = resolved;
    return true;
}

// The checks of a unit before it is opened: its file and folders, then its ABI tag, read from the
// file; false after recording why. A load counts an ABI refusal among the cache's rejections.
bool unit_may_open(const char* path, OverlayUnitFacts* facts, bool count_abi_refusal) {
    if (const std::string why = overlay_unit_inspect(path, facts); !why.empty()) {
        overlay_unit_refusal(why);
        return false;
    }
    if (facts->has_abi && facts->abi == uint32_t(OVERLAY_ABI_TAG)) return true;
    if (count_abi_refusal) overlay_cache_note_abi_rejected();
    overlay_msg_record("ABI/flavor mismatch: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname deletion: %s",
                       unsigned(facts->abi), unsigned(OVERLAY_ABI_TAG), path);
    overlay_msg_mark_stale();
    return false;
}

struct Prepared {
    void* handle;
    char path[OVERLAY_PATH_CAP];
};

}  // namespace

const OverlayRegistryStats* overlay_registry_stats(void) { return &s_stats; }

void overlay_registry_call_unit(CPUState* cpu, OverlayCandidate& c) {
    const int saved_phase = g_exec_phase;
    const FlushFn outer = s_current_flush;
    const PsxOverlayFlushFn outer_hook = g_overlay_flush_pending_cycles;
    if (outer != nullptr) outer();
    s_current_flush = c.owner < OVERLAY_MAX_LOADED ? s_flush[c.owner] : nullptr;
    g_overlay_flush_pending_cycles = s_current_flush != nullptr ? flush_current : nullptr;
    g_exec_phase = 2;
    c.function(cpu);
    if (s_current_flush != nullptr) s_current_flush();
    g_exec_phase = saved_phase;
    s_current_flush = outer;
    g_overlay_flush_pending_cycles = outer_hook;
}

void overlay_registry_blacklist(OverlayCandidate& c) {
    c.state = 2;
    if (s_stats.registered > 0) --s_stats.registered;
}

int overlay_registry_candidate_count(void) { return int(s_cand.size()); }
const OverlayCandidate* overlay_registry_candidate(int index) { return &s_cand[size_t(index)]; }

bool overlay_registry_loads_allowed(void) { return overlay_loads_allowed() != 0; }

void overlay_registry_start(void) {
    g_overlay_loader_started = 0;
    s_cand.clear();
    // Candidates never move: a shadow run holds one across nested dispatches that may load units.
    s_cand.reserve(OVERLAY_CAND_CAP);
    std::memset(s_idx, 0, sizeof s_idx);
    s_loaded_paths.clear();
    std::memset(s_flush, 0, sizeof s_flush);
    s_owner_count = 0;
    std::memset(s_lazy_miss_cache, 0, sizeof s_lazy_miss_cache);
    s_code_gen = 1;
    s_lazy_gen = 1;
    s_stats = OverlayRegistryStats{};
    s_depth = 0;
    s_inprogress = 0;
    s_canonical_root.clear();
    s_root_checked = false;
    loaded_pair_reset();
    s_recent_regions.clear();
    overlay_native_ring_reset();
    overlay_modtext_reset();
    s_range_pages.clear();
    s_range_overflow = false;
    s_range_gen = 1;
    range_pc_cache_clear();
    overlay_loader_callbacks();
    overlay_cache_scan();
    build_lazy_index();
    s_resident_held = s_resident_hold;
    s_resident_hold = false;
    if (!s_resident_held) load_bios_resident_shards();
    g_overlay_loader_started = 1;
}

void overlay_registry_hold_resident(void) { s_resident_hold = true; }

void overlay_registry_release_resident(void) {
    if (!s_resident_held) return;
    s_resident_held = false;
    if (g_overlay_loader_started && overlay_registry_loads_allowed()) load_bios_resident_shards();
}

void overlay_registry_rescan(void) {
    if (!g_overlay_loader_started || !overlay_registry_loads_allowed()) return;
    const uint64_t start = psx_host_span_begin();
    overlay_cache_scan();
    build_lazy_index();
    if (!s_resident_held) load_bios_resident_shards();
    s_recent_regions.clear();
    advance_lazy_gen();
    psx_host_span_end(PSX_HOST_SPAN_LOADER_RESCAN, start, 0);
}

static int load_unit(const char* path, void* handle);

int overlay_registry_load(const char* path, void* handle) {
    const uint64_t start = psx_host_span_begin();
    const int loaded = load_unit(path, handle);
    psx_host_span_end(PSX_HOST_SPAN_UNIT_LOAD, start, 0);
    return loaded;
}

static int load_unit(const char* path, void* handle) {
    const auto refuse = [&](OverlayManifestEntry* entries) {
        if (handle != nullptr) psx_overlay_posix_library_close(handle);
        delete[] entries;
        return 0;
    };
    if (!overlay_registry_loads_allowed()) return refuse(nullptr);
    if (int(s_loaded_paths.size()) >= OVERLAY_MAX_LOADED) {
        overlay_msg_record("*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise "
                           "MAX_LOADED_DLLS.",
                           OVERLAY_MAX_LOADED, path);
        return refuse(nullptr);
    }
    const uint8_t tier = tier_of_path(path);
    const std::string man = manifest_path_of(path);
    auto [entries, count, has_pair, provenance, pair, segment] = read_manifest(man);
    if (entries == nullptr || count == 0) {
        overlay_msg_record("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", man.c_str());
        return refuse(entries);
    }
    const uint32_t folder_segment = overlay_cache_segment_of_path(path);
    if (segment != folder_segment) {
        overlay_msg_record("manifest %s names segment 0x%08X, not its directory's 0x%08X -- DLL left to interpreter",
                           man.c_str(), unsigned(segment), unsigned(folder_segment));
        return refuse(entries);
    }
    const int cache_index = overlay_cache_find(path);
    const bool pair_loaded = has_pair && loaded_pair_find(tier, provenance, pair, entries, count) >= 0;
    if (cache_index >= 0 && !pair_loaded) {
        OverlayCacheEntry* ce = overlay_cache_entry(cache_index);
        const int free_slots = OVERLAY_CAND_CAP - int(s_cand.size());
        if (ce->suppressed) return refuse(entries);
        if (count > free_slots) {
            ce->suppressed = 1;
            s_stats.candidate_overflow += uint64_t(free_slots > 0 ? count : std::max(1, ce->indexed_entries ? ce->indexed_entries : count));
            overlay_msg_record("*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, %d slots "
                               "remain); native coverage is falling back to the interpreter",
                               OVERLAY_CAND_CAP, path, count, free_slots);
            return refuse(entries);
        }
    }
    // Nothing of the unit runs before its file, folders, ABI tag and pair id have been checked.
    OverlayUnitFacts facts;
    if (!unit_may_open(path, &facts, true)) return refuse(entries);
    if (facts.has_pair_id != (has_pair != 0) || (facts.has_pair_id && facts.pair_id != pair)) {
        overlay_msg_record("DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in "
                           "progress)",
                           path);
        return refuse(entries);
    }
    if (handle == nullptr) {
        char error[256];
        handle = psx_overlay_posix_library_open(path, error, sizeof error);
        if (handle == nullptr) {
            overlay_msg_record("dlopen(%s) failed: %s", path, error);
            return refuse(entries);
        }
    }
    using InitFn = void (*)(const OverlayLoaderCallbacks*);
    const InitFn init = reinterpret_cast<InitFn>(psx_overlay_posix_library_symbol(handle, "overlay_init"));
    if (init == nullptr) {
        overlay_msg_record("no overlay_init in %s", path);
        return refuse(entries);
    }
    std::vector<void (*)(CPUState*)> functions(size_t(count), nullptr);
    for (int k = 0; k < count; ++k) {
        functions[size_t(k)] = reinterpret_cast<void (*)(CPUState*)>(psx_overlay_posix_library_entry(handle, entries[k].entry));
        if (functions[size_t(k)] == nullptr) {
            overlay_msg_record("manifest/export mismatch in %s: missing func_%08X -- rejecting whole DLL", path,
                               unsigned(entries[k].entry));
            return refuse(entries);
        }
    }
    const FlushFn flush = reinterpret_cast<FlushFn>(psx_overlay_posix_library_symbol(handle, "overlay_flush_cycles"));
    if (flush == nullptr) {
        overlay_msg_record("no ABI-v11 cycle flush export in %s", path);
        return refuse(entries);
    }
    if (pair_loaded) {
        ++s_stats.pair_aliases;
        overlay_msg_record("validated duplicate overlay pair in %s -- reusing canonical candidate bundle", path);
        psx_overlay_posix_library_close(handle);
        delete[] entries;
        s_loaded_paths.push_back(path);
        advance_lazy_gen();
        return -1;
    }
    const int owner = s_owner_count;
    if (owner >= OVERLAY_MAX_LOADED) {
        overlay_msg_record("overlay DLL owner table full for %s", path);
        return refuse(entries);
    }
    // A pair is registered whole or not at all.
    if (has_pair && count > OVERLAY_CAND_CAP - int(s_cand.size())) {
        s_stats.candidate_overflow += uint64_t(count);
        overlay_msg_record("*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest candidates); "
                           "native coverage is falling back to the interpreter",
                           OVERLAY_CAND_CAP, path, count);
        return refuse(entries);
    }
    init(overlay_loader_callbacks());
    s_flush[owner] = flush;
    ++s_owner_count;
    int registered = 0;
    uint64_t dropped = 0;
    for (int k = 0; k < count; ++k) {
        const OverlayManifestEntry& e = entries[k];
        if (e.entry == 0 || e.range_count < 1) continue;
        if (s_cand.size() >= size_t(OVERLAY_CAND_CAP)) {
            ++dropped;
            ++s_stats.candidate_overflow;
            continue;
        }
        if (!man_structurally_valid(&e)) continue;
        OverlayCandidate c{};
        c.entry = e.entry & kPhys;
        c.segment = e.entry & 0xE0000000u;
        c.function = functions[size_t(k)];
        c.range_count = e.range_count;
        for (int r = 0; r < e.range_count; ++r) {
            c.range_start[r] = e.range_start[r] & kPhys;
            c.range_len[r] = e.range_len[r];
        }
        c.expected_crc = e.expected_crc;
        c.owner = owner;
        c.tier = tier;
        watch_ranges(e);
        // The first check registers it, valid or stale; a later match is a revalidation.
        uint32_t crc = 0;
        const bool in_ram = overlay_ranges_live_crc(c.range_start, c.range_len, c.range_count, &crc);
        c.validated_gen = overlay_ranges_pagegen_sum(c.range_start, c.range_len, c.range_count);
        overlay_note_resident_crc(crc);
        c.state = in_ram && crc == c.expected_crc && ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count) ? 0 : 1;
        if (c.state == 0) ++s_stats.registered;
        s_cand.push_back(c);
        const int ci = int(s_cand.size()) - 1;
        idx_link(ci);
        set_exact_bit(c.entry);
        if (!s_range_overflow && !s_range_pages.link(ci, c.range_start, c.range_len, c.range_count)) s_range_overflow = true;
        if (++s_range_gen == 0) s_range_gen = 1;
        ++registered;
    }
    if (has_pair && registered == count) loaded_pair_commit(tier, provenance, pair, entries, count);
    if (dropped == 0) {
        overlay_msg_record("loaded %s -> %d manifest candidates", path, registered);
    } else {
        overlay_msg_record("*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native coverage "
                           "is falling back to the interpreter. Raise CAND_CAP.",
                           OVERLAY_CAND_CAP, path, registered, (unsigned long long)dropped);
    }
    delete[] entries;
    if (registered == 0) {
        s_flush[owner] = nullptr;
        psx_overlay_posix_library_close(handle);
        return 0;
    }
    advance_lazy_gen();
    s_loaded_paths.push_back(path);
    s_stats.loaded_units = int(s_loaded_paths.size());
    s_stats.candidates = int(s_cand.size());
    return registered;
}

void overlay_registry_revalidate_all(void) {
    for (OverlayCandidate& c : s_cand) c.validated_gen += 0x80000000u;
    for (LazyRecord& r : s_lazy_man) r.validated_gen += 0x80000000u;
}

void overlay_registry_note_code_write(void) {
    if (++s_code_gen == 0) {
        std::memset(s_lazy_miss_cache, 0, sizeof s_lazy_miss_cache);
        s_code_gen = 1;
    }
}

void overlay_registry_clear_lazy_miss(void) {
    advance_lazy_gen();
    s_recent_regions.clear();
}

int overlay_registry_range_links(void) { return int(s_range_pages.links.size()); }
int overlay_registry_range_overflow(void) { return s_range_overflow ? 1 : 0; }

int overlay_registry_recent_regions(uint32_t* out, int capacity) {
    for (size_t i = 0; out != nullptr && i < s_recent_regions.size() && int(i) < capacity; ++i) out[i] = s_recent_regions[i];
    return int(s_recent_regions.size());
}
uint32_t overlay_registry_lazy_gen(void) { return s_lazy_gen; }

void overlay_registry_active_write_check(uint32_t address, uint32_t width) {
    const uint32_t lo = address & kPhys;
    for (int d = 0; d < s_depth && d < 64; ++d) {
        OverlayCandidate& c = s_cand[size_t(s_nest[d])];
        if (c.state == 2) continue;
        for (int r = 0; r < c.range_count; ++r) {
            if (lo < c.range_start[r] + c.range_len[r] && c.range_start[r] < lo + width) {
                c.state = 2;
                ++s_stats.blacklisted;
                s_stats.blacklist_store_pc = g_debug_last_store_pc;
                s_stats.blacklist_address = address;
                s_stats.blacklist_length = width;
                if (s_stats.registered > 0) --s_stats.registered;
                overlay_msg_record("blacklist self-mod entry 0x%08X (write 0x%08X)", unsigned(c.segment | c.entry),
                                   unsigned(address));
                break;
            }
        }
    }
}

void overlay_registry_set_native_exec(int on) { native_exec_on = on != 0; }

int overlay_registry_block_add(uint32_t address) {
    const uint32_t phys = address & kPhys;
    for (const uint32_t b : s_block_list) {
        if (b == phys) return int(s_block_list.size());
    }
    if (s_block_list.size() >= 64) return -1;
    s_block_list.push_back(phys);
    return int(s_block_list.size());
}
void overlay_registry_block_clear(void) { s_block_list.clear(); }
int overlay_registry_block_list(uint32_t* out, int capacity, uint64_t* hits) {
    for (size_t i = 0; i < s_block_list.size() && int(i) < capacity; ++i) out[i] = s_block_list[i];
    if (hits != nullptr) *hits = s_block_hits;
    return int(s_block_list.size());
}
uint32_t overlay_registry_in_progress(void) { return s_inprogress; }
extern "C" uint32_t overlay_loader_native_inprogress(void) { return s_inprogress; }
extern "C" uint64_t overlay_loader_native_block_hits(void) { return s_block_hits; }

extern "C" void overlay_loader_native_nesting(int* depth, uint32_t* entry) {
    if (depth != nullptr) *depth = s_depth;
    if (entry != nullptr) *entry = s_inprogress;
}

extern "C" void overlay_loader_set_native_nesting(int depth, uint32_t entry) {
    if (depth >= 0 && depth <= 64) s_depth = depth;
    s_inprogress = entry;
}

extern "C" int overlay_loader_has_cached_crc(uint32_t region, uint32_t crc) {
    if (!g_overlay_loader_started) return 0;
    for (int i = 0; i < overlay_cache_count(); ++i) {
        const OverlayCacheEntry* ce = overlay_cache_entry(i);
        if (ce->region == region && ce->region_crc == crc && ce->manifest_ok && !ce->load_failed && unit_complete(i)) return 1;
    }
    return 0;
}
extern "C" uint32_t overlay_loader_get_inprogress(void) { return s_inprogress; }

bool overlay_registry_innermost_covers(uint32_t address) {
    if (s_depth <= 0 || s_depth > 64) return false;
    const OverlayCandidate& c = s_cand[size_t(s_nest[s_depth - 1])];
    if ((address & 0xE0000000u) != c.segment) return false;
    const uint32_t phys = address & kPhys;
    for (int r = 0; r < c.range_count; ++r) {
        if (phys - c.range_start[r] < c.range_len[r]) return true;
    }
    return false;
}

extern "C" int overlay_loader_get_native_exec(void) { return native_exec_on ? 1 : 0; }

extern "C" int overlay_loader_is_candidate(uint32_t address) {
    const uint32_t phys = address & kPhys;
    if (!g_overlay_loader_started || phys >= kRamSpan || (phys & 3) != 0) return 0;
    return (s_exact_entry_bitmap[phys >> 7] >> ((phys >> 2) & 31)) & 1;
}

extern "C" {
int g_overlay_loader_started = 0;
int g_psx_cps_mode = 0;
}

namespace {

// Range matching: the candidate's segment, a range holding the address, its entry at the lowest
// range start, a dirty address in a page taken out too often, then the live match.
bool range_candidate_matches(OverlayCandidate& c, uint32_t segment, uint32_t phys) {
    if (c.state == 2 || c.segment != segment) return false;
    bool inside = false;
    uint32_t lowest = 0xFFFFFFFFu;
    for (int r = 0; r < c.range_count; ++r) {
        if (phys - c.range_start[r] < c.range_len[r]) inside = true;
        lowest = std::min(lowest, c.range_start[r]);
    }
    if (!inside || c.entry != lowest || modtext_taken_out_refused(phys) != 0) return false;
    return cand_matches(c);
}

bool covers(const OverlayCandidate& c, uint32_t phys) {
    for (int r = 0; r < c.range_count; ++r) {
        if (phys - c.range_start[r] < c.range_len[r]) return true;
    }
    return false;
}

// Whether `a` is preferred over the best so far: higher tier, then higher index.
bool better(int a, int best) {
    if (best < 0) return true;
    const uint8_t ta = s_cand[size_t(a)].tier;
    const uint8_t tb = s_cand[size_t(best)].tier;
    return ta != tb ? ta > tb : a > best;
}

void probe_lookup(uint32_t phys, int ci) {
    if (cps_probe_address() != phys || phys == 0) return;
    int covering = 0;
    for (const OverlayCandidate& c : s_cand) {
        if (c.state != 2 && covers(c, phys)) ++covering;
    }
    const OverlayCandidate* found = ci >= 0 ? &s_cand[size_t(ci)] : nullptr;
    cps_probe_lookup(phys, ci, found != nullptr ? found->entry : 0, found != nullptr ? found->range_count : -1, covering);
}

}  // namespace

extern "C" int overlay_find_by_range(uint32_t segment, uint32_t phys) {
    if (!g_overlay_loader_started || phys >= kRamSpan) return -1;
    const uint32_t key = segment | phys;
    RangePc& memo = s_range_pc_cache[(key * 14769u) & (kRangePcSlots - 1)];
    if (memo.key == key && memo.gen == s_range_gen && memo.cand >= 0 &&
        range_candidate_matches(s_cand[size_t(memo.cand)], segment, phys)) {
        probe_lookup(phys, memo.cand);
        return memo.cand;
    }
    int best = -1;
    if (s_range_overflow) {
        for (int ci = 0; ci < int(s_cand.size()); ++ci) {
            if (better(ci, best) && range_candidate_matches(s_cand[size_t(ci)], segment, phys)) best = ci;
        }
    } else {
        for (int at = s_range_pages.head[phys >> 12]; at >= 0; at = s_range_pages.links[size_t(at)].next) {
            const int ci = s_range_pages.links[size_t(at)].record;
            if (better(ci, best) && range_candidate_matches(s_cand[size_t(ci)], segment, phys)) best = ci;
        }
    }
    memo = {key, s_range_gen, best};
    probe_lookup(phys, best);
    return best;
}

extern "C" int overlay_loader_dispatch(CPUState* cpu, uint32_t target) {
    if (!g_overlay_loader_started) return 0;
    const uint32_t phys = target & kPhys;
    const uint32_t segment = target & 0xE0000000u;
    if (modtext_taken_out_refused(phys)) return miss(target, 9);
    if (!tier_native_allowed(phys)) return miss(target, 5);
    if (segment != 0 && segment != 0x80000000u && segment != 0xA0000000u) return miss(target, 3);
    // A mod's function-entry hook runs first: the caller interprets, and its transfer runs the hook.
    if (psx_mod_entry_hooked(target)) return miss(target, 5);
    const bool has_record = lazy_record_at(target);
    const bool in_window = lazy_load_window_contains(phys, has_record) != 0;
    LazyMiss& cached = s_lazy_miss_cache[(target >> 2) & (kLazyMissSlots - 1)];
    if (in_window && cached.target == target && cached.code_gen == s_code_gen && cached.lazy_gen == s_lazy_gen) {
        return miss(target, 0);
    }
    bool may_load = true;
    for (;;) {
        bool stale_seen = false;
        int chosen = -1;
        for (int ci = idx_find(phys); ci >= 0; ci = s_cand[size_t(ci)].next) {
            OverlayCandidate& c = s_cand[size_t(ci)];
            if (c.segment != segment || c.state == 2) continue;
            if (cand_matches(c)) {
                chosen = ci;
                break;
            }
            stale_seen = true;
        }
        if (chosen >= 0) {
            const int reason = refusal(s_cand[size_t(chosen)], target, false);
            if (reason == kShadow) {
                run_shadow_diff(cpu, &s_cand[size_t(chosen)], target);
                return 1;
            }
            return reason >= 0 ? miss(target, reason) : native_call(cpu, chosen, target, phys);
        }
        if (g_psx_cps_mode != 0) {
            const int ci = overlay_find_by_range(segment, phys);
            if (ci >= 0) {
                const bool valid = cand_matches(s_cand[size_t(ci)]);
                cps_probe_validated(valid);
                if (!valid) {
                    cps_probe_outcome(CPS_PROBE_NOT_VALIDATED);
                } else {
                    const int reason = refusal(s_cand[size_t(ci)], target, true);
                    // A diverged candidate still lets a unit be loaded for the target.
                    if (reason >= 0 && reason != 4) return miss(target, reason);
                    if (reason < 0) {
                        // The unit resumes at the target, inside its function.
                        cpu->pc = target;
                        return native_call(cpu, ci, target, phys);
                    }
                }
            }
        }
        if (may_load && in_window && try_load_region(segment, phys)) {
            modtext_note_load(phys);
            may_load = false;
            continue;
        }
        if (!in_window) return miss(target, modtext_load_bound_miss(phys, has_record) ? 10 : 3);
        cached = {target, s_code_gen, s_lazy_gen};
        return miss(target, stale_seen ? 2 : 1);
    }
}

namespace {

// A target the loader knows: an indexed candidate of its segment, or a lazy record entered there.
bool known_target(uint32_t target) {
    const uint32_t segment = target & 0xE0000000u;
    for (int ci = idx_find(target & kPhys); ci >= 0; ci = s_cand[size_t(ci)].next) {
        if (s_cand[size_t(ci)].segment == segment) return true;
    }
    return lazy_record_at(target);
}

int s_unit_defer = -1;

}  // namespace

extern "C" int overlay_unit_defer_enabled(void) {
    if (s_unit_defer < 0) {
        const char* value = env_switch_text("PSX_OVERLAY_UNIT_DEFER");
        s_unit_defer = value != nullptr && (value[0] == '0' || value[0] == 'n' || value[0] == 'N') ? 0 : 1;
    }
    return s_unit_defer;
}

extern "C" int overlay_loader_call_native(CPUState* cpu, uint32_t target) {
    if (!g_overlay_loader_started || !native_exec_on) return 0;
    const uint32_t segment = target & 0xE0000000u;
    if (segment != 0 && segment != 0x80000000u && segment != 0xA0000000u) return 0;
    if (!known_target(target)) return 0;
    const bool fingerprint = overlay_fp_enabled() != 0;
    uint32_t entry[OVERLAY_FP_REGS];
    if (fingerprint) overlay_regs_snap(entry, cpu);
    const bool defer = overlay_unit_defer_enabled() != 0;
    if (defer) ++g_call_unit_depth;
    const int ran = overlay_loader_dispatch(cpu, target);
    if (defer) --g_call_unit_depth;
    if (ran && fingerprint) overlay_fp_log(target, entry, cpu, 1);
    return ran;
}

int overlay_registry_lazy_records_at(uint32_t address, OverlayLazyView* out, int capacity) {
    int count = 0;
    if (!g_overlay_loader_started) return 0;
    for (int r = s_lazy_entry_head[lazy_hash(address)]; r >= 0; r = s_lazy_man[size_t(r)].next_entry) {
        const LazyRecord& rec = s_lazy_man[size_t(r)];
        if ((rec.entry.entry & kPhys) != (address & kPhys)) continue;
        if (count < capacity && out != nullptr) out[count] = {r, rec.cache_index, &rec.entry};
        ++count;
    }
    return count;
}

bool overlay_registry_path_loaded(const char* path) { return path_loaded(path); }

extern "C" void* overlay_loader_prepare_published(const char* path) {
    std::string canonical;
    if (!published_path_valid(path, &canonical)) return nullptr;
    Prepared* prepared = static_cast<Prepared*>(std::calloc(1, sizeof(Prepared)));
    if (prepared == nullptr) return nullptr;
    std::snprintf(prepared->path, sizeof prepared->path, "%s", canonical.c_str());
    OverlayUnitFacts facts;
    if (!unit_may_open(prepared->path, &facts, false)) {
        std::free(prepared);
        return nullptr;
    }
    char error[256];
    prepared->handle = psx_overlay_posix_library_open(prepared->path, error, sizeof error);
    if (prepared->handle == nullptr) {
        overlay_msg_record("dlopen(%s) failed: %s", prepared->path, error);
        std::free(prepared);
        return nullptr;
    }
    return prepared;
}

extern "C" int overlay_loader_commit_published(void* opaque) {
    Prepared* prepared = static_cast<Prepared*>(opaque);
    if (prepared == nullptr) return 0;
    const uint64_t start = psx_host_span_begin();
    std::string canonical;
    int result = 0;
    if (!overlay_registry_loads_allowed() || !published_path_valid(prepared->path, &canonical) ||
        path_loaded(canonical.c_str())) {
        psx_overlay_posix_library_close(prepared->handle);
    } else {
        result = overlay_registry_load(canonical.c_str(), prepared->handle);
    }
    std::free(prepared);
    psx_host_span_end(PSX_HOST_SPAN_PUBLISH_COMMIT, start, 0);
    return result;
}

extern "C" void overlay_loader_discard_prepared(void* opaque) {
    Prepared* prepared = static_cast<Prepared*>(opaque);
    if (prepared == nullptr) return;
    psx_overlay_posix_library_close(prepared->handle);
    std::free(prepared);
}
