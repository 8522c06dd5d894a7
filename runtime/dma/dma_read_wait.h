// DMA bus wait seen by CPU reads: the published read wait of the DMA reference models.
#pragma once

#include <cstdint>

extern "C" {

// Extra cycles a CPU read waits while DMA holds the bus; 0 while no reference model runs.
extern uint32_t g_dma_cpu_read_wait;

uint32_t dma_cpu_read_penalty(void);

}  // extern "C"
