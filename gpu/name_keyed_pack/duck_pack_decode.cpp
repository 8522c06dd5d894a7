// Name-keyed packs: the worker thread that decodes replacement images within a budget, and preload.
#include <new>
#include <system_error>

#include "gpu/name_keyed_pack/duck_pack_internal.h"
#include "gpu/textures/texture_image.h"

using duck_pack::Decode;
using duck_pack::Worker;

namespace {

constexpr size_t kMaxQueued = 32;
constexpr size_t kMaxUnpinned = 512;

uint64_t bytes_of(const Decode& d) { return d.image ? d.image->pixels.size() : 0; }

// Drops the ready unpinned image used least recently; false when there is none.
bool evict_oldest(Worker& w) {
    auto oldest = w.decodes.end();
    for (auto it = w.decodes.begin(); it != w.decodes.end(); ++it) {
        if (it->second.state != 2 || it->second.pinned) continue;
        if (oldest == w.decodes.end() || it->second.last_use < oldest->second.last_use) oldest = it;
    }
    if (oldest == w.decodes.end()) return false;
    w.decoded_bytes -= bytes_of(oldest->second);
    ++w.decode_evictions;
    w.decodes.erase(oldest);
    return true;
}

bool decode_file(const std::string& path, uint64_t budget, duck_pack::Image* out) {
    DecodedTextureImage decoded;
    if (!texture_image_load_file(path, budget, &decoded)) return false;
    out->pixels = std::move(decoded.pixels);
    out->width = decoded.width;
    out->height = decoded.height;
    return true;
}

void worker_main(Worker* w) {
    std::unique_lock<std::mutex> hold(w->mutex);
    for (;;) {
        w->wake.wait(hold, [&] { return w->stop || !w->decode_queue.empty() || !w->dump_queue.empty(); });
        // Dumps go first and are still written after the stop; queued decodes are abandoned.
        if (!w->dump_queue.empty()) {
            const duck_pack::Dump job = std::move(w->dump_queue.front());
            w->dump_queue.pop_front();
            w->busy = true;
            w->wake.notify_all();
            hold.unlock();
            std::string error;
            const bool written = duck_pack::write_dump(job, &error);
            hold.lock();
            if (!written && w->error.empty()) w->error = error;
            w->pending_dump_bytes -= job.image->pixels.size();
            w->busy = false;
            w->wake.notify_all();
            continue;
        }
        if (w->stop) return;
        const uint64_t entry = w->decode_queue.front();
        w->decode_queue.pop_front();
        auto found = w->decodes.find(entry);
        if (found == w->decodes.end()) continue;
        found->second.state = 1;
        const std::string path = found->second.path;
        const uint64_t budget = w->decode_budget;
        hold.unlock();
        auto image = std::make_shared<duck_pack::Image>();
        bool decoded = false;
        try {
            decoded = decode_file(path, budget, image.get());
        } catch (const std::bad_alloc&) {
            decoded = false;
        }
        hold.lock();
        found = w->decodes.find(entry);
        if (found == w->decodes.end()) continue;
        if (!decoded) {
            found->second.state = 3;
            continue;
        }
        const uint64_t bytes = image->pixels.size();
        // Evicting may not remove this record: it is decoding, not ready.
        while (w->decoded_bytes + bytes > w->decode_budget && evict_oldest(*w)) {
        }
        found = w->decodes.find(entry);
        if (w->decoded_bytes + bytes > w->decode_budget) {
            found->second.state = 3;
            continue;
        }
        found->second.image = std::move(image);
        found->second.state = 2;
        w->decoded_bytes += bytes;
        ++w->decoded_images;
        found->second.last_use = ++w->use_clock;
    }
}

}  // namespace

namespace duck_pack {

void start_worker(Worker& worker) {
    if (!worker.thread.joinable()) worker.thread = std::thread(worker_main, &worker);
}

void stop_worker(DuckTexturePack& pack) {
    {
        std::lock_guard<std::mutex> hold(pack.worker.mutex);
        pack.worker.stop = true;
    }
    pack.worker.wake.notify_all();
    if (pack.worker.thread.joinable()) pack.worker.thread.join();
}

}  // namespace duck_pack

extern "C" int duck_texture_pack_request_decode(DuckTexturePack* pack, uint64_t entry) {
    if (pack == nullptr || entry == 0 || entry > pack->entries.size() || pack->entries[entry - 1].ambiguous) return -1;
    Worker& w = pack->worker;
    try {
        std::lock_guard<std::mutex> hold(w.mutex);
        const auto found = w.decodes.find(entry);
        if (found != w.decodes.end()) {
            found->second.last_use = ++w.use_clock;
            return found->second.state == 2 ? 1 : found->second.state == 3 ? -1 : 0;
        }
        if (w.decode_budget == 0) return -1;
        if (w.decode_queue.size() >= kMaxQueued) return 0;
        if (w.decodes.size() - w.pinned_count >= kMaxUnpinned) {
            auto oldest = w.decodes.end();
            for (auto it = w.decodes.begin(); it != w.decodes.end(); ++it) {
                const Decode& d = it->second;
                if (d.pinned || (d.state != 2 && d.state != 3)) continue;
                if (oldest == w.decodes.end() || d.last_use < oldest->second.last_use) oldest = it;
            }
            if (oldest == w.decodes.end()) return 0;
            w.decoded_bytes -= bytes_of(oldest->second);
            w.decodes.erase(oldest);
        }
        duck_pack::start_worker(w);
        Decode& record = w.decodes[entry];
        record.path = pack->entries[entry - 1].path;
        w.decode_queue.push_back(entry);
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::system_error&) {
        return -1;  // no thread could be started
    }
    w.wake.notify_one();
    return 0;
}

extern "C" int duck_texture_pack_acquire_decoded(DuckTexturePack* pack, uint64_t entry, DuckTexturePixels* out) {
    if (out == nullptr) return -1;
    *out = DuckTexturePixels{};
    if (pack == nullptr) return -1;
    Worker& w = pack->worker;
    std::lock_guard<std::mutex> hold(w.mutex);
    const auto found = w.decodes.find(entry);
    if (found == w.decodes.end()) return 0;
    Decode& d = found->second;
    if (d.state == 3) return -1;
    if (d.state != 2 || !d.image) return 0;
    auto* handle = new (std::nothrow) std::shared_ptr<const duck_pack::Image>(d.image);
    if (handle == nullptr) return -1;
    out->pixels = d.image->pixels.data();
    out->width = d.image->width;
    out->height = d.image->height;
    out->stride = d.image->width * 4;
    out->handle = handle;
    d.last_use = ++w.use_clock;
    return 1;
}

extern "C" void duck_texture_pixels_release(DuckTexturePixels* pixels) {
    if (pixels == nullptr) return;
    delete static_cast<std::shared_ptr<const duck_pack::Image>*>(pixels->handle);
    *pixels = DuckTexturePixels{};
}

extern "C" void duck_texture_pack_set_decode_budget(DuckTexturePack* pack, uint64_t bytes) {
    if (pack == nullptr) return;
    std::lock_guard<std::mutex> hold(pack->worker.mutex);
    pack->worker.decode_budget = bytes;
    while (pack->worker.decoded_bytes > bytes && evict_oldest(pack->worker)) {
    }
}

extern "C" int duck_texture_pack_preload(DuckTexturePack* pack, uint64_t budget, int32_t threads,
                                         TexturePreloadStats* out) {
    TexturePreloadStats stats{};
    if (out != nullptr) *out = stats;
    if (pack == nullptr) return -1;
    Worker& w = pack->worker;
    try {
        std::vector<uint64_t> candidates;
        uint64_t pinned = 0, decode_budget = 0;
        {
            std::lock_guard<std::mutex> hold(w.mutex);
            decode_budget = w.decode_budget;
            for (const auto& [entry, d] : w.decodes) {
                if (d.pinned) pinned += bytes_of(d);
            }
            for (size_t i = 0; i < pack->entries.size(); ++i) {
                if (pack->entries[i].ambiguous) continue;
                ++stats.total;
                const auto found = w.decodes.find(i + 1);
                if (found != w.decodes.end() && found->second.pinned) ++stats.loaded;
                else candidates.push_back(i + 1);
            }
        }
        if (budget < pinned) return psx_texpreload::refuse_over_budget(stats, pinned, out);
        psx_texpreload::Pass pass(candidates.size());
        pass.cap = budget - pinned;
        pass.image_limit = decode_budget;
        const bool started = psx_texpreload::run(
            candidates.size(), threads,
            [&](uint64_t i) {
                psx_texpreload::load_job(pass, i, pack->entries[candidates[i] - 1].path);
            },
            &pass.worker_errors);
        psx_texpreload::report_failures(pass, [&](uint64_t i) { return pack->entries[candidates[i] - 1].path; });
        {
            std::lock_guard<std::mutex> hold(w.mutex);
            for (size_t i = 0; i < candidates.size(); ++i) {
                if (pass.state[i] == psx_texpreload::kOverCap) {
                    ++stats.over_cap;
                    continue;
                }
                if (pass.state[i] != psx_texpreload::kLoaded) continue;
                auto found = w.decodes.find(candidates[i]);
                if (found != w.decodes.end() &&
                    (found->second.pinned || found->second.state == 0 || found->second.state == 1))
                    continue;
                if (found == w.decodes.end()) found = w.decodes.emplace(candidates[i], Decode{}).first;
                Decode& d = found->second;
                w.decoded_bytes -= bytes_of(d);
                auto image = std::make_shared<duck_pack::Image>();
                image->pixels = std::move(pass.result[i]->pixels);
                image->width = pass.result[i]->width;
                image->height = pass.result[i]->height;
                d.path = pack->entries[candidates[i] - 1].path;
                d.image = std::move(image);
                d.state = 2;
                d.pinned = true;
                d.last_use = ++w.use_clock;
                ++w.pinned_count;
                ++w.decoded_images;
                ++stats.loaded;
                pinned += bytes_of(d);
            }
        }
        return psx_texpreload::finish(pass, stats, pinned, started, out);
    } catch (const std::exception&) {
        if (out != nullptr) *out = stats;
        return -1;
    }
}
