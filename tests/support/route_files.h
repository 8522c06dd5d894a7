// Recorded input route files for the debug server's route tests: their words, the reading of route
// bytes through a reader of the route formats, and the refusals a reader gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "state/input_routes/input_route_files.h"

namespace route_files {

inline void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A temporary file holding `bytes`, read from its start.
inline FILE* memory_file(const std::vector<uint8_t>& bytes) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

// One of the readers of route files: steps into `steps`, their number and the route's frames.
using Reader = const char* (*)(FILE* file, InputRouteStep* steps, uint32_t* step_count, uint32_t* frame_count);

// Reads `bytes` with `reader` into room for `capacity` steps; `steps` keeps those read. The reader's
// error, or null.
inline const char* read_route(Reader reader, size_t capacity, const std::vector<uint8_t>& bytes,
                              std::vector<InputRouteStep>* steps, uint32_t* frames) {
    steps->assign(capacity, InputRouteStep{});
    FILE* file = memory_file(bytes);
    uint32_t count = 0;
    const char* error = reader(file, steps->data(), &count, frames);
    std::fclose(file);
    steps->resize(count);
    return error;
}

struct Refusal {
    std::vector<uint8_t> bytes;
    const char* error;
};

// Each refused file gives its error and leaves no frames and no steps.
template <typename Read>
void expect_refusals(Read read, const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<InputRouteStep> steps;
        uint32_t frames = 99;
        EXPECT_STREQ(read(c.bytes, &steps, &frames), c.error);
        EXPECT_EQ(frames, 0u);
        EXPECT_TRUE(steps.empty());
    }
}

}  // namespace route_files
