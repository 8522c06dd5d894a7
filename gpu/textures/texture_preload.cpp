// The preload runner: candidates decoded by worker threads within one reserved byte budget.
#include "gpu/textures/texture_preload.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "runtime/bounded_file.h"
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

namespace {

// Holds `bytes` of the pass's transient memory while it lives, waiting until they fit.
class TransientHold {
public:
    TransientHold(Pass& pass, uint64_t bytes) : pass_(pass), bytes_(std::min(bytes, pass.transient_cap)) {
        std::unique_lock<std::mutex> hold(pass_.transient_lock);
        pass_.transient_free.wait(hold, [&] { return pass_.transient_cap - pass_.transient_used >= bytes_; });
        pass_.transient_used += bytes_;
        pass_.transient_peak = std::max(pass_.transient_peak, pass_.transient_used);
    }
    ~TransientHold() {
        {
            std::lock_guard<std::mutex> hold(pass_.transient_lock);
            pass_.transient_used -= bytes_;
        }
        pass_.transient_free.notify_all();
    }
    TransientHold(const TransientHold&) = delete;
    TransientHold& operator=(const TransientHold&) = delete;

private:
    Pass& pass_;
    uint64_t bytes_;
};

}  // namespace

void load_job(Pass& pass, uint64_t index, const std::string& path) {
    pass.state[index] = kAttempted;
    std::string& reason = pass.reason[index];
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a readable regular file";
        return;
    }
    const uint64_t file_size = uint64_t(std::max<off_t>(info.st_size, 0));
    if (file_size == 0 || file_size > kTextureImageMaxEncoded) {
        reason = file_size == 0 ? "the file is empty" : "texture image exceeds 64 MiB encoded limit";
        return;
    }
    // The file, and the decoder's working memory of at most the file again and its tables.
    const TransientHold transient(pass, 2 * file_size + kTextureDecoderTables);
    std::vector<uint8_t> bytes;
    if (!bounded_file_read(path, file_size, &bytes, &reason)) return;
    TextureImageProbe probe{};
    if (!texture_image_probe(bytes.data(), bytes.size(), pass.image_limit, &probe, &reason)) return;
    const uint64_t need = uint64_t(probe.width) * probe.height * 4;
    uint64_t used = pass.used.load();
    for (;;) {
        if (pass.cap < need || pass.cap - need < used) {
            pass.state[index] = kOverCap;
            return;
        }
        if (pass.used.compare_exchange_weak(used, used + need)) break;
    }
    // The reservation goes back whatever way the decode fails, a throw included.
    bool kept = false;
    struct Giveback {
        Pass& pass;
        uint64_t need;
        const bool& kept;
        ~Giveback() {
            if (!kept) pass.used.fetch_sub(need);
        }
    } giveback{pass, need, kept};
    auto image = std::make_shared<Image>();
    DecodedTextureImage decoded;
    if (!texture_image_decode(bytes.data(), bytes.size(), need, &decoded, &reason)) return;
    if (decoded.width != probe.width || decoded.height != probe.height || decoded.pixels.size() != need) {
        reason = "texture dimensions changed during decode";
        return;
    }
    image->pixels = std::move(decoded.pixels);
    image->width = decoded.width;
    image->height = decoded.height;
    pass.result[index] = std::move(image);
    pass.state[index] = kLoaded;
    reason.clear();
    kept = true;
}

void report_failures(const Pass& pass, const std::function<std::string(uint64_t)>& path_of) {
    constexpr uint64_t kShown = 16;
    uint64_t failed = 0;
    for (uint64_t i = 0; i < pass.count; ++i) {
        if (pass.state[i] != kAttempted) continue;
        if (++failed <= kShown) {
            const std::string& why = pass.reason[i].empty() ? std::string("the job failed") : pass.reason[i];
            std::fprintf(stderr, "psxzorv: texture pack: cannot preload %s: %s\n", path_of(i).c_str(), why.c_str());
        }
    }
    if (failed > kShown)
        std::fprintf(stderr, "psxzorv: texture pack: %llu more pictures cannot be preloaded\n",
                     static_cast<unsigned long long>(failed - kShown));
}

int refuse_over_budget(TexturePreloadStats& stats, uint64_t pinned, TexturePreloadStats* out) {
    stats.failed = stats.total - stats.loaded;
    stats.bytes = pinned;
    if (out != nullptr) *out = stats;
    return -1;
}

int finish(const Pass& pass, TexturePreloadStats& stats, uint64_t pinned, bool started, TexturePreloadStats* out) {
    stats.failed = stats.total - stats.over_cap - stats.loaded;
    stats.worker_errors = static_cast<int32_t>(pass.worker_errors.load());
    stats.bytes = pinned;
    if (out != nullptr) *out = stats;
    if (!started) return -1;
    return stats.loaded == stats.total ? 1 : 0;
}

}  // namespace psx_texpreload
