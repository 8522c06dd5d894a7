// The preload runner: candidates decoded by worker threads within one reserved byte budget.
#include "gpu/textures/texture_preload.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "gpu/textures/texture_image.h"

namespace psx_texpreload {

namespace {

// Joins every started worker however the pass is left.
struct Joiner {
    std::vector<std::thread>& threads;
    ~Joiner() {
        for (std::thread& t : threads) {
            if (t.joinable()) t.join();
        }
    }
};

void worker(uint64_t count, const std::function<void(uint64_t)>& job, std::atomic<uint64_t>& next,
            std::atomic<uint64_t>* errors) {
    for (;;) {
        const uint64_t index = next.fetch_add(1);
        if (index >= count) return;
        try {
            job(index);
        } catch (...) {
            if (errors != nullptr) errors->fetch_add(1);
        }
    }
}

}  // namespace

bool run(uint64_t count, int threads, const std::function<void(uint64_t)>& job, std::atomic<uint64_t>* errors) {
    std::atomic<uint64_t> next{0};
    const uint64_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t n = std::min<uint64_t>(hardware, uint64_t(std::max(threads, 1)));
    std::vector<std::thread> started;
    bool ok = true;
    {
        Joiner joiner{started};
        for (uint64_t k = 1; k < n && k < count; ++k) {
            try {
                started.emplace_back(worker, count, std::cref(job), std::ref(next), errors);
            } catch (const std::system_error&) {
                ok = false;
                break;
            }
        }
        worker(count, job, next, errors);
    }
    return ok;
}

void load_job(Pass& pass, uint64_t index, const std::string& path, ProbeFn probe, DecodeFn decode) {
    pass.state[index] = kAttempted;
    std::vector<uint8_t> bytes;
    if (!texture_image_read_file(path, &bytes)) return;
    uint32_t w = 0, h = 0;
    if (!probe(bytes, pass.image_limit, &w, &h) || w < 1 || h < 1) return;
    const uint64_t need = uint64_t(w) * h * 4;
    if (need > pass.image_limit) return;
    uint64_t used = pass.used.load();
    for (;;) {
        if (pass.cap < need || pass.cap - need < used) {
            pass.state[index] = kOverCap;
            return;
        }
        if (pass.used.compare_exchange_weak(used, used + need)) break;
    }
    auto image = std::make_shared<Image>();
    bool decoded = false;
    try {
        decoded = decode(bytes, need, w, h, image.get()) && image->width == w && image->height == h &&
                  image->pixels.size() == need;
    } catch (...) {
        pass.used.fetch_sub(need);
        throw;
    }
    if (!decoded) {
        pass.used.fetch_sub(need);
        return;
    }
    pass.result[index] = std::move(image);
    pass.state[index] = kLoaded;
}

}  // namespace psx_texpreload
