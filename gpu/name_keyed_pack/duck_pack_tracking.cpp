// Name-keyed packs: VRAM sources that uploads and copies leave, cut and retired as VRAM is overwritten.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "gpu/name_keyed_pack/duck_pack_internal.h"

using duck_pack::PageSource;
using duck_pack::Rect;
using duck_pack::Source;
using duck_pack::Upload;

namespace {

constexpr uint64_t kVramWords = 1024 * 512;
constexpr size_t kMaxTracked = 8192;

bool vram_valid(const uint16_t* vram, uint64_t words) { return vram != nullptr && words >= kVramWords; }

Rect united(const Rect& a, const Rect& b) {
    if (a.w == 0 || a.h == 0) return b;
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int64_t x1 = std::max<int64_t>(a.x + int64_t{a.w}, b.x + int64_t{b.w});
    const int64_t y1 = std::max<int64_t>(a.y + int64_t{a.h}, b.y + int64_t{b.h});
    return Rect{x0, y0, static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)};
}

Rect intersection(const Rect& a, const Rect& b) {
    const int64_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int64_t x1 = std::min<int64_t>(a.x + int64_t{a.w}, b.x + int64_t{b.w});
    const int64_t y1 = std::min<int64_t>(a.y + int64_t{a.h}, b.y + int64_t{b.h});
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<uint32_t>(x1 - x0),
                static_cast<uint32_t>(y1 - y0)};
}

bool covers(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + int64_t{inner.w} <= outer.x + int64_t{outer.w} &&
           inner.y + int64_t{inner.h} <= outer.y + int64_t{outer.h};
}

uint64_t bytes_of(const Source& source) { return 2ull * source.rect.w * source.rect.h; }

// True when a 4- or 8-bit use of a page source reads its palette from the part.
bool palette_line_overlaps(const PageSource& page, const Rect& part) {
    for (const duck_pack::PaletteRecord& record : page.source->records) {
        if (record.depth > 1) continue;
        if (duck_pack::overlaps(Rect{record.clut_x, record.clut_y, record.palette_size, 1}, part)) return true;
    }
    return false;
}

void drop_source(DuckTexturePack& pack, size_t index) {
    const std::shared_ptr<Source> source = pack.sources[index];
    pack.snapshot_bytes -= bytes_of(*source);
    pack.palette_record_count -= source->records.size();
    pack.sources.erase(pack.sources.begin() + static_cast<std::ptrdiff_t>(index));
}

// Retires the oldest source and everything that refers to it; false when it cannot be finalised.
bool retire_oldest(DuckTexturePack& pack) {
    const std::shared_ptr<Source> oldest = pack.sources.front();
    if (!duck_pack::finalize_source(pack, *oldest, false)) return false;
    std::erase_if(pack.uploads, [&](const Upload& u) { return u.source == oldest; });
    std::erase_if(pack.page_sources, [&](const PageSource& p) { return p.source == oldest; });
    drop_source(pack, 0);
    pack.match_caches.clear();
    pack.cells.valid = false;
    return true;
}

}  // namespace

std::shared_ptr<Source> duck_pack::capture_source(DuckTexturePack& pack, const Rect& r, const uint16_t* vram,
                                                  uint8_t kind) {
    const uint64_t bytes = 2ull * r.w * r.h;
    if (bytes > pack.snapshot_budget) {
        pack.dump_error = "upload snapshot exceeds bounded authoring budget";
        return nullptr;
    }
    while (pack.snapshot_bytes + bytes > pack.snapshot_budget || pack.uploads.size() > kMaxTracked - 1 ||
           pack.sources.size() > kMaxTracked - 1) {
        if (pack.sources.empty() || !retire_oldest(pack)) return nullptr;
    }
    auto source = std::make_shared<Source>();
    source->rect = r;
    source->kind = kind;
    source->owner = &pack;
    source->words.resize(size_t{r.w} * r.h);
    for (uint32_t row = 0; row < r.h; ++row) {
        const uint16_t* from = vram + (size_t(r.y) + row) * 1024 + size_t(r.x);
        std::copy(from, from + r.w, source->words.begin() + static_cast<std::ptrdiff_t>(size_t{row} * r.w));
    }
    source->hash = duck_texture_hash_words_le(source->words.data(), source->words.size());
    pack.snapshot_bytes += bytes;
    pack.sources.push_back(source);
    return source;
}

namespace {

using duck_pack::capture_source;

void retire_unused(DuckTexturePack& pack) {
    std::unordered_set<const Source*> referred;
    for (const Upload& u : pack.uploads) referred.insert(u.source.get());
    for (const PageSource& p : pack.page_sources) referred.insert(p.source.get());
    for (size_t i = 0; i < pack.sources.size();) {
        Source& source = *pack.sources[i];
        if (referred.count(&source) != 0) {
            ++i;
        } else if (duck_pack::finalize_source(pack, source, false)) {
            drop_source(pack, i);
        } else {
            if (pack.dump_error.empty()) pack.dump_error = "texture dump could not be finalized";
            ++i;
        }
    }
}

// Applies one overwritten part to the uploads and page sources; true when any was cut or dropped.
bool invalidate_part(DuckTexturePack& pack, const Rect& part) {
    bool changed = false;
    const bool upload_hit =
        std::any_of(pack.uploads.begin(), pack.uploads.end(), [&](const Upload& u) { return duck_pack::overlaps(u.rect, part); });
    if (upload_hit) {
        std::vector<Upload> kept;
        for (const Upload& u : pack.uploads) {
            if (!duck_pack::overlaps(u.rect, part)) {
                if (kept.size() < kMaxTracked) kept.push_back(u);
                continue;
            }
            changed = true;
            if (u.splits >= pack.config.MaxVRAMWriteSplits || covers(part, u.rect) || kept.size() > kMaxTracked - 4)
                continue;
            const Rect i = intersection(u.rect, part);
            const int64_t u_bottom = u.rect.y + int64_t{u.rect.h}, i_bottom = i.y + int64_t{i.h};
            const int64_t u_right = u.rect.x + int64_t{u.rect.w}, i_right = i.x + int64_t{i.w};
            const Rect pieces[4] = {
                Rect{u.rect.x, u.rect.y, u.rect.w, static_cast<uint32_t>(i.y - u.rect.y)},
                Rect{u.rect.x, static_cast<int32_t>(i_bottom), u.rect.w, static_cast<uint32_t>(u_bottom - i_bottom)},
                Rect{u.rect.x, i.y, static_cast<uint32_t>(i.x - u.rect.x), i.h},
                Rect{static_cast<int32_t>(i_right), i.y, static_cast<uint32_t>(u_right - i_right), i.h},
            };
            for (const Rect& piece : pieces) {
                if (piece.w != 0 && piece.h != 0) kept.push_back(Upload{u.source, piece, u.splits + 1});
            }
        }
        pack.uploads = std::move(kept);
    }
    const size_t pages = pack.page_sources.size();
    std::erase_if(pack.page_sources, [&](const PageSource& p) {
        return duck_pack::overlaps(p.source->rect, part) || palette_line_overlaps(p, part);
    });
    std::erase_if(pack.hash_cache, [&](const duck_pack::HashCacheEntry& e) { return duck_pack::overlaps(e.rect, part); });
    std::erase_if(pack.match_caches, [&](const duck_pack::MatchCache& c) { return duck_pack::match_cache_overlaps(c, part); });
    return changed || pages != pack.page_sources.size();
}

bool touches_tracking(const DuckTexturePack& pack, const Rect& part) {
    for (const Upload& u : pack.uploads)
        if (duck_pack::overlaps(u.rect, part)) return true;
    for (const PageSource& p : pack.page_sources)
        if (duck_pack::overlaps(p.source->rect, part) || palette_line_overlaps(p, part)) return true;
    for (const duck_pack::HashCacheEntry& e : pack.hash_cache)
        if (duck_pack::overlaps(e.rect, part)) return true;
    for (const duck_pack::MatchCache& c : pack.match_caches)
        if (duck_pack::match_cache_overlaps(c, part)) return true;
    return false;
}

}  // namespace

namespace duck_pack {

bool overlaps(const Rect& a, const Rect& b) {
    if (a.w == 0 || a.h == 0 || b.w == 0 || b.h == 0) return false;
    return a.x < b.x + int64_t{b.w} && b.x < a.x + int64_t{a.w} && a.y < b.y + int64_t{b.h} && b.y < a.y + int64_t{a.h};
}

bool match_cache_overlaps(const MatchCache& cache, const Rect& part) {
    static constexpr uint32_t kPageWords[3] = {64, 128, 256};
    if (cache.depth <= 2 && overlaps(Rect{cache.page_x, cache.page_y, kPageWords[cache.depth], 256}, part)) return true;
    if (cache.depth > 1 || cache.clut_x >= 1024) return false;
    const uint32_t width = std::min<uint32_t>(1024u - cache.clut_x, cache.depth == 0 ? 16u : 256u);
    return overlaps(Rect{cache.clut_x, cache.clut_y, width, 1}, part);
}


}  // namespace duck_pack

extern "C" void duck_texture_pack_invalidate(DuckTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (pack == nullptr || w == 0 || h == 0) return;
    if (w > 1024 || h > 512) {
        duck_texture_pack_reset_tracking(pack);
        return;
    }
    x %= 1024;
    y %= 512;
    const uint32_t w0 = std::min(w, 1024 - x), h0 = std::min(h, 512 - y);
    const Rect parts[4] = {Rect{int32_t(x), int32_t(y), w0, h0}, Rect{0, int32_t(y), w - w0, h0},
                           Rect{int32_t(x), 0, w0, h - h0}, Rect{0, 0, w - w0, h - h0}};
    const bool touched = std::any_of(std::begin(parts), std::end(parts),
                                     [&](const Rect& part) { return touches_tracking(*pack, part); });
    if (!touched) return;
    ++pack->revision;
    bool changed = false;
    try {
        for (const Rect& part : parts) {
            if (part.w != 0 && part.h != 0) changed = invalidate_part(*pack, part) || changed;
        }
    } catch (const std::bad_alloc&) {
        // The tracking stays as far as it got.
    }
    if (changed) retire_unused(*pack);
}

extern "C" int duck_texture_pack_track_upload(DuckTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                              const uint16_t* vram, uint64_t vram_words) {
    if (pack == nullptr) return 0;
    duck_texture_pack_invalidate(pack, x, y, w, h);
    if (!vram_valid(vram, vram_words) || w == 0 || h == 0 || uint64_t{x} + w > 1024 || uint64_t{y} + h > 512) return 0;
    const Rect rect{int32_t(x), int32_t(y), w, h};
    try {
        Rect upload_rect = rect;
        if (!pack->uploads.empty()) {
            const Upload& last = pack->uploads.back();
            const Rect& l = last.source->rect;
            const bool below = rect.x == l.x && rect.w == l.w && rect.y == l.y + int64_t{l.h} &&
                               h <= pack->config.MaxVRAMWriteCoalesceHeight;
            const bool right = rect.y == l.y && rect.h == l.h && rect.x == l.x + int64_t{l.w} &&
                               w <= pack->config.MaxVRAMWriteCoalesceWidth;
            if (last.splits == 0 && !last.source->used && (below || right)) {
                upload_rect = united(l, rect);
                pack->uploads.pop_back();
                retire_unused(*pack);
            }
        }
        std::shared_ptr<Source> source = capture_source(*pack, upload_rect, vram, 0);
        if (!source) return 0;
        pack->uploads.push_back(Upload{source, upload_rect, 0});
        pack->match_caches.clear();
        pack->cells.valid = false;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

extern "C" void duck_texture_pack_reset_tracking(DuckTexturePack* pack) {
    if (pack == nullptr) return;
    const bool flushed = duck_texture_pack_flush_dumps(pack, nullptr, 0) == 1;
    pack->uploads.clear();
    pack->page_sources.clear();
    pack->pending_copies.clear();
    pack->copy_pending = false;
    if (flushed) {
        pack->sources.clear();
        pack->snapshot_bytes = 0;
        pack->palette_record_count = 0;
    }
    pack->hash_cache.clear();
    pack->match_caches.clear();
    pack->cells.valid = false;
    ++pack->revision;
}

extern "C" int duck_texture_pack_begin_copy(DuckTexturePack* pack, uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy,
                                            uint32_t w, uint32_t h, const uint16_t* vram, uint64_t vram_words) {
    if (pack == nullptr || !vram_valid(vram, vram_words)) return 0;
    pack->pending_copies.clear();
    pack->copy_pending = false;
    const bool inside = w != 0 && h != 0 && uint64_t{sx} + w <= 1024 && uint64_t{sy} + h <= 512 &&
                        uint64_t{dx} + w <= 1024 && uint64_t{dy} + h <= 512;
    if (!inside) {
        duck_texture_pack_invalidate(pack, dx, dy, w, h);
        return 0;
    }
    const Rect destination{int32_t(dx), int32_t(dy), w, h};
    if (pack->config.ConvertCopiesToWrites) {
        try {
            for (const Upload& u : pack->uploads) {
                if (duck_pack::overlaps(u.rect, destination) && !duck_pack::finalize_source(*pack, *u.source, false))
                    return 0;
            }
            std::vector<Upload> kept;
            for (Upload& u : pack->uploads) {
                if (covers(u.rect, destination)) pack->pending_copies.push_back({u.source->rect, u.rect, u.splits});
                else kept.push_back(std::move(u));
            }
            pack->uploads = std::move(kept);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    duck_texture_pack_invalidate(pack, dx, dy, w, h);
    pack->copy_pending = true;
    return 1;
}

extern "C" int duck_texture_pack_end_copy(DuckTexturePack* pack, const uint16_t* vram, uint64_t vram_words) {
    if (pack == nullptr || !vram_valid(vram, vram_words) || !pack->copy_pending) return 0;
    pack->copy_pending = false;
    pack->cells.valid = false;
    try {
        for (const duck_pack::PendingCopy& copy : pack->pending_copies) {
            std::shared_ptr<Source> source = capture_source(*pack, copy.source_rect, vram, 0);
            if (!source) {
                pack->pending_copies.clear();
                return 0;
            }
            pack->uploads.push_back(Upload{source, copy.upload_rect, copy.splits});
        }
    } catch (const std::bad_alloc&) {
        pack->pending_copies.clear();
        return 0;
    }
    pack->pending_copies.clear();
    pack->match_caches.clear();
    ++pack->revision;
    return 1;
}

extern "C" int duck_texture_pack_copy_tracking(DuckTexturePack* new_pack, const DuckTexturePack* old_pack) {
    if (new_pack == nullptr || old_pack == nullptr) return 0;
    if (new_pack == old_pack) return 1;
    try {
        std::unordered_map<const Source*, std::shared_ptr<Source>> clones;
        std::deque<std::shared_ptr<Source>> sources;
        uint64_t bytes = 0, records = 0;
        const bool same_root = new_pack->root == old_pack->root;
        auto clone_of = [&](const std::shared_ptr<Source>& source) {
            auto found = clones.find(source.get());
            if (found != clones.end()) return found->second;
            auto clone = std::make_shared<Source>(*source);
            clone->owner = new_pack;
            if (!same_root && !clone->records.empty()) clone->pending = 1;
            clones.emplace(source.get(), clone);
            sources.push_back(clone);
            bytes += bytes_of(*clone);
            records += clone->records.size();
            return clone;
        };
        std::vector<Upload> uploads;
        for (const Upload& u : old_pack->uploads) uploads.push_back(Upload{clone_of(u.source), u.rect, u.splits});
        std::vector<PageSource> pages;
        for (const PageSource& p : old_pack->page_sources)
            pages.push_back(PageSource{clone_of(p.source), p.depth, p.clut_x, p.clut_y});
        if (bytes > new_pack->snapshot_budget || duck_texture_pack_flush_dumps(new_pack, nullptr, 0) != 1) return 0;
        new_pack->uploads = std::move(uploads);
        new_pack->page_sources = std::move(pages);
        new_pack->sources = std::move(sources);
        new_pack->snapshot_bytes = bytes;
        new_pack->palette_record_count = records;
        if (same_root) new_pack->dump_history = old_pack->dump_history;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    new_pack->pending_copies.clear();
    new_pack->copy_pending = false;
    new_pack->hash_cache.clear();
    new_pack->match_caches.clear();
    new_pack->cells.valid = false;
    ++new_pack->revision;
    return 1;
}
