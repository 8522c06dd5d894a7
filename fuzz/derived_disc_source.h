// The stock image that the derived-disc fuzz target decodes against, shared with its seed maker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_derived_disc {

constexpr size_t kSourceBytes = 4 * 2352;
// The output size every fuzzed delta declares: the decoder is stopped there.
constexpr uint64_t kOutputBytes = 6 * 2352;

inline std::vector<uint8_t> source_image() {
    std::vector<uint8_t> bytes(kSourceBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

}  // namespace fuzz_derived_disc
