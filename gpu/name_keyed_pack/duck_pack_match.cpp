// Name-keyed packs: the replacement parts that cover one textured draw, with their caches and bounds.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "gpu/name_keyed_pack/duck_pack_internal.h"

using duck_pack::Rect;

namespace {

constexpr uint64_t kVramWords = 1024 * 512;
constexpr uint32_t kMaxExaminations = 4096;
constexpr uint32_t kMaxGroups = 4096;
constexpr uint64_t kMaxHashBytes = 4194304;
constexpr size_t kMaxCandidates = 256;
constexpr size_t kMaxParts = 64;
constexpr size_t kMaxMatchCaches = 256;

}  // namespace

std::optional<Rect> duck_pack::query_rect(const HdTextureDrawQuery& q) {
    if (q.vram == nullptr || q.vram_words < kVramWords || q.depth > 2 || q.u_max < q.u_min || q.v_max < q.v_min)
        return std::nullopt;
    if (q.page_x % 64 != 0 || q.page_x >= 1024 || (q.page_y != 0 && q.page_y != 256)) return std::nullopt;
    const uint32_t per_word = 4u >> q.depth;
    if (q.page_x + 256u / per_word > 1024) return std::nullopt;
    const Rect r{static_cast<int32_t>(q.page_x + q.u_min / per_word), static_cast<int32_t>(q.page_y + q.v_min),
                 static_cast<uint32_t>(q.u_max / per_word - q.u_min / per_word + 1),
                 static_cast<uint32_t>(q.v_max - q.v_min + 1)};
    if (r.x + r.w > 1024 || r.y + r.h > 512) return std::nullopt;
    return r;
}

namespace {

using duck_pack::query_rect;

bool same_query(const duck_pack::MatchCache& c, const HdTextureDrawQuery& q, int32_t semi) {
    return c.page_x == q.page_x && c.page_y == q.page_y && c.depth == q.depth && c.u_min == q.u_min &&
           c.u_max == q.u_max && c.v_min == q.v_min && c.v_max == q.v_max && c.clut_x == q.clut_x &&
           c.clut_y == q.clut_y && c.vram == q.vram && c.semi == semi;
}

struct Search {
    DuckTexturePack& pack;
    const HdTextureDrawQuery& q;
    uint32_t per_word;
    uint32_t examinations = 0;
    bool over_budget = false;
    std::vector<DuckTextureMatch> candidates;

    bool examine() {
        if (++examinations > kMaxExaminations) over_budget = true;
        return !over_budget;
    }

    bool palette_matches(const DuckTextureKey& key) const {
        if (q.depth == 2) return key.palette_hash == 0;
        const uint32_t entries = q.depth == 0 ? 16 : 256;
        if (key.palette_min > key.palette_max || key.palette_max >= entries) return false;
        if (q.clut_x % 16 != 0 || q.clut_x >= 1024 || q.clut_y >= 512) return false;
        uint32_t start = q.clut_x, n;
        if (key.palette_min == 0 && key.palette_max == entries - 1) {
            n = std::min(entries, 1024u - q.clut_x);
        } else {
            n = key.palette_max - key.palette_min + 1u;
            if (q.clut_x + key.palette_max > 1023u) return false;
        }
        return duck_texture_hash_words_le(q.vram + size_t{q.clut_y} * 1024 + start, n) == key.palette_hash;
    }

    void offer(uint32_t index, int32_t ox, int32_t oy, const Rect& area) {
        if (candidates.size() >= kMaxCandidates) {
            over_budget = true;
            return;
        }
        const duck_pack::Entry& entry = pack.entries[index];
        const DuckTextureKey& key = entry.key;
        if (!palette_matches(key)) return;
        const int64_t p = per_word;
        const int64_t left = std::max<int64_t>({q.u_min, ox, (area.x - int64_t{q.page_x}) * p});
        const int64_t right = std::min<int64_t>({q.u_max + 1, ox + int64_t{key.region_width},
                                                 (area.x + int64_t{area.w} - q.page_x) * p});
        const int64_t top = std::max<int64_t>({q.v_min, oy, area.y - int64_t{q.page_y}});
        const int64_t bottom = std::min<int64_t>({q.v_max + 1, oy + int64_t{key.region_height},
                                                  area.y + int64_t{area.h} - q.page_y});
        if (left >= right || top >= bottom) return;
        DuckTextureMatch m{};
        m.key = key;
        m.entry = index + 1u;
        m.path = entry.path.c_str();
        m.image_x = ox;
        m.image_y = oy;
        m.image_w = key.region_width;
        m.image_h = key.region_height;
        m.part_x = static_cast<int32_t>(left);
        m.part_y = static_cast<int32_t>(top);
        m.part_w = static_cast<uint16_t>(right - left);
        m.part_h = static_cast<uint16_t>(bottom - top);
        candidates.push_back(m);
    }

    void uploads(const Rect& r) {
        const auto& index = pack.upload_index[q.depth];
        for (const duck_pack::Upload& upload : pack.uploads) {
            if (over_budget) return;
            if (!duck_pack::overlaps(upload.rect, r)) continue;
            const duck_pack::Source& source = *upload.source;
            // A use the cells still count as unused: they are rebuilt at the next draw.
            if (!upload.source->used) pack.cells.valid = false;
            upload.source->used = 1;
            const auto found = index.find(source.hash);
            if (found == index.end()) continue;
            for (const uint32_t i : found->second) {
                if (!examine()) return;
                const DuckTextureKey& key = pack.entries[i].key;
                if (key.source_width != source.rect.w || key.source_height != source.rect.h) continue;
                const Rect region{static_cast<int32_t>(source.rect.x + key.region_x / per_word),
                                  source.rect.y + key.region_y, key.region_width / per_word, key.region_height};
                if (!duck_pack::overlaps(region, r)) continue;
                offer(i, static_cast<int32_t>(key.region_x + per_word * (source.rect.x - q.page_x)),
                      source.rect.y + key.region_y - q.page_y, upload.rect);
            }
        }
    }

    uint64_t group_hash(const Rect& g) {
        for (const duck_pack::HashCacheEntry& e : pack.hash_cache) {
            if (e.vram == q.vram && e.rect.x == g.x && e.rect.y == g.y && e.rect.w == g.w && e.rect.h == g.h) return e.hash;
        }
        const uint64_t hash = duck_texture_hash_rect(q.vram, q.vram_words, g.x, g.y, g.w, g.h);
        if (pack.hash_cache_capacity > 0) {
            if (pack.hash_cache.size() >= pack.hash_cache_capacity) pack.hash_cache.pop_front();
            pack.hash_cache.push_back({g, hash, q.vram});
        }
        return hash;
    }

    bool cached(const Rect& g) const {
        return std::any_of(pack.hash_cache.begin(), pack.hash_cache.end(), [&](const duck_pack::HashCacheEntry& e) {
            return e.vram == q.vram && e.rect.x == g.x && e.rect.y == g.y && e.rect.w == g.w && e.rect.h == g.h;
        });
    }

    void pages(const Rect& r) {
        uint32_t groups = 0;
        uint64_t hash_bytes = 0;
        for (const auto& [rect_key, group] : pack.page_index[q.depth]) {
            if (over_budget) return;
            const Rect g{static_cast<int32_t>(q.page_x + group.x / per_word), static_cast<int32_t>(q.page_y + group.y),
                         group.width / per_word, group.height};
            if (!duck_pack::overlaps(g, r)) continue;
            if (!cached(g)) hash_bytes += 2ull * g.w * g.h;
            if (++groups > kMaxGroups || hash_bytes > kMaxHashBytes) {
                over_budget = true;
                return;
            }
            const auto found = group.by_hash.find(group_hash(g));
            if (found == group.by_hash.end()) continue;
            for (const uint32_t i : found->second) {
                if (!examine()) return;
                offer(i, static_cast<int32_t>(group.x), static_cast<int32_t>(group.y), g);
            }
        }
    }
};

bool same_candidate(const DuckTextureMatch& a, const DuckTextureMatch& b) {
    return a.key.source_kind == b.key.source_kind && a.key.texture_format == b.key.texture_format &&
           a.key.texture_hash == b.key.texture_hash && a.key.palette_hash == b.key.palette_hash &&
           a.key.palette_min == b.key.palette_min && a.key.palette_max == b.key.palette_max &&
           a.image_x == b.image_x && a.image_y == b.image_y && a.image_w == b.image_w && a.image_h == b.image_h &&
           a.part_x == b.part_x && a.part_y == b.part_y && a.part_w == b.part_w && a.part_h == b.part_h;
}

int answer(const duck_pack::MatchCache& cache, DuckTextureMatch* parts, uint64_t capacity, uint64_t* count) {
    if (capacity < cache.parts.size()) return -1;
    if (!cache.parts.empty()) std::memcpy(parts, cache.parts.data(), cache.parts.size() * sizeof(DuckTextureMatch));
    *count = cache.parts.size();
    return cache.result;
}

}  // namespace

int duck_pack::search_parts(DuckTexturePack& pack, const HdTextureDrawQuery& q, const Rect& r, int32_t semi,
                            DuckTextureMatch* parts, uint64_t capacity, uint64_t* count) {
    semi = semi != 0 ? 1 : 0;
    for (const duck_pack::MatchCache& cache : pack.match_caches) {
        if (same_query(cache, q, semi)) return answer(cache, parts, capacity, count);
    }
    try {
        Search search{pack, q, 4u >> q.depth, 0, false, {}};
        search.uploads(r);
        if (!search.over_budget) search.pages(r);

        std::vector<DuckTextureMatch> kept;
        for (const DuckTextureMatch& c : search.candidates) {
            auto same = std::find_if(kept.begin(), kept.end(), [&](const DuckTextureMatch& k) { return same_candidate(k, c); });
            if (same == kept.end()) kept.push_back(c);
            else if (c.key.semi_transparent == semi && same->key.semi_transparent != semi) *same = c;
        }
        duck_pack::MatchCache cache;
        cache.page_x = q.page_x;
        cache.page_y = q.page_y;
        cache.depth = q.depth;
        cache.u_min = q.u_min;
        cache.u_max = q.u_max;
        cache.v_min = q.v_min;
        cache.v_max = q.v_max;
        cache.clut_x = q.clut_x;
        cache.clut_y = q.clut_y;
        cache.vram = q.vram;
        cache.semi = semi;
        const bool ambiguous = std::any_of(kept.begin(), kept.end(),
                                           [&](const DuckTextureMatch& m) { return pack.entries[m.entry - 1].ambiguous; });
        if (search.over_budget || kept.size() > kMaxParts) {
            cache.result = -1;
        } else if (ambiguous) {
            cache.result = 2;
        } else if (kept.empty()) {
            cache.result = 0;
        } else {
            std::stable_sort(kept.begin(), kept.end(), [](const DuckTextureMatch& a, const DuckTextureMatch& b) {
                if (a.key.source_kind != b.key.source_kind) return a.key.source_kind > b.key.source_kind;
                const uint32_t area_a = uint32_t{a.image_w} * a.image_h, area_b = uint32_t{b.image_w} * b.image_h;
                if (area_a != area_b) return area_a > area_b;
                if (a.entry != b.entry) return a.entry < b.entry;
                if (a.part_y != b.part_y) return a.part_y < b.part_y;
                return a.part_x < b.part_x;
            });
            cache.result = 1;
            cache.parts = std::move(kept);
        }
        if (search.over_budget && !pack.budget_noted) {
            duck_pack::note(pack, "page candidate geometry/hash budget exceeded");
            pack.budget_noted = true;
        }
        cache.rect = r;
        if (cache.result != 0) duck_pack::cells_add_answer(pack, cache);
        if (pack.match_caches.size() >= kMaxMatchCaches) pack.match_caches.pop_front();
        pack.match_caches.push_back(std::move(cache));
        return answer(pack.match_caches.back(), parts, capacity, count);
    } catch (const std::bad_alloc&) {
        *count = 0;
        return -1;
    }
}

extern "C" int duck_texture_pack_match_parts(DuckTexturePack* pack, const HdTextureDrawQuery* query, int32_t semi,
                                             DuckTextureMatch* parts, uint64_t capacity, uint64_t* count) {
    if (count == nullptr) return -1;
    *count = 0;
    if (pack == nullptr || query == nullptr || (parts == nullptr && capacity > 0)) return -1;
    const std::optional<Rect> r = query_rect(*query);
    // A draw whose texels touch no cell where a candidate may lie finds none: nothing to search.
    if (!r || !duck_pack::may_match(*pack, *query, *r)) return 0;
    return duck_pack::search_parts(*pack, *query, *r, semi, parts, capacity, count);
}

extern "C" int duck_texture_pack_match_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query, int32_t semi,
                                            DuckTextureMatch* out) {
    if (out == nullptr) return -1;
    *out = DuckTextureMatch{};
    if (pack == nullptr || query == nullptr) return -1;
    DuckTextureMatch parts[kMaxParts];
    uint64_t count = 0;
    const int result = duck_texture_pack_match_parts(pack, query, semi, parts, kMaxParts, &count);
    if (result != 1) return result;
    const DuckTextureMatch* whole = nullptr;
    for (uint64_t i = 0; i < count; ++i) {
        const DuckTextureMatch& p = parts[i];
        if (p.part_x <= query->u_min && p.part_y <= query->v_min && query->u_max < p.part_x + p.part_w &&
            query->v_max < p.part_y + p.part_h) {
            if (whole != nullptr) return 2;
            whole = &p;
        }
    }
    if (whole == nullptr) return 0;
    *out = *whole;
    return 1;
}

extern "C" int duck_texture_pack_match(DuckTexturePack* pack, const HdTextureDrawQuery* query, DuckTextureMatch* out) {
    return duck_texture_pack_match_draw(pack, query, 0, out);
}
