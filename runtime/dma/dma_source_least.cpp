// Stand-in until the DMA reference timing models are built: no reference machine runs, so none
// holds the CPU or runs a transfer.
#include "runtime/dma/dma_source.h"

extern "C" int dma_cpu_source_halted(void) { return 0; }
extern "C" int dma_source_transfer_active(void) { return 0; }
