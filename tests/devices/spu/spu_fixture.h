// SPU test fixture: a reset SPU on a clock the test moves, register helpers and a small ADPCM
// encoder for test samples.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/spu/spu.h"
#include "devices/spu/spu_debug.h"
#include "devices/spu/spu_output_ring.h"
#include "devices/spu/spu_shadow.h"
#include "devices/spu/spu_state.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/interrupts.h"

namespace sputest {

using Frames = std::vector<int16_t>;  // interleaved left, right

constexpr uint32_t kSpuBase = 0x1F801C00u;
constexpr uint16_t kCtrlOn = 0xC000;  // SPU enabled, unmuted

inline void reg_write(uint32_t offset, uint32_t value) { spu_write(kSpuBase + offset, value); }
inline uint16_t reg_read(uint32_t offset) { return spu_read(kSpuBase + offset); }
inline void voice_write(int v, uint32_t reg, uint32_t value) { reg_write(uint32_t(v) * 16 + reg, value); }

// Copies bytes into sound RAM at a byte address.
inline void ram_put(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::memcpy(spu_get_ram() + address, bytes.data(), bytes.size());
}

// Encodes samples (a multiple of 28) into filter-0 ADPCM blocks, the finest shift that holds each
// block. The first block gets `first_flags`, the last `last_flags`.
inline std::vector<uint8_t> adpcm_encode(const std::vector<int16_t>& samples, uint8_t first_flags, uint8_t last_flags) {
    std::vector<uint8_t> out;
    const size_t blocks = samples.size() / 28;
    for (size_t b = 0; b < blocks; ++b) {
        int peak = 0;
        for (int i = 0; i < 28; ++i) peak = std::max(peak, std::abs(int(samples[b * 28 + i])));
        int shift = 12;
        while (shift > 0 && (peak + (1 << (12 - shift)) / 2) / (1 << (12 - shift)) > 7) --shift;
        uint8_t block[16] = {};
        block[0] = uint8_t(shift);
        block[1] = 0;
        if (b == 0) block[1] |= first_flags;
        if (b + 1 == blocks) block[1] |= last_flags;
        for (int i = 0; i < 28; ++i) {
            const int step = 1 << (12 - shift);
            int n = int(std::lround(double(samples[b * 28 + i]) / step));
            n = std::clamp(n, -8, 7);
            block[2 + i / 2] |= uint8_t((n & 0xF) << ((i & 1) * 4));
        }
        out.insert(out.end(), block, block + 16);
    }
    return out;
}

// One period of a sine of `period` samples, repeated to fill `count` samples.
inline std::vector<int16_t> sine(int count, int period, double amplitude) {
    std::vector<int16_t> s(size_t(count), 0);
    for (int i = 0; i < count; ++i) s[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * i / period)));
    return s;
}

// Sign changes from negative to non-negative in one channel.
inline int rising_crossings(const Frames& f, int channel) {
    int n = 0;
    for (size_t i = 2 + size_t(channel); i < f.size(); i += 2) {
        if (f[i - 2] < 0 && f[i] >= 0) ++n;
    }
    return n;
}

inline int peak_of(const Frames& f, int channel) {
    int p = 0;
    for (size_t i = size_t(channel); i < f.size(); i += 2) p = std::max(p, std::abs(int(f[i])));
    return p;
}

class Spu : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycle_count = 0;
        interrupts_controller_reset();
        spu_set_output_gate(nullptr);
        spu_set_pcm_overlay(nullptr);
        spu_shadow_set_enabled(0);
        spu_init();
    }
    void TearDown() override { spu_init(); }

    // Moves the clock by `frames` output frames, catches up and takes what was queued.
    static Frames play(uint32_t frames) {
        psx_cycle_count += uint64_t(frames) * SPU_CYCLES_PER_FRAME;
        spu_catch_up();
        Frames out(size_t(2) * spu_output_available());
        out.resize(size_t(2) * spu_output_pop(out.data(), uint32_t(out.size() / 2)));
        return out;
    }

    // Voice v set to play the sample at byte `address` at `pitch`, full fixed volume, instant
    // attack and sustain at full level.
    static void voice_setup(int v, uint32_t address, uint16_t pitch) {
        voice_write(v, 0x0, 0x3FFF);
        voice_write(v, 0x2, 0x3FFF);
        voice_write(v, 0x4, pitch);
        voice_write(v, 0x6, address / 8);
        voice_write(v, 0x8, 0x000F);  // attack rate 0 (linear), sustain level 15
        voice_write(v, 0xA, 0x0000);  // sustain: increase at rate 0, release shift 0
    }

    static void main_volume(uint16_t left, uint16_t right) {
        reg_write(0x180, left);
        reg_write(0x182, right);
    }
};

}  // namespace sputest
