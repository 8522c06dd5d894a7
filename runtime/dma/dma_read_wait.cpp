// DMA bus wait seen by CPU reads. Until the DMA reference model is built, nothing publishes a wait,
// so the published wait stays at 0 unless a caller sets it.
#include "runtime/dma/dma_read_wait.h"

extern "C" {
uint32_t g_dma_cpu_read_wait = 0;
}

extern "C" uint32_t dma_cpu_read_penalty(void) { return g_dma_cpu_read_wait; }
