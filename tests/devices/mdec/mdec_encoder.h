// A small MDEC encoder for the tests: forward DCT, quantisation and run-length coding of blocks
// and macroblocks, the console's scale table, and helpers that feed words to the MDEC's port 0.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/mdec/mdec.h"

namespace mdectest {

constexpr uint32_t kPort0 = 0x1F801820u, kPort1 = 0x1F801824u;
constexpr uint16_t kEnd = 0xFE00;

using Halfwords = std::vector<uint16_t>;
using Words = std::vector<uint32_t>;
using Block = std::array<double, 64>;  // row-major, values -128..127

inline double basis_scale(int u) { return u == 0 ? std::sqrt(0.5) : 1.0; }

// The scale table games upload: entry u*8+x = 32768 x C(u) x cos((2x + 1) u pi / 16), rounded.
inline std::array<uint16_t, 64> standard_scale_table() {
    std::array<uint16_t, 64> s{};
    for (int u = 0; u < 8; ++u) {
        for (int x = 0; x < 8; ++x) {
            const double v = std::round(32768.0 * basis_scale(u) * std::cos((2 * x + 1) * u * M_PI / 16));
            s[u * 8 + x] = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
        }
    }
    return s;
}

// The usual zig-zag order (vertical frequency * 8 + horizontal), walked diagonal by diagonal.
inline std::array<int, 64> jpeg_zigzag() {
    std::array<int, 64> order{};
    int k = 0;
    for (int d = 0; d < 15; ++d) {
        for (int i = 0; i <= d; ++i) {
            const int row = d % 2 == 0 ? d - i : i;
            const int col = d - row;
            if (row < 8 && col < 8) order[k++] = row * 8 + col;
        }
    }
    return order;
}

// Forward DCT F[v*8+u] of a row-major block.
inline Block forward_dct(const Block& f) {
    Block out{};
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x) {
                for (int y = 0; y < 8; ++y) {
                    sum += f[x * 8 + y] * std::cos((2 * x + 1) * v * M_PI / 16) * std::cos((2 * y + 1) * u * M_PI / 16);
                }
            }
            out[v * 8 + u] = 0.25 * basis_scale(v) * basis_scale(u) * sum;
        }
    }
    return out;
}

inline uint16_t code(int run_or_scale, int value) {
    return static_cast<uint16_t>((run_or_scale << 10) | (std::clamp(value, -512, 511) & 0x3FF));
}

// One block: scale/DC halfword, (run, value) halfwords, end code.
inline Halfwords encode_block(const Block& pixels, const uint8_t table[64], int qscale) {
    static const std::array<int, 64> zz = jpeg_zigzag();
    const Block f = forward_dct(pixels);
    Halfwords out{code(qscale, static_cast<int>(std::lround(f[0] / table[0])))};
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int c = static_cast<int>(std::lround(f[zz[k]] * 8 / (table[k] * qscale)));
        if (c == 0) {
            ++run;
            continue;
        }
        out.push_back(code(run, c));
        run = 0;
    }
    out.push_back(kEnd);
    return out;
}

// A 16x16 macroblock: luma y (row-major 256 values) and 8x8 chroma planes cr, cb.
inline Halfwords encode_macroblock(const std::vector<double>& y, const Block& cr, const Block& cb,
                                   const uint8_t luma[64], const uint8_t chroma[64]) {
    Halfwords out;
    auto add = [&](const Halfwords& h) { out.insert(out.end(), h.begin(), h.end()); };
    add(encode_block(cr, chroma, 1));
    add(encode_block(cb, chroma, 1));
    for (int q = 0; q < 4; ++q) {
        Block b{};
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) b[i * 8 + j] = y[(i + 8 * (q / 2)) * 16 + j + 8 * (q % 2)];
        }
        add(encode_block(b, luma, 1));
    }
    return out;
}

// Halfwords packed low half first; an odd count is padded with an end code.
inline Words pack(Halfwords h) {
    if (h.size() % 2) h.push_back(kEnd);
    Words w;
    for (size_t i = 0; i < h.size(); i += 2) w.push_back(h[i] | uint32_t(h[i + 1]) << 16);
    return w;
}

inline void send(const Words& words) {
    for (uint32_t w : words) mdec_write(kPort0, w);
}

// Quantisation tables (luma and chroma) by port 0.
inline void send_tables(const uint8_t luma[64], const uint8_t chroma[64]) {
    Words w{0x40000001u};
    for (int i = 0; i < 64; i += 4) w.push_back(luma[i] | luma[i + 1] << 8 | luma[i + 2] << 16 | uint32_t(luma[i + 3]) << 24);
    for (int i = 0; i < 64; i += 4) {
        w.push_back(chroma[i] | chroma[i + 1] << 8 | chroma[i + 2] << 16 | uint32_t(chroma[i + 3]) << 24);
    }
    send(w);
}

inline void send_scale(const std::array<uint16_t, 64>& s) {
    Words w{0x60000000u};
    for (int i = 0; i < 64; i += 2) w.push_back(s[i] | uint32_t(s[i + 1]) << 16);
    send(w);
}

// Decode command word: depth 0..3, signed and bit-15 flags, parameter word count.
inline uint32_t decode_command(uint32_t depth, bool is_signed, bool bit15, uint32_t words) {
    return 0x20000000u | depth << 27 | uint32_t(is_signed) << 26 | uint32_t(bit15) << 25 | (words & 0xFFFF);
}

// Every pending output byte, read word by word through port 0.
inline std::vector<uint8_t> read_output() {
    std::vector<uint8_t> bytes;
    MdecDebugState d{};
    mdec_debug_get_state(&d);
    const uint32_t count = d.output_size - d.output_pos;
    for (uint32_t i = 0; i < count; i += 4) {
        const uint32_t w = mdec_read(kPort0);
        for (uint32_t b = 0; b < 4 && i + b < count; ++b) bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    return bytes;
}

// Runs one decode command over `halfwords` and returns its output.
inline std::vector<uint8_t> decode(const Halfwords& halfwords, uint32_t depth, bool is_signed = false, bool bit15 = false) {
    const Words words = pack(halfwords);
    mdec_write(kPort0, decode_command(depth, is_signed, bit15, uint32_t(words.size())));
    send(words);
    return read_output();
}

// Expected 24-bit colour (0..255) of a pixel given as signed Y, Cr, Cb.
inline std::array<double, 3> expected_rgb(double y, double cr, double cb) {
    auto c = [](double v) { return std::clamp(v, -128.0, 127.0) + 128.0; };
    return {c(y + 1.402 * cr), c(y - 0.3437 * cb - 0.7143 * cr), c(y + 1.772 * cb)};
}

// A quantisation table that keeps coefficients at unit precision: DC step 2, AC step 1.
inline std::array<uint8_t, 64> fine_table() {
    std::array<uint8_t, 64> t{};
    t.fill(8);
    t[0] = 2;
    return t;
}

}  // namespace mdectest
