// Reference-clock tape files for the CD-ROM drive's timing models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A reference-clock tape file: the "PSX-CD-RNG1" header, `count` (the words' number unless given)
// and the words, little-endian.
inline std::string tape_bytes(const std::vector<uint32_t>& words, int64_t count = -1) {
    std::string bytes("PSX-CD-RNG1\0\0\0\0\0", 16);
    auto put = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(count < 0 ? static_cast<uint32_t>(words.size()) : static_cast<uint32_t>(count));
    for (uint32_t v : words) put(v);
    return bytes;
}

// A tape of `count` small words, 0 to 999 over and over: every draw takes the next word.
inline std::string small_tape(uint32_t count) {
    std::vector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; ++i) words[i] = i % 1000;
    return tape_bytes(words);
}

}  // namespace testsupport
