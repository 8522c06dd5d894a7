// Addresses as the debug port's commands take them and words as its read_ram replies give them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace testsupport {

// An address as a command's "addr" text: "0x" and eight upper-case digits.
inline std::string hex8(uint32_t v) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// The little-endian word of a read_ram reply (its "hex" text's first eight digits), or -1.
inline long long word_of(const std::string& reply) {
    const size_t at = reply.find("\"hex\":\"");
    if (at == std::string::npos || reply.size() < at + 15) return -1;
    const std::string hex = reply.substr(at + 7, 8);
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint32_t(std::stoul(hex.substr(size_t(i) * 2, 2), nullptr, 16));
    return value;
}

}  // namespace testsupport
