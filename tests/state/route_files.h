// Builders of input-route files for tests: PSXRTI1/2 and PSXRTI3 with extension entries, and the
// reading of route bytes through the readers with the refusals they give.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "state/input_routes/input_route_files.h"

namespace routetest {

inline void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
inline void put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

struct Extension {
    uint32_t tag;
    std::vector<uint8_t> payload;
    uint8_t fill = 0;
};

// One record per frame: R = 8 digital, R = 12 DualShock (neutral sticks) or two digital pads
// (`port2` words, when given).
inline std::vector<uint8_t> records(uint32_t record_size, const std::vector<uint16_t>& words,
                                    const std::vector<uint16_t>& port2 = {}) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < words.size(); ++i) {
        put32(&out, uint32_t(i + 1));
        put16(&out, words[i]);
        if (record_size == 8) {
            put16(&out, 0);
        } else if (!port2.empty()) {
            put16(&out, 0);
            put16(&out, port2[i]);
            put16(&out, 0);
        } else {
            out.insert(out.end(), {0x80, 0x80, 0x80, 0x80, 0, 0});
        }
    }
    return out;
}

inline std::vector<uint8_t> extension_area(const std::vector<Extension>& extensions) {
    std::vector<uint8_t> area;
    for (const Extension& e : extensions) {
        put32(&area, e.tag);
        put32(&area, uint32_t(e.payload.size()));
        area.insert(area.end(), e.payload.begin(), e.payload.end());
        while (area.size() % 4 != 0) area.push_back(e.fill);
    }
    return area;
}

inline std::vector<uint8_t> v3_file(uint32_t record_size, const std::vector<uint16_t>& words,
                                    const std::vector<Extension>& extensions = {},
                                    const std::vector<uint16_t>& port2 = {}) {
    const std::vector<uint8_t> area = extension_area(extensions);
    std::vector<uint8_t> out{'P', 'S', 'X', 'R', 'T', 'I', '3', 0};
    put32(&out, 3);
    put32(&out, record_size);
    put32(&out, uint32_t(words.size()));
    put32(&out, 0);
    put32(&out, uint32_t(area.size()));
    out.insert(out.end(), area.begin(), area.end());
    const std::vector<uint8_t> body = records(record_size, words, port2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// PSXRTI1 (generation 1, 8-byte records) or PSXRTI2 (generation 2, DualShock records).
inline std::vector<uint8_t> v12_file(int generation, const std::vector<uint16_t>& words) {
    std::vector<uint8_t> out{'P', 'S', 'X', 'R', 'T', 'I', uint8_t('0' + generation), 0};
    const uint32_t size = generation == 1 ? 8 : 12;
    put32(&out, uint32_t(generation));
    put32(&out, size);
    put32(&out, uint32_t(words.size()));
    put32(&out, 0);
    const std::vector<uint8_t> body = records(size, words);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline std::vector<uint8_t> layout(std::vector<uint8_t> devices) {
    std::vector<uint8_t> p{uint8_t(devices.size()), 0, 0, 0};
    p.insert(p.end(), devices.begin(), devices.end());
    return p;
}

inline std::vector<uint8_t> marker(uint32_t frame, uint8_t kind) {
    std::vector<uint8_t> p;
    put32(&p, frame);
    p.insert(p.end(), {kind, 0, 0, 0});
    return p;
}

inline std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> events(const std::vector<std::vector<uint32_t>>& list) {
    std::vector<uint8_t> p;
    put32(&p, uint32_t(list.size()));
    for (const auto& e : list) {
        put32(&p, e[0]);
        p.insert(p.end(), {uint8_t(e[1]), uint8_t(e[2]), 0, 0});
    }
    return p;
}

inline std::vector<uint8_t> disc_set(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& discs) {
    std::vector<uint8_t> p;
    put32(&p, uint32_t(discs.size()));
    for (const auto& d : discs) {
        p.insert(p.end(), {d.first, 0, 0, 0});
        std::vector<uint8_t> digest = d.second;
        digest.resize(32, 0);
        p.insert(p.end(), digest.begin(), digest.end());
    }
    return p;
}

// A checkpoint payload: frame, cycle, RAM digest and the 512 page hashes.
inline std::vector<uint8_t> checkpoint(uint32_t frame, uint64_t cycle, const uint8_t digest[32],
                                       const uint64_t* pages) {
    std::vector<uint8_t> p;
    put32(&p, frame);
    put32(&p, 0);
    put32(&p, uint32_t(cycle));
    put32(&p, uint32_t(cycle >> 32));
    p.insert(p.end(), digest, digest + 32);
    for (int i = 0; i < 512; ++i) {
        put32(&p, uint32_t(pages ? pages[i] : 0));
        put32(&p, uint32_t(pages ? pages[i] >> 32 : 0));
    }
    return p;
}

inline std::string write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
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

// The identity tags with valid values.
inline std::vector<Extension> identity(const std::string& serial = "SLUS-00001", const std::string& bios = "scph1001",
                                       const std::string& mode = "lle") {
    std::vector<uint8_t> digest{2, 0, 0, 0};
    digest.resize(36, 0xAB);
    return {{0x80000101, text(std::string(40, 'a'))},
            {0x80000102, text(serial)},
            {0x80000103, digest},
            {0x80000104, text(bios)},
            {0x80000105, text(mode)}};
}

}  // namespace routetest
