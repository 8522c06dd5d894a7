// Name-keyed packs: dumping the textures draws use as PNG files named so that they can be moved
// into replacements/, written on the worker, published without ever overwriting a file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "runtime/crc32.h"

namespace fs = std::filesystem;
using duck_pack::PaletteRecord;
using duck_pack::Rect;
using duck_pack::Source;

namespace {

constexpr size_t kMaxRecords = 8192;
constexpr size_t kMaxHistory = 8192;
constexpr size_t kMaxQueuedDumps = 8;
constexpr uint64_t kMaxQueuedBytes = 33554432;

std::atomic<uint64_t> s_dump_sequence{uint64_t(
    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count())};
std::mutex s_png_writer_mutex;

void put(char* buffer, size_t size, const std::string& text) {
    if (buffer != nullptr && size != 0) std::snprintf(buffer, size, "%s", text.c_str());
}

uint8_t channel(uint16_t c, int shift) { return uint8_t((((c >> shift) & 31u) * 255u + 15u) / 31u); }

void be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    be32(out, uint32_t(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    be32(out, crc32_compute(typed.data(), typed.size()));
}

// RGBA8 as a PNG with stored (uncompressed) deflate blocks.
std::vector<uint8_t> png_bytes(const duck_pack::Image& image) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(image.height) * (image.width * 4 + 1));
    for (uint32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const uint8_t* row = image.pixels.data() + size_t(y) * image.width * 4;
        raw.insert(raw.end(), row, row + size_t(image.width) * 4);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (const uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    be32(ihdr, image.width);
    be32(ihdr, image.height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    png_chunk(png, "IHDR", ihdr);
    png_chunk(png, "IDAT", z);
    png_chunk(png, "IEND", {});
    return png;
}

// Index of texel u of a snapshot word, for P texels per word.
uint32_t texel_index(uint16_t word, uint32_t u, uint32_t per_word) {
    const uint32_t bits = 16 / per_word;
    return (word >> ((u % per_word) * bits)) & ((1u << bits) - 1);
}

// Queues the dumps of one source's records; false when one failed (dump_error says why).
bool queue_records(DuckTexturePack& pack, Source& source) {
    const DuckTexturePackConfig& config = pack.config;
    bool ok = true;
    for (const PaletteRecord& rec : source.records) {
        const uint32_t per_word = 4u >> rec.depth;
        if (rec.depth == 2 && !config.DumpC16Textures) continue;
        Rect d{rec.x, rec.y, rec.w, rec.h};
        if (config.DumpFullTexturePages && source.kind == 1) d = Rect{0, 0, source.rect.w, source.rect.h};
        if (d.w * per_word < config.DumpTextureWidthThreshold || d.h < config.DumpTextureHeightThreshold) continue;
        DuckTextureKey key{};
        key.source_kind = source.kind;
        key.texture_format = rec.depth;
        key.semi_transparent = config.DumpTextureForceAlphaChannel ? 0 : rec.semi;
        key.source_width = uint16_t(source.rect.w);
        key.source_height = uint16_t(source.rect.h);
        key.region_x = uint16_t(d.x * int32_t(per_word));
        key.region_y = uint16_t(d.y);
        key.region_width = uint16_t(d.w * per_word);
        key.region_height = uint16_t(d.h);
        auto word_at = [&](uint32_t row, uint32_t col) {
            return source.words[size_t(d.y + row) * source.rect.w + size_t(d.x) + col];
        };
        if (source.kind == 0) {
            key.texture_hash = source.hash;
        } else {
            std::vector<uint16_t> words;
            for (uint32_t r = 0; r < d.h; ++r)
                for (uint32_t c = 0; c < d.w; ++c) words.push_back(word_at(r, c));
            key.texture_hash = duck_texture_hash_words_le(words.data(), words.size());
        }
        if (rec.depth < 2) {
            if (!config.ReducePaletteRange) {
                key.palette_max = rec.depth == 0 ? 15 : 255;
                key.palette_hash = rec.palette_hash;
            } else {
                uint32_t low = 255, high = 0;
                for (uint32_t r = 0; r < d.h; ++r)
                    for (uint32_t u = 0; u < d.w * per_word; ++u) {
                        const uint32_t index = texel_index(word_at(r, u / per_word), u, per_word);
                        low = std::min(low, index);
                        high = std::max(high, index);
                    }
                const uint32_t cap = rec.palette_size > 0 ? rec.palette_size - 1u : 0u;
                key.palette_min = uint8_t(std::min(low, cap));
                key.palette_max = uint8_t(std::min(high, cap));
                key.palette_hash = duck_texture_hash_words_le(rec.palette, size_t(key.palette_max - key.palette_min) + 1);
            }
        }
        char name[duck_texture_names::kMaxNameBytes];
        if (duck_texture_format_name(&key, name, sizeof name) != 1) continue;
        if (pack.dump_history->names.count(name) != 0) continue;

        auto image = std::make_shared<duck_pack::Image>();
        image->width = d.w * per_word;
        image->height = d.h;
        image->pixels.resize(size_t(image->width) * image->height * 4);
        for (uint32_t v = 0; v < image->height; ++v)
            for (uint32_t u = 0; u < image->width; ++u) {
                const uint16_t word = word_at(v, u / per_word);
                const uint16_t colour = rec.depth == 2 ? word : rec.palette[texel_index(word, u, per_word)];
                uint8_t* p = &image->pixels[(size_t(v) * image->width + u) * 4];
                p[0] = channel(colour, 0);
                p[1] = channel(colour, 5);
                p[2] = channel(colour, 10);
                p[3] = config.DumpTextureForceAlphaChannel ? 255
                       : colour == 0                       ? 0
                       : (colour & 0x8000) && key.semi_transparent ? 143
                                                                   : 255;
            }
        duck_pack::Worker& w = pack.worker;
        std::unique_lock<std::mutex> hold(w.mutex);
        try {
            duck_pack::start_worker(w);
        } catch (const std::system_error&) {
            // No thread to write the dump: the dump fails with its reason, the process goes on.
            if (pack.dump_error.empty()) pack.dump_error = "texture dump worker thread could not be started";
            return false;
        }
        w.wake.wait(hold, [&] {
            return !w.error.empty() ||
                   (w.dump_queue.size() < kMaxQueuedDumps && w.pending_dump_bytes + image->pixels.size() <= kMaxQueuedBytes);
        });
        if (!w.error.empty()) {
            if (pack.dump_error.empty()) pack.dump_error = w.error;
            ok = false;
            continue;
        }
        duck_pack::DumpHistory& history = *pack.dump_history;
        if (history.order.size() > kMaxHistory - 1) {
            history.names.erase(history.order.front());
            history.order.pop_front();
        }
        history.names.insert(name);
        history.order.push_back(name);
        w.pending_dump_bytes += image->pixels.size();
        w.dump_queue.push_back({(pack.dump_dir / (std::string(name) + ".png")).string(), std::move(image)});
        ++pack.dumped_textures;
        w.wake.notify_one();
    }
    return ok;
}

int record_usage(DuckTexturePack& pack, Source& source, const Rect& r, const HdTextureDrawQuery& q, int32_t semi) {
    source.used = 1;
    PaletteRecord rec;
    rec.x = r.x - source.rect.x;
    rec.y = r.y - source.rect.y;
    rec.w = r.w;
    rec.h = r.h;
    rec.depth = q.depth;
    rec.semi = semi != 0 ? 1 : 0;
    rec.page_x = q.page_x;
    rec.page_y = q.page_y;
    rec.clut_x = q.clut_x;
    rec.clut_y = q.clut_y;
    if (q.depth < 2) {
        if (q.clut_x % 16 != 0 || q.clut_x >= 1024 || q.clut_y >= 512) return 0;
        rec.palette_size = uint16_t(std::min<uint32_t>(q.depth == 0 ? 16 : 256, 1024u - q.clut_x));
        std::memcpy(rec.palette, q.vram + size_t(q.clut_y) * 1024 + q.clut_x, rec.palette_size * 2);
        rec.palette_hash = duck_texture_hash_words_le(rec.palette, rec.palette_size);
    }
    for (PaletteRecord& old : source.records) {
        if (old.depth != rec.depth || old.palette_hash != rec.palette_hash ||
            std::memcmp(old.palette, rec.palette, sizeof rec.palette) != 0)
            continue;
        if (rec.depth < 2 && (old.clut_x != rec.clut_x || old.clut_y != rec.clut_y)) continue;
        const Rect before{old.x, old.y, old.w, old.h};
        Rect after{rec.x, rec.y, rec.w, rec.h};
        if (before.w != 0 && before.h != 0) {
            const int32_t x0 = std::min(before.x, after.x), y0 = std::min(before.y, after.y);
            const int64_t x1 = std::max(before.x + int64_t{before.w}, after.x + int64_t{after.w});
            const int64_t y1 = std::max(before.y + int64_t{before.h}, after.y + int64_t{after.h});
            after = Rect{x0, y0, uint32_t(x1 - x0), uint32_t(y1 - y0)};
        }
        const bool grew = after.x != before.x || after.y != before.y || after.w != before.w || after.h != before.h;
        const bool newly_semi = rec.semi && !old.semi;
        old.x = after.x;
        old.y = after.y;
        old.w = after.w;
        old.h = after.h;
        if (rec.semi) old.semi = 1;
        if (grew || newly_semi) {
            source.pending = 1;
            return 1;
        }
        return 0;
    }
    if (pack.palette_record_count > kMaxRecords - 1) {
        for (const auto& other : pack.sources) {
            if (pack.palette_record_count < kMaxRecords) break;
            if (other->owner != &pack || other->records.empty()) continue;
            if (!duck_pack::finalize_source(pack, *other, false)) return 0;
        }
        if (pack.palette_record_count >= kMaxRecords) {
            pack.dump_error = "palette record budget exhausted";
            return 0;
        }
    }
    source.records.push_back(rec);
    ++pack.palette_record_count;
    source.pending = 1;
    return 1;
}

int dump_draw(DuckTexturePack& pack, const HdTextureDrawQuery& q, int32_t semi, char* message, size_t size) {
    const std::optional<Rect> r = duck_pack::query_rect(q);
    if (!r) return 0;
    {
        std::lock_guard<std::mutex> hold(pack.worker.mutex);
        if (!pack.worker.error.empty()) {
            put(message, size, pack.worker.error);
            return -1;
        }
    }
    for (const duck_pack::Upload& u : pack.uploads)
        if (duck_pack::overlaps(u.rect, *r)) u.source->used = 1;
    if (q.depth == 2 && !pack.config.DumpC16Textures) return 0;
    int result = 0;
    if (pack.config.DumpTexturePages) {
        std::shared_ptr<Source> page;
        for (const duck_pack::PageSource& p : pack.page_sources) {
            if (p.depth != q.depth || p.source->rect.x != q.page_x || p.source->rect.y != q.page_y) continue;
            if (q.depth < 2 && (p.clut_x != q.clut_x || p.clut_y != q.clut_y)) continue;
            page = p.source;
            break;
        }
        if (!page) {
            static constexpr uint32_t kWords[3] = {64, 128, 256};
            page = duck_pack::capture_source(pack, Rect{q.page_x, q.page_y, kWords[q.depth], 256}, q.vram, 1);
            if (page) pack.page_sources.push_back({page, q.depth, q.clut_x, q.clut_y});
        }
        if (page) result = record_usage(pack, *page, *r, q, semi);
    } else {
        for (const duck_pack::Upload& u : pack.uploads) {
            if (!duck_pack::overlaps(u.rect, *r)) continue;
            const int32_t x0 = std::max(u.rect.x, r->x), y0 = std::max(u.rect.y, r->y);
            const int64_t x1 = std::min(u.rect.x + int64_t{u.rect.w}, r->x + int64_t{r->w});
            const int64_t y1 = std::min(u.rect.y + int64_t{u.rect.h}, r->y + int64_t{r->h});
            if (record_usage(pack, *u.source, Rect{x0, y0, uint32_t(x1 - x0), uint32_t(y1 - y0)}, q, semi) == 1)
                result = 1;
        }
    }
    if (!pack.dump_error.empty()) {
        put(message, size, pack.dump_error);
        return -1;
    }
    if (++pack.draw_counter % 256 == 0 && std::chrono::steady_clock::now() >= pack.next_checkpoint) {
        if (duck_texture_pack_checkpoint_dumps(&pack, message, size) < 0) return -1;
        pack.next_checkpoint = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
    return result;
}

}  // namespace

namespace duck_pack {

bool finalize_source(DuckTexturePack& pack, Source& source, bool keep_records) {
    if (source.owner != &pack) return true;
    if (source.records.empty()) {
        source.pending = 0;
        return true;
    }
    if (!queue_records(pack, source)) return false;
    source.pending = 0;
    if (!keep_records) {
        pack.palette_record_count -= source.records.size();
        source.records.clear();
    }
    return true;
}

bool write_dump(const Dump& job, std::string* error) {
    const fs::path path(job.path);
    const std::string temp = job.path + ".partial-" + std::to_string(++s_dump_sequence);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        *error = "cannot create texture dump directory: " + ec.message();
        return false;
    }
    if (fs::exists(fs::symlink_status(path, ec))) return true;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot create temporary texture dump PNG";
        return false;
    }
    bool written = false;
    try {
        std::lock_guard<std::mutex> hold(s_png_writer_mutex);
        const std::vector<uint8_t> png = png_bytes(*job.image);
        size_t at = 0;
        while (at < png.size()) {
            const ssize_t n = ::write(fd, png.data() + at, png.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += size_t(n);
        }
        written = at == png.size();
    } catch (const std::bad_alloc&) {
        written = false;
    }
    if (::close(fd) != 0) written = false;
    if (!written) {
        ::unlink(temp.c_str());
        *error = "cannot write texture dump PNG";
        return false;
    }
    const bool published = ::link(temp.c_str(), job.path.c_str()) == 0 || errno == EEXIST;
    ::unlink(temp.c_str());
    if (!published) {
        *error = "cannot publish texture dump PNG";
        return false;
    }
    return true;
}

}  // namespace duck_pack

extern "C" int duck_texture_pack_dump_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query, int32_t semi,
                                           char* message, size_t message_size) {
    if (pack == nullptr || query == nullptr) return -1;
    try {
        return dump_draw(*pack, *query, semi, message, message_size);
    } catch (const std::exception& e) {
        put(message, message_size, e.what()[0] != '\0' ? e.what() : "texture dump allocation failed");
        return -1;
    }
}

extern "C" int duck_texture_pack_checkpoint_dumps(DuckTexturePack* pack, char* message, size_t message_size) {
    if (pack == nullptr) return -1;
    try {
        bool ok = true;
        for (const auto& source : pack->sources) {
            if (source->pending) ok = duck_pack::finalize_source(*pack, *source, true) && ok;
        }
        if (ok) return 1;
        put(message, message_size, pack->dump_error);
        return -1;
    } catch (const std::bad_alloc&) {
        put(message, message_size, "texture dump checkpoint allocation failed");
        return -1;
    }
}

extern "C" int duck_texture_pack_flush_dumps(DuckTexturePack* pack, char* message, size_t message_size) {
    if (pack == nullptr) return -1;
    bool ok = true;
    try {
        for (const auto& source : pack->sources) ok = duck_pack::finalize_source(*pack, *source, false) && ok;
    } catch (const std::bad_alloc&) {
        put(message, message_size, "texture dump finalization allocation failed");
        return -1;
    }
    duck_pack::Worker& w = pack->worker;
    std::unique_lock<std::mutex> hold(w.mutex);
    w.wake.wait(hold, [&] { return (w.dump_queue.empty() && !w.busy) || !w.thread.joinable(); });
    if (!w.error.empty()) {
        put(message, message_size, w.error);
        return -1;
    }
    if (!ok) {
        put(message, message_size, pack->dump_error);
        return -1;
    }
    return 1;
}

extern "C" void duck_texture_pack_reset_dump(DuckTexturePack* pack) {
    if (pack == nullptr) return;
    duck_texture_pack_flush_dumps(pack, nullptr, 0);
    pack->dump_history = std::make_shared<duck_pack::DumpHistory>();
    pack->dump_error.clear();
    std::lock_guard<std::mutex> hold(pack->worker.mutex);
    pack->worker.error.clear();
}
