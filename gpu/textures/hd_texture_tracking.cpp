// Hash-named pack upload tracking: surviving fragments of each upload, the upload grid, and the
// "HDT1" blob that carries the tracking across reloads and savestates.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gpu/textures/hd_texture_pack.h"
#include "gpu/textures/hd_texture_pack_internal.h"

namespace hd_pack {

namespace {

constexpr uint32_t kMaxUploads = 8192;
constexpr uint64_t kMaxFragments = 262144;
constexpr uint64_t kMaxBlob = uint64_t(8) << 20;

uint16_t upload_index_cell(uint32_t column, uint32_t row) { return uint16_t(row * kGridColumns + column); }

void upload_index_clear(HdTexturePack& pack) {
    for (auto& cell : pack.grid) cell.clear();
    for (uint16_t& count : pack.known_uploads) count = 0;
    for (uint32_t& columns : pack.known_columns) columns = 0;
    pack.known_pages = 0;
    pack.upload_by_serial.clear();
    for (Upload& u : pack.uploads) u.cells.clear();
}

// Sets or clears the page bit of `cell` after its column bit changed.
void known_page_update(HdTexturePack& pack, uint16_t cell) {
    const uint32_t column = cell % kGridColumns, half = cell / kGridColumns / 8;
    const uint32_t pair = 3u << (column & ~1u);  // the page's two cell columns
    bool any = false;
    for (uint32_t row = half * 8; row < half * 8 + 8; ++row) any = any || (pack.known_columns[row] & pair) != 0;
    const uint32_t bit = 1u << (column / 2 + half * 16);
    pack.known_pages = any ? pack.known_pages | bit : pack.known_pages & ~bit;
}

void upload_index_add(HdTexturePack& pack, Upload& upload) {
    if (upload.fragments.empty() || upload.bounds.w == 0 || upload.bounds.h == 0) return;
    pack.upload_by_serial[upload.serial] = &upload;
    const bool known = pack.texture_hashes.count(upload.hash) != 0;
    uint32_t c0, c1, r0, r1;
    cell_range(upload.bounds, &c0, &c1, &r0, &r1);
    for (uint32_t r = r0; r <= r1; ++r) {
        for (uint32_t c = c0; c <= c1; ++c) {
            const uint16_t cell = upload_index_cell(c, r);
            pack.grid[cell].push_back(upload.serial);
            upload.cells.push_back(cell);
            if (known && pack.known_uploads[cell]++ == 0) {
                pack.known_columns[r] |= 1u << c;
                known_page_update(pack, cell);
            }
        }
    }
}

void upload_index_remove(HdTexturePack& pack, Upload& upload) {
    const bool known = pack.texture_hashes.count(upload.hash) != 0;
    for (const uint16_t cell : upload.cells) {
        auto& list = pack.grid[cell];
        list.erase(std::remove(list.begin(), list.end(), upload.serial), list.end());
        if (known && pack.known_uploads[cell] != 0 && --pack.known_uploads[cell] == 0) {
            pack.known_columns[cell / kGridColumns] &= ~(1u << (cell % kGridColumns));
            known_page_update(pack, cell);
        }
    }
    upload.cells.clear();
    pack.upload_by_serial.erase(upload.serial);
}

Rect united(const Rect& a, const Rect& b) {
    const uint32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const uint32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Grows `bounds` to hold `more`.
void grow(Rect& bounds, const Rect& more) { bounds = bounds.w == 0 || bounds.h == 0 ? more : united(bounds, more); }

void upload_index_rebuild(HdTexturePack& pack) {
    upload_index_clear(pack);
    pack.tracked_bounds = Rect{};
    for (Upload& u : pack.uploads) {
        upload_index_add(pack, u);
        grow(pack.tracked_bounds, u.bounds);
    }
}

std::vector<Rect> physical_rects(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    std::vector<Rect> rects;
    for (const Fragment& f : physical_fragments(x, y, w, h)) rects.push_back(Rect{f.x, f.y, f.w, f.h});
    return rects;
}

bool overlaps(const Rect& a, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return a.x < x + w && x < a.x + a.w && a.y < y + h && y < a.y + a.h;
}

// The pieces of f outside r: above, below, left, right.
void cut(const Fragment& f, const Rect& r, std::vector<Fragment>* out) {
    const uint32_t fx1 = f.x + f.w, fy1 = f.y + f.h, rx1 = r.x + r.w, ry1 = r.y + r.h;
    auto piece = [&](uint32_t x, uint32_t y, uint32_t x1, uint32_t y1) {
        if (x1 > x && y1 > y) out->push_back(Fragment{x, y, x1 - x, y1 - y, f.src_x + (x - f.x), f.src_y + (y - f.y)});
    };
    const uint32_t top = std::max(f.y, r.y), bottom = std::min(fy1, ry1);
    if (r.y > f.y) piece(f.x, f.y, fx1, std::min(r.y, fy1));
    if (ry1 < fy1) piece(f.x, std::max(ry1, f.y), fx1, fy1);
    if (r.x > f.x) piece(f.x, top, std::min(r.x, fx1), bottom);
    if (rx1 < fx1) piece(std::max(rx1, f.x), top, fx1, bottom);
}

bool valid_fragment(const Fragment& f, uint32_t width, uint32_t height) {
    return f.w != 0 && f.h != 0 && f.x <= 1023 && f.y <= 511 && f.x + f.w <= 1024 && f.y + f.h <= 512 &&
           f.src_x < width && f.src_y < height && f.src_x + f.w <= width && f.src_y + f.h <= height;
}

void append_u16_le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}
void append_u32_le(std::vector<uint8_t>& out, uint32_t v) {
    append_u16_le(out, v & 0xFFFF);
    append_u16_le(out, v >> 16);
}
void append_u64_le(std::vector<uint8_t>& out, uint64_t v) {
    append_u32_le(out, uint32_t(v));
    append_u32_le(out, uint32_t(v >> 32));
}

struct Cursor {
    const uint8_t* at;
    const uint8_t* end;
    bool take(size_t n, uint64_t* v) {
        if (size_t(end - at) < n) return false;
        uint64_t value = 0;
        for (size_t i = 0; i < n; ++i) value |= uint64_t(at[i]) << (8 * i);
        at += n;
        *v = value;
        return true;
    }
};

bool take_u32_le(Cursor& c, uint32_t* v) {
    uint64_t value = 0;
    if (!c.take(4, &value)) return false;
    *v = uint32_t(value);
    return true;
}

bool parse_tracking_state(const uint8_t* blob, size_t size, uint64_t* next_serial, std::vector<Upload>* uploads) {
    if (blob == nullptr || size < 24 || size > kMaxBlob || std::memcmp(blob, "HDT1", 4) != 0) return false;
    Cursor c{blob + 4, blob + size};
    uint32_t version = 0, count = 0, reserved = 0;
    uint64_t next = 0;
    if (!take_u32_le(c, &version) || version != 1 || !c.take(8, &next) || next == 0) return false;
    if (!take_u32_le(c, &count) || !take_u32_le(c, &reserved) || reserved != 0 || count > kMaxUploads) return false;
    std::vector<Upload> list;
    list.reserve(count);
    std::unordered_set<uint64_t> serials;
    uint64_t fragments_total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Upload u;
        uint64_t serial = 0, width = 0, height = 0;
        uint32_t hash = 0, n = 0;
        if (!c.take(8, &serial) || !take_u32_le(c, &hash) || !c.take(2, &width) || !c.take(2, &height) ||
            !take_u32_le(c, &n))
            return false;
        if (serial == 0 || width < 1 || width > 1024 || height < 1 || height > 512 || n < 1) return false;
        fragments_total += n;
        if (fragments_total > kMaxFragments) return false;
        u.serial = serial;
        u.hash = hash;
        u.width = uint16_t(width);
        u.height = uint16_t(height);
        for (uint32_t k = 0; k < n; ++k) {
            uint64_t v[6];
            for (uint64_t& field : v) {
                if (!c.take(2, &field)) return false;
            }
            const Fragment f{uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]), uint32_t(v[4]), uint32_t(v[5])};
            if (!valid_fragment(f, u.width, u.height)) return false;
            for (const Fragment& e : u.fragments) {
                if (overlaps(Rect{e.x, e.y, e.w, e.h}, f.x, f.y, f.w, f.h)) return false;
            }
            u.fragments.push_back(f);
        }
        if (!serials.insert(serial).second) return false;
        u.bounds = fragment_bounds(u.fragments);
        list.push_back(std::move(u));
    }
    if (c.at != c.end) return false;
    for (const Upload& u : list) {
        if (u.serial >= next) return false;
    }
    *next_serial = next;
    *uploads = std::move(list);
    return true;
}

}  // namespace

int physical_split(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Fragment out[4]) {
    if (w < 1 || w > 1024 || h < 1 || h > 512) return 0;
    const uint32_t X = x % 1024, Y = y % 512;
    const uint32_t W1 = std::min(w, 1024 - X), H1 = std::min(h, 512 - Y);
    int n = 0;
    out[n++] = Fragment{X, Y, W1, H1, 0, 0};
    if (w > W1) out[n++] = Fragment{0, Y, w - W1, H1, W1, 0};
    if (h > H1) out[n++] = Fragment{X, 0, W1, h - H1, 0, H1};
    if (w > W1 && h > H1) out[n++] = Fragment{0, 0, w - W1, h - H1, W1, H1};
    return n;
}

std::vector<Fragment> physical_fragments(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    Fragment pieces[4];
    const int n = physical_split(x, y, w, h, pieces);
    return std::vector<Fragment>(pieces, pieces + n);
}

Rect fragment_bounds(const std::vector<Fragment>& fragments) {
    if (fragments.empty()) return Rect{};
    Rect r{fragments[0].x, fragments[0].y, fragments[0].w, fragments[0].h};
    for (size_t i = 1; i < fragments.size(); ++i)
        r = united(r, Rect{fragments[i].x, fragments[i].y, fragments[i].w, fragments[i].h});
    return r;
}

void cell_range(const Rect& r, uint32_t* c0, uint32_t* c1, uint32_t* r0, uint32_t* r1) {
    *c0 = std::min(r.x / 32, 31u);
    *c1 = std::min((r.x + r.w - 1) / 32, 31u);
    *r0 = std::min(r.y / 32, 15u);
    *r1 = std::min((r.y + r.h - 1) / 32, 15u);
}

std::vector<uint64_t> upload_index_collect(const HdTexturePack& pack, const std::vector<Rect>& rects) {
    std::vector<uint64_t> serials;
    for (const Rect& rect : rects) {
        if (rect.w == 0 || rect.h == 0) continue;
        uint32_t c0, c1, r0, r1;
        cell_range(rect, &c0, &c1, &r0, &r1);
        for (uint32_t r = r0; r <= r1; ++r) {
            for (uint32_t c = c0; c <= c1; ++c) {
                const auto& cell = pack.grid[upload_index_cell(c, r)];
                serials.insert(serials.end(), cell.begin(), cell.end());
            }
        }
    }
    std::sort(serials.begin(), serials.end());
    serials.erase(std::unique(serials.begin(), serials.end()), serials.end());
    return serials;
}

}  // namespace hd_pack

using namespace hd_pack;

extern "C" int hd_texture_pack_track_upload(HdTexturePack* pack, int x, int y, uint32_t w, uint32_t h,
                                            const uint16_t* words, size_t count, uint32_t* out_hash) {
    if (out_hash != nullptr) *out_hash = 0;
    if (pack == nullptr || words == nullptr || w == 0 || w > 1024 || h == 0 || h > 512 || count < size_t(w) * h)
        return 0;
    const uint32_t X = uint32_t(((x % 1024) + 1024) % 1024), Y = uint32_t(((y % 512) + 512) % 512);
    const uint32_t hash = hd_texture_crc32_words_le(words, size_t(w) * h);
    hd_texture_pack_invalidate(pack, X, Y, w, h);
    Upload upload;
    upload.serial = pack->next_serial++;
    upload.hash = hash;
    upload.width = uint16_t(w);
    upload.height = uint16_t(h);
    upload.fragments = physical_fragments(X, Y, w, h);
    upload.bounds = fragment_bounds(upload.fragments);
    pack->uploads.push_back(std::move(upload));
    // The same grid as a rebuild: the newest upload comes last in every cell it touches.
    Upload& added = pack->uploads.back();
    upload_index_add(*pack, added);
    grow(pack->tracked_bounds, added.bounds);
    if (out_hash != nullptr) *out_hash = hash;
    return 1;
}

extern "C" void hd_texture_pack_invalidate(HdTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (pack == nullptr || w == 0 || w > 1024 || h == 0 || h > 512) return;
    const Rect& tb = pack->tracked_bounds;
    if (tb.w == 0 || tb.h == 0) return;
    if (x + w <= 1024 && y + h <= 512 && !overlaps(tb, x, y, w, h)) return;
    const std::vector<Rect> rects = physical_rects(x, y, w, h);
    bool emptied = false;
    for (const uint64_t serial : upload_index_collect(*pack, rects)) {
        const auto found = pack->upload_by_serial.find(serial);
        if (found == pack->upload_by_serial.end()) continue;
        Upload& u = *found->second;
        for (const Rect& r : rects) {
            if (u.fragments.empty() || !overlaps(u.bounds, r.x, r.y, r.w, r.h)) continue;
            std::vector<Fragment> kept;
            for (const Fragment& f : u.fragments) {
                if (overlaps(Rect{f.x, f.y, f.w, f.h}, r.x, r.y, r.w, r.h)) cut(f, r, &kept);
                else kept.push_back(f);
            }
            u.fragments = std::move(kept);
            upload_index_remove(*pack, u);
            if (u.fragments.empty()) {
                u.bounds = Rect{};
                emptied = true;
            } else {
                u.bounds = fragment_bounds(u.fragments);
                upload_index_add(*pack, u);
            }
        }
    }
    if (emptied) {
        auto& list = pack->uploads;
        list.erase(std::remove_if(list.begin(), list.end(), [](const Upload& u) { return u.fragments.empty(); }),
                   list.end());
        upload_index_rebuild(*pack);
    }
}

extern "C" void hd_texture_pack_reset_tracking(HdTexturePack* pack) {
    if (pack == nullptr) return;
    pack->uploads.clear();
    upload_index_clear(*pack);
    pack->tracked_bounds = Rect{};
}

extern "C" size_t hd_texture_pack_tracking_upload_count(const HdTexturePack* pack) {
    return pack != nullptr ? pack->uploads.size() : 0;
}

extern "C" int hd_texture_pack_debug_uploads_at(const HdTexturePack* pack, int x, int y, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    if (pack == nullptr) return 0;
    size_t length = 0;
    int written = 0;
    for (auto it = pack->uploads.rbegin(); it != pack->uploads.rend(); ++it) {
        for (const Fragment& f : it->fragments) {
            if (!(int64_t(f.x) <= x && x < int64_t(f.x + f.w) && int64_t(f.y) <= y && y < int64_t(f.y + f.h)))
                continue;
            char object[256];
            const int n = std::snprintf(object, sizeof object,
                                        "%s{\"serial\":%llu,\"hash\":\"%08x\",\"w\":%u,\"h\":%u,\"rect\":[%u,%u,%u,%u],"
                                        "\"src\":[%u,%u],\"in_pack\":%d}",
                                        written == 0 ? "" : ",", static_cast<unsigned long long>(it->serial), it->hash,
                                        unsigned(it->width), unsigned(it->height), f.x, f.y, f.w, f.h, f.src_x, f.src_y,
                                        hd_texture_pack_has_texture(pack, it->hash));
            if (n < 0 || length + size_t(n) + 1 > size) return written;
            std::memcpy(buffer + length, object, size_t(n) + 1);
            length += size_t(n);
            ++written;
            break;
        }
    }
    return written;
}

extern "C" int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, uint8_t** out, size_t* out_size) {
    if (out == nullptr || out_size == nullptr) return 0;
    *out = nullptr;
    *out_size = 0;
    try {
        std::vector<uint8_t> blob;
        const uint64_t next = pack != nullptr ? pack->next_serial : 1;
        const std::deque<Upload> none;
        const std::deque<Upload>& uploads = pack != nullptr ? pack->uploads : none;
        if (next == 0 || uploads.size() > kMaxUploads) return 0;
        uint64_t fragments = 0;
        for (const Upload& u : uploads) {
            if (u.serial == 0 || u.serial >= next || u.width == 0 || u.width > 1024 || u.height == 0 ||
                u.height > 512 || u.fragments.empty())
                return 0;
            for (const Fragment& f : u.fragments) {
                if (!valid_fragment(f, u.width, u.height)) return 0;
            }
            fragments += u.fragments.size();
        }
        const uint64_t bytes = 24 + 20 * uint64_t(uploads.size()) + 12 * fragments;
        if (fragments > kMaxFragments || bytes > kMaxBlob) return 0;
        blob.reserve(size_t(bytes));
        blob.insert(blob.end(), {'H', 'D', 'T', '1'});
        append_u32_le(blob, 1);
        append_u64_le(blob, next);
        append_u32_le(blob, uint32_t(uploads.size()));
        append_u32_le(blob, 0);
        for (const Upload& u : uploads) {
            append_u64_le(blob, u.serial);
            append_u32_le(blob, u.hash);
            append_u16_le(blob, u.width);
            append_u16_le(blob, u.height);
            append_u32_le(blob, uint32_t(u.fragments.size()));
            for (const Fragment& f : u.fragments) {
                for (const uint32_t v : {f.x, f.y, f.w, f.h, f.src_x, f.src_y}) append_u16_le(blob, v);
            }
        }
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(blob.size()));
        if (copy == nullptr) return 0;
        std::memcpy(copy, blob.data(), blob.size());
        *out = copy;
        *out_size = blob.size();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" int hd_texture_pack_tracking_state_check(const uint8_t* blob, size_t size) {
    try {
        uint64_t next = 0;
        std::vector<Upload> uploads;
        return parse_tracking_state(blob, size, &next, &uploads) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const uint8_t* blob, size_t size) {
    try {
        uint64_t next = 0;
        std::vector<Upload> uploads;
        if (!parse_tracking_state(blob, size, &next, &uploads)) return 0;
        if (pack != nullptr) {
            pack->next_serial = next;
            pack->uploads.assign(std::make_move_iterator(uploads.begin()), std::make_move_iterator(uploads.end()));
            upload_index_rebuild(*pack);
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
