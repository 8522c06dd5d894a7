// Name-keyed packs: the grid cells where a draw may find a candidate, so that a draw far from them
// skips the search.
#include <algorithm>

#include "gpu/name_keyed_pack/duck_pack_internal.h"

namespace {

using duck_pack::CandidateCells;
using duck_pack::Rect;

constexpr uint32_t kCellWords = 32, kCellLines = 16;

// The columns first .. last as bits.
uint32_t column_bits(uint32_t first, uint32_t last) {
    return (last >= 31 ? ~0u : (1u << (last + 1)) - 1) & ~((1u << first) - 1);
}

void mark(uint32_t* rows, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const uint32_t columns = column_bits(x / kCellWords, (x + w - 1) / kCellWords);
    for (uint32_t row = y / kCellLines; row <= (y + h - 1) / kCellLines; ++row) rows[row] |= columns;
}

bool touches(const uint32_t* rows, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const uint32_t columns = column_bits(x / kCellWords, (x + w - 1) / kCellWords);
    for (uint32_t row = y / kCellLines; row <= (y + h - 1) / kCellLines; ++row) {
        if ((rows[row] & columns) != 0) return true;
    }
    return false;
}

// Which pages of the depth (bit page_x / 64, plus 16 for page_y 256) hold a marked cell; a page
// that passes the VRAM's right edge holds no draw's texels.
void summarize(CandidateCells& cells, uint32_t depth) {
    const uint32_t columns = 2u << depth;
    bool any_page_cell = false;
    for (const uint32_t row : cells.pages[depth]) any_page_cell = any_page_cell || row != 0;
    uint32_t bits = 0;
    for (uint32_t page = 0; page < 32; ++page) {
        const uint32_t first = (page & 15) * 2, top = page < 16 ? 0 : 16;
        if (first + columns > 32) continue;
        const uint32_t mask = column_bits(first, first + columns - 1);
        bool any = any_page_cell;
        for (uint32_t row = top; row < top + 16 && !any; ++row) any = (cells.uploads[depth][row] & mask) != 0;
        if (any) bits |= 1u << page;
    }
    cells.page_bits[depth] = bits;
}

void rebuild(DuckTexturePack& pack) {
    CandidateCells& cells = pack.cells;
    cells = CandidateCells{};
    for (const duck_pack::Upload& u : pack.uploads) {
        const Rect& r = u.rect;
        if (r.w == 0 || r.h == 0 || r.x < 0 || r.y < 0 || r.x + int64_t{r.w} > 1024 || r.y + int64_t{r.h} > 512) continue;
        for (uint32_t depth = 0; depth < 3; ++depth) {
            if (!u.source->used || pack.upload_index[depth].count(u.source->hash) != 0)
                mark(cells.uploads[depth], uint32_t(r.x), uint32_t(r.y), r.w, r.h);
        }
    }
    for (const duck_pack::MatchCache& cache : pack.match_caches) {
        if (cache.result != 0) duck_pack::cells_add_answer(pack, cache);
    }
    for (uint32_t depth = 0; depth < 3; ++depth) {
        const uint32_t per_word = 4u >> depth, page_words = 256u / per_word;
        for (const auto& [rect_key, group] : pack.page_index[depth]) {
            const uint32_t x = group.x / per_word, w = group.width / per_word;
            if (w == 0 || group.height == 0 || x >= page_words || group.y >= 256) continue;
            mark(cells.pages[depth], x, group.y, std::min(w, page_words - x), std::min(group.height, 256u - group.y));
        }
    }
    for (uint32_t depth = 0; depth < 3; ++depth) summarize(cells, depth);
    cells.valid = true;
}

}  // namespace

void duck_pack::cells_add_answer(DuckTexturePack& pack, const MatchCache& cache) {
    const Rect& r = cache.rect;
    if (cache.depth >= 3 || r.w == 0 || r.h == 0) return;
    mark(pack.cells.uploads[cache.depth], uint32_t(r.x), uint32_t(r.y), r.w, r.h);
    summarize(pack.cells, cache.depth);
}

bool duck_pack::may_match(DuckTexturePack& pack, const HdTextureDrawQuery& q, const Rect& r) {
    if (!pack.cells.valid) rebuild(pack);
    const CandidateCells& cells = pack.cells;
    return touches(cells.uploads[q.depth], uint32_t(r.x), uint32_t(r.y), r.w, r.h) ||
           touches(cells.pages[q.depth], uint32_t(r.x) - q.page_x, uint32_t(r.y) - q.page_y, r.w, r.h);
}

extern "C" int duck_texture_pack_page_may_match(DuckTexturePack* pack, uint16_t texpage) {
    if (pack == nullptr) return 0;
    const uint32_t depth = (texpage >> 7) & 3;
    if (depth == 3) return 1;
    if (!pack->cells.valid) rebuild(*pack);
    return (pack->cells.page_bits[depth] >> (texpage & 31)) & 1;
}
