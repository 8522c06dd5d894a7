// Stand-in until the DMA reference timing models are built: no reference machine runs, so none
// holds the CPU or runs a transfer.
#include "runtime/dma/dma_source.h"

static int s_halted = 0;
static int s_active = 0;

extern "C" int dma_cpu_source_halted(void) { return s_halted; }
extern "C" int dma_source_transfer_active(void) { return s_active; }

extern "C" void dma_source_set_for_test(int halted, int active) {
    s_halted = halted;
    s_active = active;
}
