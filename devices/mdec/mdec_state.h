// MDEC internals shared by the ports and the block decoder: the state record and the decode steps.
#pragma once

#include <cstdint>

#include "devices/mdec/mdec.h"

struct MdecState {
    uint32_t command;
    uint32_t expected_halfwords;
    uint32_t input_count;
    uint16_t* input;          // received parameter halfwords; grown, never shrunk
    uint32_t input_capacity;  // in halfwords
    uint8_t* output;          // decoded pixel bytes; grown, never shrunk
    uint32_t output_size;
    uint32_t output_pos;
    uint32_t output_capacity;  // in bytes
    uint8_t luma_table[64];
    uint8_t chroma_table[64];
    int16_t idct_matrix[64];  // [x*8+u] = guest halfword u*8+x >> 3
    uint8_t output_bit15;
    uint8_t output_signed;
    uint8_t output_depth;
    uint8_t current_block;
    uint8_t busy;
    uint8_t input_full;
    uint8_t enable_dma_in;
    uint8_t enable_dma_out;
    uint8_t count_cleared;  // 1 from a control reset to the next command word: status bits 0-15 read 0
    MdecProgress progress;
};

// Decode stop reasons: 1 all data consumed, 2..7 the data ran out in Cr, Cb, Y1..Y4.
enum { MDEC_STOP_NONE = 0, MDEC_STOP_CONSUMED = 1, MDEC_STOP_CR = 2 };

// The one process-wide record.
MdecState* mdec_state(void);

// Reads one block's quantised coefficients from the parameter halfwords at *position (never
// past `end`) into `block` in transposed zig-zag order, counting it in decode_blocks. Returns 0,
// leaving `block` zeroed, when the data ran out before a DC value.
int mdec_read_rle_coefficients(MdecState* s, int16_t block[64], const uint8_t table[64], uint32_t* position,
                               uint32_t end);

// Reads one run-length coded block from the parameter halfwords at *position (never past `end`)
// into `block` as pixels -128..127 at index row*8+column, counting it in decode_blocks.
// Returns 0, leaving `block` zeroed, when the data ran out before a DC value.
int decode_rle_block(MdecState* s, int16_t block[64], const uint8_t table[64], uint32_t* position, uint32_t end);

// Two-pass integer inverse DCT in place with the pre-shifted, transposed matrix.
void mdec_idct(int16_t block[64], const int16_t matrix[64]);

// Decodes every parameter halfword of the current decode command into the output buffer and
// sets decode_stop_reason and decode_input_pos.
void mdec_decode_command(MdecState* s);

// Colour conversion of one pixel into unsigned 8-bit R, G, B (0..255).
void mdec_yuv_to_rgb(int y, int cr, int cb, uint8_t rgb[3]);
