// Host spans of runtime work: the frame loop registers its span recorder; without one nothing is
// timed.
#pragma once

#include <cstdint>

extern "C" {

// Span kinds of the runtime's own work (the frame loop names them).
enum {
    PSX_HOST_SPAN_PUBLISH_COMMIT = 3,
    PSX_HOST_SPAN_LOADER_RESCAN = 4,
    PSX_HOST_SPAN_UNIT_LOAD = 5,
    PSX_HOST_SPAN_LAZY_LOAD = 6,
    PSX_HOST_SPAN_CAPTURE_ON_DMA = 7,
    PSX_HOST_SPAN_CAPTURE_BEFORE_DMA = 8,
    PSX_HOST_SPAN_COMPILE_REQUEST = 9,
};

typedef uint64_t (*PsxHostSpanBeginFn)(void);
typedef void (*PsxHostSpanEndFn)(uint32_t kind, uint64_t start, uint32_t detail);
// Null hooks (either one) record nothing.
void psx_host_span_set_hooks(PsxHostSpanBeginFn begin, PsxHostSpanEndFn end);
// The start of a span (0 without hooks) and its end, recorded by the registered recorder.
uint64_t psx_host_span_begin(void);
void psx_host_span_end(uint32_t kind, uint64_t start, uint32_t detail);

}  // extern "C"
