// Hash-named pack matching: which tracked upload and key replace the texels a draw samples.
#include <algorithm>

#include "gpu/textures/hd_texture_pack.h"
#include "gpu/textures/hd_texture_pack_internal.h"

using namespace hd_pack;

namespace {

// The VRAM rectangles a query samples, split at the VRAM edges: at most 16, without allocating.
struct RectList {
    Rect at[16];
    int count = 0;
    const Rect* begin() const { return at; }
    const Rect* end() const { return at + count; }
};

RectList sampled_rects(const HdTextureDrawQuery& q) {
    const int s = q.depth == 0 ? 2 : q.depth == 1 ? 1 : 0;
    struct Range {
        uint32_t lo, hi;
    };
    Range us[2], vs[2];
    int nu = 0, nv = 0;
    if (q.u_max >= q.u_min) us[nu++] = {q.u_min, q.u_max};
    else {
        us[nu++] = {q.u_min, 255};
        us[nu++] = {0, q.u_max};
    }
    if (q.v_max >= q.v_min) vs[nv++] = {q.v_min, q.v_max};
    else {
        vs[nv++] = {q.v_min, 255};
        vs[nv++] = {0, q.v_max};
    }
    RectList rects;
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const uint32_t x = q.page_x + (us[i].lo >> s), y = q.page_y + vs[j].lo;
            const uint32_t w = (us[i].hi >> s) - (us[i].lo >> s) + 1, h = vs[j].hi - vs[j].lo + 1;
            Fragment pieces[4];
            const int n = physical_split(x, y, w, h, pieces);
            for (int k = 0; k < n; ++k) rects.at[rects.count++] = Rect{pieces[k].x, pieces[k].y, pieces[k].w, pieces[k].h};
        }
    }
    return rects;
}

bool overlap(const Rect& a, const Fragment& f) {
    return a.x < f.x + f.w && f.x < a.x + a.w && a.y < f.y + f.h && f.y < a.y + a.h;
}

// True when the fragments together hold every word of every rectangle.
bool covers(const Upload& u, const RectList& rects) {
    if (u.fragments.empty()) return false;
    for (const Rect& rect : rects) {
        std::vector<Rect> left{rect};
        for (const Fragment& f : u.fragments) {
            std::vector<Rect> next;
            for (const Rect& r : left) {
                if (!overlap(r, f)) {
                    next.push_back(r);
                    continue;
                }
                const uint32_t rx1 = r.x + r.w, ry1 = r.y + r.h, fx1 = f.x + f.w, fy1 = f.y + f.h;
                const uint32_t top = std::max(r.y, f.y), bottom = std::min(ry1, fy1);
                if (f.y > r.y) next.push_back(Rect{r.x, r.y, r.w, f.y - r.y});
                if (fy1 < ry1) next.push_back(Rect{r.x, fy1, r.w, ry1 - fy1});
                if (f.x > r.x) next.push_back(Rect{r.x, top, f.x - r.x, bottom - top});
                if (fx1 < rx1) next.push_back(Rect{fx1, top, rx1 - fx1, bottom - top});
            }
            left = std::move(next);
            if (left.empty()) break;
        }
        if (!left.empty()) return false;
    }
    return true;
}

// Whether a tracked upload that the pack has a key for touches a grid cell of the rectangle: only
// such an upload can match, and in play the cells of the common draw hold none (the game's own
// textures are tracked too), however far apart the replaced ones lie.
bool known_in(const HdTexturePack& pack, const Rect& rect) {
    uint32_t c0, c1, r0, r1;
    cell_range(rect, &c0, &c1, &r0, &r1);
    const uint32_t columns = (c1 >= 31 ? ~0u : (1u << (c1 + 1)) - 1) & ~((1u << c0) - 1);
    for (uint32_t row = r0; row <= r1; ++row) {
        if ((pack.known_columns[row] & columns) != 0) return true;
    }
    return false;
}

// Whether such an upload may lie in the page (one to four 64-word page columns by 256 rows): every
// rectangle a draw samples lies inside its page unless the page wraps at the VRAM edge, where any
// such upload counts.
bool page_replaceable(const HdTexturePack& pack, uint32_t page_x, uint32_t page_y, uint32_t depth) {
    if (pack.known_pages == 0) return false;
    const uint32_t first = page_x / 64, count = 1u << depth;
    if (first + count > 16) return true;
    return (pack.known_pages >> (first + (page_y != 0 ? 16 : 0)) & ((1u << count) - 1)) != 0;
}

}  // namespace

extern "C" int hd_texture_pack_page_replaceable(const HdTexturePack* pack, uint16_t texpage) {
    if (pack == nullptr) return 0;
    const uint32_t depth = (texpage >> 7) & 3;
    if (depth == 3) return 1;
    return page_replaceable(*pack, (texpage & 15u) * 64u, (texpage & 0x10) != 0 ? 256u : 0u, depth) ? 1 : 0;
}

extern "C" int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTextureMatch* out) {
    if (out != nullptr) *out = HdTextureMatch{};
    if (pack == nullptr || query == nullptr || query->depth > 2 || query->vram == nullptr ||
        query->vram_words < 524288)
        return -1;
    const HdTextureDrawQuery& q = *query;
    if (!page_replaceable(*pack, q.page_x, q.page_y, q.depth)) return 0;
    const RectList rects = sampled_rects(q);
    // Nor does a draw whose rectangles miss every upload the pack could replace: no cell needs a look.
    bool near = false;
    for (const Rect& r : rects) near = near || known_in(*pack, r);
    if (!near) return 0;

    uint64_t fixed[64];
    size_t count = 0;
    bool overflow = false;
    for (const Rect& rect : rects) {
        uint32_t c0, c1, r0, r1;
        cell_range(rect, &c0, &c1, &r0, &r1);
        for (uint32_t r = r0; r <= r1 && !overflow; ++r) {
            for (uint32_t c = c0; c <= c1 && !overflow; ++c) {
                for (const uint64_t serial : pack->grid[r * kGridColumns + c]) {
                    if (count == 64) {
                        overflow = true;
                        break;
                    }
                    fixed[count++] = serial;
                }
            }
        }
    }
    std::vector<uint64_t> spill;
    const uint64_t* candidates = fixed;
    if (overflow) {
        spill = upload_index_collect(*pack, std::vector<Rect>(rects.begin(), rects.end()));
        candidates = spill.data();
        count = spill.size();
    } else {
        std::sort(fixed, fixed + count);
        count = size_t(std::unique(fixed, fixed + count) - fixed);
    }
    if (count == 0) return 0;

    bool known = false;
    for (size_t i = 0; i < count && !known; ++i) {
        const auto found = pack->upload_by_serial.find(candidates[i]);
        known = found != pack->upload_by_serial.end() && pack->texture_hashes.count(found->second->hash) != 0;
    }
    if (!known) return 0;
    const uint32_t palette = hd_texture_hash_clut(q.vram, size_t(q.vram_words), q.clut_x, q.clut_y, q.depth);

    const EntryRecord* chosen = nullptr;
    const Upload* chosen_upload = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const auto found = pack->upload_by_serial.find(candidates[i]);
        if (found == pack->upload_by_serial.end()) continue;
        const Upload& u = *found->second;
        auto entry = pack->index.find(pack_key(u.hash, palette));
        if (entry == pack->index.end() && q.depth != 2) entry = pack->index.find(pack_key(u.hash, 0xFFFFFFFFu));
        if (entry == pack->index.end()) continue;
        if (!covers(u, rects)) continue;
        if (entry->second.ambiguous || chosen != nullptr) return 2;
        chosen = &entry->second;
        chosen_upload = &u;
    }
    if (chosen == nullptr) return 0;
    if (out != nullptr) {
        const int s = q.depth == 0 ? 2 : q.depth == 1 ? 1 : 0;
        const uint32_t px = (q.page_x + (uint32_t(q.u_min) >> s)) % 1024, py = (q.page_y + q.v_min) % 512;
        out->texture_hash = chosen->texture_hash;
        out->palette_hash = chosen->palette_hash;
        out->path = chosen->path.c_str();
        out->alias = chosen->alias.c_str();
        out->serial = chosen_upload->serial;
        out->upload_width = chosen_upload->width;
        out->upload_height = chosen_upload->height;
        for (const Fragment& f : chosen_upload->fragments) {
            if (f.x <= px && px < f.x + f.w && f.y <= py && py < f.y + f.h) {
                out->origin_x = uint16_t(px - f.x + f.src_x);
                out->origin_y = uint16_t(py - f.y + f.src_y);
                break;
            }
        }
    }
    return 1;
}

extern "C" int hd_texture_pack_match_draw(const HdTexturePack* pack, uint16_t texpage, int clut_x, int clut_y,
                                          uint8_t u_min, uint8_t u_max, uint8_t v_min, uint8_t v_max,
                                          const uint16_t* vram, size_t vram_words, HdTextureMatch* out) {
    if (out != nullptr) *out = HdTextureMatch{};
    const int depth = (texpage >> 7) & 3;
    if (depth == 3) return -1;
    HdTextureDrawQuery q{};
    q.page_x = uint16_t((texpage & 15) * 64);
    q.page_y = (texpage & 0x10) != 0 ? 256 : 0;
    q.depth = uint8_t(depth);
    q.u_min = u_min;
    q.u_max = u_max;
    q.v_min = v_min;
    q.v_max = v_max;
    q.clut_x = uint16_t(clut_x);
    q.clut_y = uint16_t(clut_y);
    q.vram = vram;
    q.vram_words = vram_words;
    return hd_texture_pack_match(pack, &q, out);
}
