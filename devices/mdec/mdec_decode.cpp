// MDEC block decoding: run-length blocks, the integer inverse DCT and 4/8/15/24-bit pixel output.
#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec_state.h"

// Zig-zag order with rows and columns exchanged: coefficient k lands at index kZigzag[k].
static const uint8_t kZigzag[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

static const uint16_t kEndCode = 0xFE00;

static int sign_extend10(uint16_t h) { return static_cast<int>(static_cast<uint32_t>(h & 0x3FF) ^ 0x200) - 0x200; }

static int rounding(int c) { return c > 0 ? -8 : (c < 0 ? 8 : 0); }

static int16_t clamp_coefficient(int v) { return static_cast<int16_t>(v < -16384 ? -16384 : (v > 16383 ? 16383 : v)); }

// Pixels keep their low nine bits as a signed number before the clamp, so overflow wraps first.
static int wrap9(int32_t v) { return static_cast<int>((static_cast<uint32_t>(v) & 0x1FF) ^ 0x100) - 0x100; }

static int clamp_signed8(int v) { return v < -128 ? -128 : (v > 127 ? 127 : v); }

// (sum + 0x4000) >> 15 on 32-bit wrapping sums.
static int32_t descale(uint32_t sum) { return static_cast<int32_t>(sum + 0x4000u) >> 15; }

static uint32_t dot8(const int16_t* a, const int16_t* b) {
    uint32_t sum = 0;
    for (int i = 0; i < 8; ++i) sum += static_cast<uint32_t>(int32_t(a[i]) * int32_t(b[i]));
    return sum;
}

static bool row_is_zero(const int16_t* row) {
    uint64_t lo, hi;
    std::memcpy(&lo, row, 8);
    std::memcpy(&hi, row + 4, 8);
    return (lo | hi) == 0;
}

void mdec_idct(int16_t block[64], const int16_t matrix[64]) {
    // t[x*8+a]: pass 1 over the horizontal frequencies b of coefficient row a.
    int16_t t[64];
    bool dc_only = true;
    for (int i = 1; i < 64 && dc_only; ++i) dc_only = block[i] == 0;
    if (dc_only) {
        std::memset(t, 0, sizeof t);
        for (int x = 0; x < 8; ++x) {
            const uint32_t sum = static_cast<uint32_t>(int32_t(block[0]) * int32_t(matrix[x * 8]));
            t[x * 8] = static_cast<int16_t>(descale(sum));
        }
    } else {
        for (int a = 0; a < 8; ++a) {
            const int16_t* row = block + a * 8;
            if (row_is_zero(row)) {
                for (int x = 0; x < 8; ++x) t[x * 8 + a] = 0;
                continue;
            }
            for (int x = 0; x < 8; ++x) t[x * 8 + a] = static_cast<int16_t>(descale(dot8(row, matrix + x * 8)));
        }
    }
    for (int x = 0; x < 8; ++x) {
        const int16_t* row = t + x * 8;
        int16_t* out = block + x * 8;
        if (row_is_zero(row)) {
            std::memset(out, 0, 16);
            continue;
        }
        for (int y = 0; y < 8; ++y) out[y] = static_cast<int16_t>(clamp_signed8(wrap9(descale(dot8(row, matrix + y * 8)))));
    }
}

int mdec_read_rle_coefficients(MdecState* s, int16_t block[64], const uint8_t table[64], uint32_t* position,
                               uint32_t end) {
    std::memset(block, 0, 64 * sizeof(int16_t));
    uint32_t pos = *position;
    if (pos >= end) return 0;
    const uint16_t* in = s->input;
    while (pos < end && in[pos] == kEndCode) ++pos;
    if (pos >= end) {
        *position = end;
        return 0;
    }
    const uint16_t first = in[pos++];
    ++s->progress.decode_blocks;
    const int qscale = first >> 10;
    const int dc = sign_extend10(first);
    const int q = table[0];
    block[0] = clamp_coefficient(q == 0 ? dc * 32 : dc * q * 16 + rounding(dc));

    int k = 0;
    while (pos < end) {
        const uint16_t h = in[pos++];
        if (h == kEndCode) break;
        k += (h >> 10) + 1;
        if (k > 63) break;  // the run leaves the block: the halfword is consumed, nothing stored
        const int c = sign_extend10(h);
        const int m = table[k] * qscale;
        block[kZigzag[k]] = clamp_coefficient(m == 0 ? c * 32 : ((c * m) >> 3) * 16 + rounding(c));
        if (k == 63) break;  // a following end code is skipped as padding of the next block
    }
    *position = pos;
    return 1;
}

int decode_rle_block(MdecState* s, int16_t block[64], const uint8_t table[64], uint32_t* position, uint32_t end) {
    if (!mdec_read_rle_coefficients(s, block, table, position, end)) return 0;
    mdec_idct(block, s->idct_matrix);
    return 1;
}

void mdec_yuv_to_rgb(int y, int cr, int cb, uint8_t rgb[3]) {
    const int f = (-88 * cb) & ~31;
    const int r = clamp_signed8(wrap9(y + ((359 * cr + 128) >> 8)));
    const int g = clamp_signed8(wrap9(y + ((f - 183 * cr + 128) >> 8)));
    const int b = clamp_signed8(wrap9(y + ((454 * cb + 128) >> 8)));
    rgb[0] = static_cast<uint8_t>(r + 128);
    rgb[1] = static_cast<uint8_t>(g + 128);
    rgb[2] = static_cast<uint8_t>(b + 128);
}

// Room for `bytes` more output bytes; null when the buffer cannot grow (the pixels are dropped).
static uint8_t* output_append(MdecState* s, uint32_t bytes) {
    const uint64_t needed = uint64_t(s->output_size) + bytes;
    if (needed > s->output_capacity) {
        uint64_t capacity = s->output_capacity != 0 ? s->output_capacity : 4096;
        while (capacity < needed) capacity *= 2;
        if (capacity > UINT32_MAX) capacity = needed;
        if (capacity > UINT32_MAX) return nullptr;
        void* grown = std::realloc(s->output, static_cast<size_t>(capacity));
        if (grown == nullptr) return nullptr;
        s->output = static_cast<uint8_t*>(grown);
        s->output_capacity = static_cast<uint32_t>(capacity);
    }
    uint8_t* at = s->output + s->output_size;
    s->output_size = static_cast<uint32_t>(needed);
    return at;
}

static void emit_mono(const MdecState* s, const int16_t block[64], uint8_t* out) {
    if (s->output_depth == 1) {
        for (int i = 0; i < 64; ++i) {
            out[i] = static_cast<uint8_t>(s->output_signed ? block[i] : block[i] + 128);
        }
        return;
    }
    const uint8_t flip = s->output_signed ? 0x88 : 0x00;
    for (int i = 0; i < 32; ++i) {
        const int lo = (block[2 * i] + 136) >> 4, hi = (block[2 * i + 1] + 136) >> 4;
        out[i] = static_cast<uint8_t>(((lo > 15 ? 15 : lo) | (hi > 15 ? 15 : hi) << 4) ^ flip);
    }
}

static void emit_colour(const MdecState* s, const int16_t blocks[6][64], uint8_t* out) {
    const int16_t* cr = blocks[0];
    const int16_t* cb = blocks[1];
    const uint8_t flip = s->output_signed ? 0x80 : 0x00;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const int16_t* luma = blocks[2 + (i >= 8 ? 2 : 0) + (j >= 8 ? 1 : 0)];
            const int chroma = (i / 2) * 8 + j / 2;
            uint8_t rgb[3];
            mdec_yuv_to_rgb(luma[(i & 7) * 8 + (j & 7)], cr[chroma], cb[chroma], rgb);
            if (s->output_depth == 2) {
                out[0] = rgb[0] ^ flip;
                out[1] = rgb[1] ^ flip;
                out[2] = rgb[2] ^ flip;
                out += 3;
                continue;
            }
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (uint32_t(rgb[c]) + 4) >> 3;
                pixel |= (v > 31 ? 31 : v) << (5 * c);
            }
            if (s->output_signed) pixel ^= 0x4210;
            if (s->output_bit15) pixel |= 0x8000;
            out[0] = static_cast<uint8_t>(pixel);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out += 2;
        }
    }
}

void mdec_decode_command(MdecState* s) {
    const uint32_t end = s->input_count;
    uint32_t pos = 0;
    s->progress.decode_stop_reason = MDEC_STOP_CONSUMED;
    if (s->output_depth <= 1) {
        const uint32_t bytes = s->output_depth == 1 ? 64 : 32;
        int16_t block[64];
        while (pos < end && decode_rle_block(s, block, s->luma_table, &pos, end)) {
            uint8_t* out = output_append(s, bytes);
            if (out != nullptr) emit_mono(s, block, out);
            ++s->progress.decode_macroblocks;
        }
    } else {
        const uint32_t bytes = s->output_depth == 2 ? 768 : 512;
        int16_t blocks[6][64];
        while (pos < end) {
            int cut = -1;
            for (int b = 0; b < 6 && cut < 0; ++b) {
                const uint8_t* table = b < 2 ? s->chroma_table : s->luma_table;
                if (!decode_rle_block(s, blocks[b], table, &pos, end)) cut = b;
            }
            if (cut >= 0) {
                s->progress.decode_stop_reason = MDEC_STOP_CR + static_cast<uint32_t>(cut);
                break;
            }
            uint8_t* out = output_append(s, bytes);
            if (out != nullptr) emit_colour(s, blocks, out);
            ++s->progress.decode_macroblocks;
        }
    }
    s->progress.decode_input_pos = pos;
}
