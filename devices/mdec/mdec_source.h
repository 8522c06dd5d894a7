// The MDEC's reference timing model: 32-word FIFOs, decoding paced by granted guest cycles, one
// 8x8 luminance block out at a time with the DMA address adjustment of each word. The ports of
// mdec_ports.cpp forward here while it is selected.
#pragma once

#include <cstdint>

#include "runtime/pst_writer.h"

struct MdecSourceState {
    uint32_t input_fifo[32];
    uint32_t output_fifo[32];
    uint32_t pixels[48];  // pixel words of the last decoded block
    uint32_t input_read, input_count;
    uint32_t output_read, output_count;
    uint32_t command;
    uint32_t control;  // the last control word without bit 31
    uint32_t phase;    // 0 fetch, 1 set up, 2 take a parameter word, 3 wait for cycles, 4 move pixels out
    uint32_t command_active;
    uint32_t coefficient_position;  // 0 while the DC value is expected
    uint32_t buffered_halfwords;
    uint32_t block_index;  // 0 Cr, 1 Cb, 2..5 Y1..Y4
    uint32_t pixel_words_ready;
    uint32_t pixel_read_offset;
    uint32_t table_write_offset;   // byte offset into the two quantisation tables
    uint32_t matrix_write_offset;  // halfword offset into the scale table
    int32_t clock_balance;         // cycles granted and not yet spent, at most 128
    uint16_t remaining_words;      // parameter words still to come minus one; 0xFFFF when none
    uint16_t run_length[64];       // halfwords of the block being collected
    uint8_t row_counter;
    uint8_t row_countdown;
    uint8_t words_per_row;
    uint32_t failed;
    int32_t block_cost;
    int16_t cr_block[64];
    int16_t cb_block[64];
};

enum { MDEC_SOURCE_TAIL_BYTES = 913 };
// The clock balance never holds more than this many cycles.
inline constexpr int32_t MDEC_SOURCE_BALANCE_LIMIT = 128;

// Selects the model when `model` names one of the five supported cores (clearing it, both
// quantisation tables and the scale table); returns 0, leaving it off, for any other name.
int mdec_source_select(const char* model);
// Turns the model off and clears it.
void mdec_source_off(void);
// The model's record, for tests and the savestate tail.
MdecSourceState* mdec_source_state(void);

// The ports and DMA entry points while the model is active (port 1: address bit 2 set).
uint32_t mdec_source_read(uint32_t address);
void mdec_source_write(uint32_t address, uint32_t value);
int mdec_source_dma_write_ready(void);
int mdec_source_dma_read_ready(void);
void mdec_source_dma_write_word(uint32_t word);
uint32_t mdec_source_dma_write_words(const uint32_t* words, uint32_t count);
// The reference model's side of `mdec_dma_read_words`, which nothing in this program calls.
uint32_t mdec_source_dma_read_words(uint32_t* dest, uint32_t count);

// Decodes one block's buffered run-length halfwords with the command's depth and sign into pixel
// words; returns the words (0 for a Cr or Cb block, which is kept for the luminance blocks of its
// macroblock, and counts Y1 of a colour macroblock as a decode).
uint32_t source_decode_block(uint32_t command, uint32_t block_index, const uint16_t* halfwords, uint32_t count,
                             uint32_t* pixels);

// Savestate tail: writes the 913 bytes; checks a tail against the active model; applies a checked
// tail (the failed flag cleared, the block cost kept).
void mdec_source_tail_write(PstWriter* w);
int mdec_source_tail_valid(const uint8_t* tail);
void mdec_source_tail_read(const uint8_t* tail);
