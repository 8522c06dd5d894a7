// DMA reference timing models: what the CPU-side planning asks of them.
#pragma once

extern "C" {

// 1 while a reference DMA machine holds the CPU (a block transfer halts it).
int dma_cpu_source_halted(void);
// 1 while any reference DMA machine runs a transfer.
int dma_source_transfer_active(void);

}  // extern "C"
