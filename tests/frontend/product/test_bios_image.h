// BIOS images of the start-up tests: 512 KiB of a few MIPS words at the reset vector.
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

enum class TestBiosKind {
    // Counts a register down for a few frames, then jumps to address 0 so the guest run returns.
    returning,
    // Spins for ever at the reset vector.
    spinning,
    // Opens a memory-card exchange on port 1 with a command the card refuses, then keeps sending
    // bytes for ever: the card stays busy (with the card model of an input route).
    card_busy,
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
    } else if (kind == TestBiosKind::card_busy) {
        const uint32_t wait[] = {
            0x340B1000u,  // ori   t3, zero, 0x1000
            0x256BFFFFu,  // addiu t3, t3, -1
            0x1560FFFEu,  // bne   t3, zero, -2
            0x00000000u,  // nop
        };
        words = {
            0x3C081F80u,  // lui   t0, 0x1F80
            0x34090003u,  // ori   t1, zero, 3        TX enable, select, port 1
            0xA509104Au,  // sh    t1, 0x104A(t0)     JOY_CTRL
            0x340A0081u,  // ori   t2, zero, 0x81     memory card
            0xA10A1040u,  // sb    t2, 0x1040(t0)     JOY_TX
        };
        words.insert(words.end(), std::begin(wait), std::end(wait));
        words.insert(words.end(), {0x340A0058u, 0xA10A1040u});  // 'X', refused
        words.insert(words.end(), std::begin(wait), std::end(wait));
        words.insert(words.end(), {
                                      0x340A00FFu,  // ori   t2, zero, 0xFF
                                      0xA10A1040u,  // sb    t2, 0x1040(t0)
                                      0x1000FFFEu,  // b     -2
                                      0x00000000u,  // nop
                                  });
    } else {
        words = {0x1000FFFFu, 0x00000000u};  // b . ; nop
    }
    std::vector<uint8_t> image(524288, 0);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) image[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    return image;
}
