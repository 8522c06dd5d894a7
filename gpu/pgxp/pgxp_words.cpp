// Precise geometry: no word shadows are kept yet, so there is nothing to invalidate; the trace
// sources are kept for the traces.
#include "gpu/pgxp/pgxp_words.h"

namespace {

const uint32_t* s_trace_pc = nullptr;
const uint64_t* s_trace_frame = nullptr;

}  // namespace

extern "C" void pgxp_invalidate_word(uint32_t) {}

extern "C" void pgxp_set_trace_sources(const uint32_t* pc, const uint64_t* frame) {
    s_trace_pc = pc;
    s_trace_frame = frame;
}

extern "C" uint32_t pgxp_trace_pc(void) { return s_trace_pc != nullptr ? *s_trace_pc : 0; }
extern "C" uint64_t pgxp_trace_frame(void) { return s_trace_frame != nullptr ? *s_trace_frame : 0; }
