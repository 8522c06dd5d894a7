// Host spans of runtime work: the registered recorder of the frame loop.
#include "runtime/host_span_hooks.h"

static PsxHostSpanBeginFn s_begin = nullptr;
static PsxHostSpanEndFn s_end = nullptr;

extern "C" void psx_host_span_set_hooks(PsxHostSpanBeginFn begin, PsxHostSpanEndFn end) {
    const bool both = begin != nullptr && end != nullptr;
    s_begin = both ? begin : nullptr;
    s_end = both ? end : nullptr;
}

extern "C" uint64_t psx_host_span_begin(void) { return s_begin != nullptr ? s_begin() : 0; }

extern "C" void psx_host_span_end(uint32_t kind, uint64_t start, uint32_t detail) {
    if (s_end != nullptr) s_end(kind, start, detail);
}
