// BIOS images of the start-up tests: 512 KiB of a few MIPS words at the reset vector.
#pragma once

#include <cstdint>
#include <vector>

enum class TestBiosKind {
    // Counts a register down for a few frames, then jumps to address 0 so the guest run returns.
    returning,
    // Spins for ever at the reset vector.
    spinning,
};

inline std::vector<uint8_t> test_bios_image(TestBiosKind kind) {
    std::vector<uint32_t> words;
    if (kind == TestBiosKind::returning) {
        words = {
            0x3C080004u,  // lui   t0, 0x0004
            0x2508FFFFu,  // addiu t0, t0, -1
            0x1500FFFEu,  // bne   t0, zero, -2
            0x00000000u,  // nop
            0x00000008u,  // jr    zero
            0x00000000u,  // nop
        };
    } else {
        words = {0x1000FFFFu, 0x00000000u};  // b . ; nop
    }
    std::vector<uint8_t> image(524288, 0);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) image[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    return image;
}
