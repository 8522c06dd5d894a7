// MDEC: the movie decoder's ports, DMA channels 0 and 1, and the host's activity queries.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The last status word read and the progress of the current decode and DMA transfers.
struct MdecProgress {
    uint32_t last_status;
    uint32_t decode_macroblocks;
    uint32_t decode_blocks;
    uint32_t decode_stop_reason;
    uint32_t decode_input_pos;
    uint32_t decode_input_end;
    uint32_t dma_in_words;
    uint32_t dma_out_words;
    uint32_t dma_read_underflows;
};

// Flat view of the decoder's registers and counters for the debug server (byte fields widened).
struct MdecDebugState {
    uint32_t command;
    uint32_t expected_halfwords;
    uint32_t input_count;
    uint32_t output_size;
    uint32_t output_pos;
    uint32_t output_depth;
    uint32_t output_signed;
    uint32_t output_bit15;
    uint32_t busy;
    uint32_t input_full;
    uint32_t enable_dma_in;
    uint32_t enable_dma_out;
    MdecProgress progress;
};
static_assert(sizeof(MdecDebugState) == 21 * 4);
static_assert(offsetof(MdecDebugState, progress.last_status) == 12 * 4);
static_assert(offsetof(MdecDebugState, progress.dma_read_underflows) == 20 * 4);

// psx_cycle_count at the end of the last colour decode; 0xFFFFFFFFFFFFFC18 (-1000) before any.
extern uint64_t mdec_last_color_decode_cycle;

// Power-on, once at start-up after the DMA controller: clears the decoder, fills both
// quantisation tables with 1 and registers the ports. PSX_MDEC_SOURCE_MODEL may name one of the
// reference timing models ("octoshock-2.3", "nymashock-1.29.0", "nymashock-1.32.1",
// "octoshock-2.4.2", "octoshock-2.6.2"), which then stands behind every entry point below; any
// other non-empty value ends the process with status 2.
void mdec_init(void);

// Bus entry points. Address low three bits zero: port 0 (data read, command/parameter write);
// anything else: port 1 (status read, control write).
uint32_t mdec_read(uint32_t address);
void mdec_write(uint32_t address, uint32_t value);

// Registers the ports with the bus and DMA channels 0 and 1.
void mdec_register_runtime_hooks(void);

// Channel 0 (into the MDEC): 1 while no output is pending and the MDEC takes a word.
int mdec_dma_write_ready(void);
// Channel 1 (out of the MDEC): 1 while output is pending.
int mdec_dma_read_ready(void);
// One channel-0 word, exactly as a port-0 write.
void mdec_dma_write_word(uint32_t word);
// Takes words while the MDEC is ready; a decode that produces output stops the block, so the
// rest waits until that output has been read. Returns the words taken.
uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t count);
// Next output word (0 when none is pending, counted as an underflow).
uint32_t mdec_dma_read_word(void);
// Reads up to `count` words while output is pending; returns the words read.
uint32_t mdec_dma_read_words(uint32_t* dest, uint32_t count);

// Decode commands run since start (survives control resets).
uint32_t mdec_get_decode_count(void);
// 1 when a colour decode ended within (units + 0.5) x 10 ms of guest time.
int mdec_recently_active(uint32_t units);
// Guest cycles since the last colour decode; -1 without one or when it lies in the future.
int64_t mdec_color_age_cycles(void);
// 1 while the reference timing model drives the MDEC.
int mdec_source_active(void);
// Grants the model `cycles` more guest cycles (nothing while it is off); more than 1,000,000 in one
// call, like any case the model does not cover, ends the process with status 2.
void mdec_source_advance(uint32_t cycles);
// The model's next output word for channel 1 and, in *adjustment (may be null), the word offset
// from the DMA's running address at which it belongs; 0 and 0 when the output FIFO is empty.
uint32_t mdec_source_dma_read(uint32_t* adjustment);

// Debug record of the decoder; a null record is ignored.
void mdec_debug_get_state(MdecDebugState* out);
// The MDEC keeps no event trace: no events, nothing copied, nothing to clear.
uint64_t mdec_debug_get_event_total(void);
uint32_t mdec_debug_copy_events(uint64_t first, uint64_t last, void* dest, uint32_t capacity);
void mdec_debug_clear(void);
// Called by the DMA controller around channel-0 and channel-1 transfers; the channel-0 end adds
// `words` to dma_in_words.
void mdec_debug_dma_in_start(uint32_t address, uint32_t words);
void mdec_debug_dma_in_end(uint32_t address, uint32_t words);
void mdec_debug_dma_out_start(uint32_t address, uint32_t words);
void mdec_debug_dma_out_end(uint32_t address, uint32_t words);

// Frees the buffers and returns to power-on, the reference model off, without reading the
// environment or registering.
void mdec_reset_for_test(void);

}  // extern "C"
