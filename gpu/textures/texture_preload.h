// Decoding replacement images ahead of play: the result record and the generic threaded runner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {

struct TexturePreloadStats {
    int32_t total;
    int32_t loaded;
    int32_t over_cap;
    int32_t failed;
    int32_t worker_errors;
    uint64_t bytes;
};

}  // extern "C"

namespace psx_texpreload {

struct Image {
    std::vector<uint8_t> pixels;  // RGBA8
    uint32_t width = 0, height = 0;
};

// Candidate states of one pass.
enum : uint8_t { kUntouched = 0, kLoaded = 1, kAttempted = 2, kOverCap = 3 };

// What the workers of one pass may hold at once beside the decoded pictures: the encoded files and
// the decoders' working memory (at most the file again and their tables each), so that the largest
// picture file fits alone.
constexpr uint64_t kTransientCap = uint64_t(160) << 20;

// The state one pass shares with its workers.
struct Pass {
    std::atomic<uint64_t> next{0};
    uint64_t count = 0;
    std::vector<uint8_t> state;
    std::vector<std::shared_ptr<Image>> result;
    std::vector<std::string> reason;  // why an attempted candidate failed
    uint64_t cap = 0;
    std::atomic<uint64_t> used{0};
    uint64_t image_limit = 0;
    std::atomic<uint64_t> worker_errors{0};
    // Transient memory: files and decoder working memory held by running jobs.
    uint64_t transient_cap = kTransientCap;
    uint64_t transient_used = 0;
    uint64_t transient_peak = 0;
    std::mutex transient_lock;
    std::condition_variable transient_free;

    explicit Pass(uint64_t jobs) : count(jobs), state(jobs, kUntouched), result(jobs), reason(jobs) {}
};

// Runs job(i) for every i below count exactly once on up to min(hardware, requested) threads,
// the caller's included; returns when all are done. False when a worker could not be started
// (the started ones are joined and the rest of the jobs still run on the caller).
bool run(uint64_t count, int threads, const std::function<void(uint64_t)>& job, std::atomic<uint64_t>* errors);

// The job both pack readers follow for candidate i with the picture file at `path`.
void load_job(Pass& pass, uint64_t index, const std::string& path);

// Prints one line to standard error for each candidate that could not be read or decoded, naming
// its file (`path_of(i)`) and the reason, the first 16 of them and then how many more.
void report_failures(const Pass& pass, const std::function<std::string(uint64_t)>& path_of);

// The end of a preload that the pictures already pinned leave no budget for: the candidates not
// loaded count as failed; returns -1.
int refuse_over_budget(TexturePreloadStats& stats, uint64_t pinned, TexturePreloadStats* out);
// The end of a pass: failures, worker errors and pinned bytes into the statistics; -1 when no worker
// could be started, 1 when every candidate is loaded, else 0.
int finish(const Pass& pass, TexturePreloadStats& stats, uint64_t pinned, bool started, TexturePreloadStats* out);

}  // namespace psx_texpreload
