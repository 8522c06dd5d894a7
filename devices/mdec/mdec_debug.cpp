// MDEC diagnostics: the debug record, the (empty) event trace and the DMA transfer hooks.
#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_state.h"

extern "C" void mdec_debug_get_state(MdecDebugState* out) {
    if (out == nullptr) return;
    const MdecState& s = *mdec_state();
    *out = MdecDebugState{
        s.command,       s.expected_halfwords, s.input_count,   s.output_size,    s.output_pos,
        s.output_depth,  s.output_signed,      s.output_bit15,  s.busy,           s.input_full,
        s.enable_dma_in, s.enable_dma_out,     s.progress,
    };
}

extern "C" uint64_t mdec_debug_get_event_total(void) { return 0; }

extern "C" uint32_t mdec_debug_copy_events(uint64_t, uint64_t, void*, uint32_t) { return 0; }

extern "C" void mdec_debug_clear(void) {}

extern "C" void mdec_debug_dma_in_start(uint32_t, uint32_t) {}

extern "C" void mdec_debug_dma_in_end(uint32_t, uint32_t words) { mdec_state()->progress.dma_in_words += words; }

extern "C" void mdec_debug_dma_out_start(uint32_t, uint32_t) {}

extern "C" void mdec_debug_dma_out_end(uint32_t, uint32_t) {}
