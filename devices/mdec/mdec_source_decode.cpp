// The reference timing model's block decoding: dequantisation of a block's buffered halfwords, the
// inverse DCT with the scale table as received, and 8x8 blocks of 4-, 8-, 15- or 24-bit pixel words.
#include <cstring>

#include "devices/mdec/mdec_activity.h"
#include "devices/mdec/mdec_source.h"
#include "devices/mdec/mdec_state.h"

static const uint16_t kEndCode = 0xFE00;

// Coefficient k of a block lands at kTransposedZigzag[k] of the inverse DCT's input, the layout in
// which mdec_idct sums pass 1 over the vertical frequency.
static const uint8_t kTransposedZigzag[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

static int sign_extend10(uint16_t h) { return static_cast<int>(static_cast<uint32_t>(h & 0x3FF) ^ 0x200) - 0x200; }
static int rounding(int c) { return c > 0 ? -8 : (c < 0 ? 8 : 0); }
static int16_t clamp_coefficient(int v) { return static_cast<int16_t>(v < -16384 ? -16384 : (v > 16383 ? 16383 : v)); }

// The coefficients of the buffered halfwords dequantised into the inverse DCT's layout; false
// when only end codes were buffered.
static bool dequantise(const uint16_t* h, uint32_t count, const uint8_t table[64], int16_t block[64]) {
    std::memset(block, 0, 64 * sizeof(int16_t));
    uint32_t i = 0;
    while (i < count && h[i] == kEndCode) ++i;
    if (i >= count) return false;
    const uint16_t first = h[i++];
    const int qscale = first >> 10;
    const int dc = sign_extend10(first);
    block[0] = clamp_coefficient(table[0] == 0 ? dc * 32 : dc * table[0] * 16 + rounding(dc));
    int k = 0;
    for (; i < count; ++i) {
        if (h[i] == kEndCode) break;
        k += (h[i] >> 10) + 1;
        if (k > 63) break;
        const int c = sign_extend10(h[i]);
        const int m = table[k] * qscale;
        block[kTransposedZigzag[k]] = clamp_coefficient(m == 0 ? c * 32 : ((c * m) >> 3) * 16 + rounding(c));
    }
    return true;
}

static void pack_bytes(const uint8_t* bytes, uint32_t count, uint32_t* words) {
    for (uint32_t w = 0; w < count / 4; ++w) {
        words[w] = uint32_t(bytes[4 * w]) | uint32_t(bytes[4 * w + 1]) << 8 | uint32_t(bytes[4 * w + 2]) << 16 |
                   uint32_t(bytes[4 * w + 3]) << 24;
    }
}

// One 8x8 luminance block converted with the stored chroma of its quarter of the macroblock.
static uint32_t colour_block(uint32_t command, uint32_t block_index, const int16_t y[64], uint32_t* out) {
    const MdecSourceState* src = mdec_source_state();
    const bool signed_out = (command >> 26) & 1, bit15 = (command >> 25) & 1;
    const uint32_t depth = (command >> 27) & 3;
    const int row_base = block_index >= 4 ? 4 : 0, column_base = (block_index & 1) != 0 ? 4 : 0;
    uint8_t bytes[192];
    uint8_t* at = bytes;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int chroma = (r / 2 + row_base) * 8 + c / 2 + column_base;
            uint8_t rgb[3];
            mdec_yuv_to_rgb(y[r * 8 + c], src->cr_block[chroma], src->cb_block[chroma], rgb);
            if (depth == 2) {
                for (int i = 0; i < 3; ++i) *at++ = signed_out ? rgb[i] ^ 0x80 : rgb[i];
                continue;
            }
            uint32_t pixel = 0;
            for (int i = 0; i < 3; ++i) {
                const uint32_t v = (uint32_t(rgb[i]) + 4) >> 3;
                pixel |= (v > 31 ? 31 : v) << (5 * i);
            }
            if (signed_out) pixel ^= 0x4210;
            if (bit15) pixel |= 0x8000;
            *at++ = static_cast<uint8_t>(pixel);
            *at++ = static_cast<uint8_t>(pixel >> 8);
        }
    }
    const uint32_t count = static_cast<uint32_t>(at - bytes);
    pack_bytes(bytes, count, out);
    return count / 4;
}

static uint32_t mono_block(uint32_t command, const int16_t p[64], uint32_t* out) {
    const bool signed_out = (command >> 26) & 1;
    uint8_t bytes[64];
    if (((command >> 27) & 3) == 1) {
        for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(signed_out ? p[i] : p[i] + 128);
        pack_bytes(bytes, 64, out);
        return 16;
    }
    for (int i = 0; i < 32; ++i) {
        const int lo = (p[2 * i] + 136) >> 4, hi = (p[2 * i + 1] + 136) >> 4;
        bytes[i] = static_cast<uint8_t>(((lo > 15 ? 15 : lo) | (hi > 15 ? 15 : hi) << 4) ^ (signed_out ? 0x88 : 0));
    }
    pack_bytes(bytes, 32, out);
    return 8;
}

// Decodes one block's buffered halfwords into pixel words; returns the words (0 for a chroma
// block, which is kept for the luminance blocks after it).
uint32_t source_decode_block(uint32_t command, uint32_t block_index, const uint16_t* halfwords, uint32_t count,
                                    uint32_t* pixels) {
    const MdecState* s = mdec_state();
    MdecSourceState* src = mdec_source_state();
    const bool colour = (command >> 28) & 1;
    int16_t block[64];
    if (!dequantise(halfwords, count, colour && block_index < 2 ? s->chroma_table : s->luma_table, block)) return 0;
    // The scale table as received, S[u][x] = halfword u*8+x, in the transposed and pre-divided
    // form the inverse DCT takes.
    int16_t matrix[64];
    for (int j = 0; j < 64; ++j) matrix[(j & 7) * 8 + j / 8] = static_cast<int16_t>(s->idct_matrix[j] >> 3);
    mdec_idct(block, matrix);
    if (!colour) return mono_block(command, block, pixels);
    if (block_index < 2) {
        std::memcpy(block_index == 0 ? src->cr_block : src->cb_block, block, sizeof block);
        return 0;
    }
    if (block_index == 2) {
        mdec_activity_note_colour();
        mdec_activity_note_decode();
    }
    return colour_block(command, block_index, block, pixels);
}
