// Test helper: records the runtime's host spans while it lives, with every span beginning at 1000.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/host_span_hooks.h"

namespace hostspans {

struct Span {
    uint32_t kind;
    uint64_t start;
    uint32_t detail;
    bool operator==(const Span&) const = default;
};

inline std::vector<Span>& recorded() {
    static std::vector<Span> spans;
    return spans;
}

class Recorder {
public:
    Recorder() {
        recorded().clear();
        psx_host_span_set_hooks([]() -> uint64_t { return 1000; },
                                [](uint32_t kind, uint64_t start, uint32_t detail) {
                                    recorded().push_back({kind, start, detail});
                                });
    }
    ~Recorder() { psx_host_span_set_hooks(nullptr, nullptr); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    const std::vector<Span>& spans() const { return recorded(); }
};

}  // namespace hostspans
