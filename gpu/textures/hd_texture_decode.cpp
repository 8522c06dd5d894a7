// Hash-named pack decode cache: one decode thread per pack under a byte budget with least-recently
// used eviction, reference-counted pixel handles, and the preload that pins images ahead of play.
#include <new>
#include <system_error>

#include "gpu/textures/hd_texture_pack.h"
#include "gpu/textures/hd_texture_pack_internal.h"
#include "gpu/textures/texture_image.h"

using namespace hd_pack;

namespace {

constexpr size_t kQueueLimit = 32;

void evict_decode_cache(DecodeCache& cache, uint64_t incoming) {
    while (cache.budget < incoming + cache.used) {
        auto victim = cache.entries.end();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (it->second.state != 2 || it->second.pinned) continue;
            if (victim == cache.entries.end() || it->second.last_use < victim->second.last_use) victim = it;
        }
        if (victim == cache.entries.end()) return;
        cache.used -= victim->second.bytes;
        cache.entries.erase(victim);
    }
}

// The file's image, or null. The shared image limits (at most 8,192 pixels a side and 64 MiB of
// RGBA, within the budget) hold before the decoder allocates anything.
std::shared_ptr<DecodedImage> decode_file(const std::string& path, uint64_t budget) {
    DecodedTextureImage decoded;
    if (!texture_image_load_file(path, budget, &decoded)) return nullptr;
    auto image = std::make_shared<DecodedImage>();
    image->pixels = std::move(decoded.pixels);
    image->width = int32_t(decoded.width);
    image->height = int32_t(decoded.height);
    return image;
}

void decode_worker(HdTexturePack* pack) {
    DecodeCache& cache = pack->decode;
    for (;;) {
        uint64_t key = 0;
        std::string path;
        uint64_t budget = 0;
        {
            std::unique_lock<std::mutex> hold(cache.lock);
            cache.wake.wait(hold, [&] { return cache.stop || !cache.queue.empty(); });
            if (cache.stop) return;
            key = cache.queue.front();
            cache.queue.pop_front();
            const auto found = cache.entries.find(key);
            if (found == cache.entries.end()) continue;
            found->second.state = 1;
            path = found->second.path;
            budget = cache.budget;
        }
        std::shared_ptr<DecodedImage> image;
        try {
            image = decode_file(path, budget);
        } catch (const std::bad_alloc&) {
            image = nullptr;
        }
        std::lock_guard<std::mutex> hold(cache.lock);
        const auto found = cache.entries.find(key);
        if (found == cache.entries.end()) continue;
        Decode& entry = found->second;
        const uint64_t bytes = image ? uint64_t(image->width) * uint64_t(image->height) * 4 : 0;
        if (image && cache.budget >= bytes) {
            evict_decode_cache(cache, bytes);
            if (cache.budget >= bytes + cache.used) {
                entry.image = std::move(image);
                entry.bytes = bytes;
                entry.last_use = ++cache.use_counter;
                entry.state = 2;
                cache.used += bytes;
                continue;
            }
        }
        entry.state = 3;
    }
}

}  // namespace

extern "C" int hd_texture_pack_request_decode(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash) {
    if (pack == nullptr) return -1;
    const uint64_t key = pack_key(texture_hash, palette_hash);
    const auto indexed = pack->index.find(key);
    if (indexed == pack->index.end() || indexed->second.ambiguous) return -1;
    DecodeCache& cache = pack->decode;
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto found = cache.entries.find(key);
    if (found != cache.entries.end()) {
        switch (found->second.state) {
        case 2: found->second.last_use = ++cache.use_counter; return 1;
        case 3: return -1;
        default: return 0;
        }
    }
    if (cache.budget == 0) return -1;
    if (cache.queue.size() >= kQueueLimit) return 0;
    try {
        if (!cache.started) {
            cache.thread = std::thread(decode_worker, pack);
            cache.started = true;
        }
        Decode entry;
        entry.path = indexed->second.path;
        cache.entries.emplace(key, std::move(entry));
        cache.queue.push_back(key);
    } catch (const std::exception&) {
        // Without a decode thread (or memory for the entry) the key stays absent; later draws ask again.
        return 0;
    }
    cache.wake.notify_one();
    return 0;
}

extern "C" int hd_texture_pack_acquire_decoded(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                                               HdTexturePixels* out) {
    if (out == nullptr) return -1;
    *out = HdTexturePixels{};
    if (pack == nullptr) return -1;
    DecodeCache& cache = pack->decode;
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto found = cache.entries.find(pack_key(texture_hash, palette_hash));
    if (found == cache.entries.end()) return 0;
    Decode& entry = found->second;
    if (entry.state == 3) return -1;
    if (entry.state != 2 || !entry.image) return 0;
    auto* holder = new (std::nothrow) std::shared_ptr<const DecodedImage>(entry.image);
    if (holder == nullptr) return -1;
    entry.last_use = ++cache.use_counter;
    out->pixels = entry.image->pixels.data();
    out->width = uint32_t(entry.image->width);
    out->height = uint32_t(entry.image->height);
    out->stride = out->width * 4;
    out->holder = holder;
    return 1;
}

extern "C" void hd_texture_pixels_release(HdTexturePixels* pixels) {
    if (pixels == nullptr) return;
    delete static_cast<std::shared_ptr<const DecodedImage>*>(pixels->holder);
    *pixels = HdTexturePixels{};
}

extern "C" void hd_texture_pack_set_decode_budget(HdTexturePack* pack, uint64_t budget) {
    if (pack == nullptr) return;
    std::lock_guard<std::mutex> hold(pack->decode.lock);
    pack->decode.budget = budget;
    evict_decode_cache(pack->decode, 0);
}

extern "C" int hd_texture_pack_preload(HdTexturePack* pack, uint64_t budget, int threads, TexturePreloadStats* out) {
    TexturePreloadStats stats{};
    if (out != nullptr) *out = stats;
    if (pack == nullptr) return -1;
    DecodeCache& cache = pack->decode;
    struct Candidate {
        uint64_t key;
        std::string path;
    };
    try {
        std::vector<Candidate> candidates;
        uint64_t pinned = 0, cache_budget = 0;
        {
            std::lock_guard<std::mutex> hold(cache.lock);
            cache_budget = cache.budget;
            for (const auto& [key, entry] : cache.entries) {
                if (entry.pinned) pinned += entry.bytes;
            }
            for (const auto& [key, entry] : pack->index) {
                if (entry.ambiguous) continue;
                ++stats.total;
                const auto found = cache.entries.find(key);
                if (found != cache.entries.end() && found->second.pinned) ++stats.loaded;
                else candidates.push_back(Candidate{key, entry.path});
            }
        }
        if (budget < pinned) return psx_texpreload::refuse_over_budget(stats, pinned, out);
        psx_texpreload::Pass pass(candidates.size());
        pass.cap = budget - pinned;
        pass.image_limit = (cache_budget / 4) * 4;
        const bool started = psx_texpreload::run(
            candidates.size(), threads,
            [&](uint64_t i) { psx_texpreload::load_job(pass, i, candidates[i].path); },
            &pass.worker_errors);
        psx_texpreload::report_failures(pass, [&](uint64_t i) { return candidates[i].path; });
        {
            std::lock_guard<std::mutex> hold(cache.lock);
            for (size_t i = 0; i < candidates.size(); ++i) {
                if (pass.state[i] == psx_texpreload::kOverCap) {
                    ++stats.over_cap;
                    continue;
                }
                if (pass.state[i] != psx_texpreload::kLoaded) continue;
                auto found = cache.entries.find(candidates[i].key);
                if (found != cache.entries.end() &&
                    (found->second.state == 0 || found->second.state == 1 || found->second.pinned))
                    continue;
                if (found == cache.entries.end()) found = cache.entries.emplace(candidates[i].key, Decode{}).first;
                Decode& entry = found->second;
                if (entry.state == 2) cache.used -= entry.bytes;
                auto image = std::make_shared<DecodedImage>();
                image->pixels = std::move(pass.result[i]->pixels);
                image->width = int32_t(pass.result[i]->width);
                image->height = int32_t(pass.result[i]->height);
                entry.path = candidates[i].path;
                entry.bytes = uint64_t(image->width) * uint64_t(image->height) * 4;
                entry.image = std::move(image);
                entry.state = 2;
                entry.pinned = true;
                entry.last_use = ++cache.use_counter;
                ++stats.loaded;
                pinned += entry.bytes;
            }
        }
        return psx_texpreload::finish(pass, stats, pinned, started, out);
    } catch (const std::exception&) {
        if (out != nullptr) *out = stats;
        return -1;
    }
}
