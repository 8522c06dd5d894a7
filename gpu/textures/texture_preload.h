// Decoding replacement images ahead of play: the result record and the generic threaded runner.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// The state one pass shares with its workers.
struct Pass {
    std::atomic<uint64_t> next{0};
    uint64_t count = 0;
    std::vector<uint8_t> state;
    std::vector<std::shared_ptr<Image>> result;
    uint64_t cap = 0;
    std::atomic<uint64_t> used{0};
    uint64_t image_limit = 0;
    std::atomic<uint64_t> worker_errors{0};

    explicit Pass(uint64_t jobs) : count(jobs), state(jobs, kUntouched), result(jobs) {}
};

// Probes encoded bytes (width, height) and decodes them to RGBA8 of exactly that size.
using ProbeFn = bool (*)(const std::vector<uint8_t>& bytes, uint64_t limit, uint32_t* w, uint32_t* h);
using DecodeFn = bool (*)(const std::vector<uint8_t>& bytes, uint64_t limit, uint32_t w, uint32_t h, Image* out);

// Runs job(i) for every i below count exactly once on up to min(hardware, requested) threads,
// the caller's included; returns when all are done. False when a worker could not be started
// (the started ones are joined and the rest of the jobs still run on the caller).
bool run(uint64_t count, int threads, const std::function<void(uint64_t)>& job, std::atomic<uint64_t>* errors);

// The job both pack readers follow for candidate i with the file at `path`.
void load_job(Pass& pass, uint64_t index, const std::string& path, ProbeFn probe, DecodeFn decode);

}  // namespace psx_texpreload
