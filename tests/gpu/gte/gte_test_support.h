// Small GTE fixture for tests: a zeroed CPUState with MTC2/CTC2/MFC2/CFC2 shorthands.
#pragma once

#include <cstdint>

#include "gpu/gte/gte.h"
#include "gpu/gte/gte_state.h"

struct GteRig {
    CPUState cpu{};
    void data(uint32_t n, uint32_t v) { gte_write_data(&cpu, n, v); }
    void ctrl(uint32_t n, uint32_t v) { gte_write_ctrl(&cpu, n, v); }
    uint32_t rd(uint32_t n) { return gte_read_data(&cpu, n); }
    uint32_t rc(uint32_t n) { return gte_read_ctrl(&cpu, n); }
    void run(uint32_t command) { psx_hle_gte_execute(&cpu, command); }

    // Rotation = identity (1.0 in 4.12), no translation, no screen offset.
    void identity_view(uint16_t h) {
        ctrl(0, 0x1000);
        ctrl(1, 0);
        ctrl(2, 0x1000);
        ctrl(3, 0);
        ctrl(4, 0x1000);
        ctrl(26, h);
    }
    void vertex(int i, int16_t x, int16_t y, int16_t z) {
        data(2 * i, static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
        data(2 * i + 1, static_cast<uint16_t>(z));
    }
};

// Command words: opcode plus the sf, lm, cv, v and mx fields.
constexpr uint32_t gte_command(uint32_t op, uint32_t sf = 1, uint32_t lm = 0, uint32_t cv = 0, uint32_t v = 0,
                               uint32_t mx = 0) {
    return op | (lm << 10) | (cv << 13) | (v << 15) | (mx << 17) | (sf << 19);
}

constexpr uint32_t kRTPS = 0x01, kNCLIP = 0x06, kMVMVA = 0x12, kSQR = 0x28, kAVSZ3 = 0x2D, kRTPT = 0x30,
                   kGPF = 0x3D, kGPL = 0x3E;
