// DMA reference timing models: what the CPU-side planning asks of them.
#pragma once

extern "C" {

// 1 while a reference DMA machine holds the CPU (a block transfer halts it).
int dma_cpu_source_halted(void);
// 1 while any reference DMA machine runs a transfer.
int dma_source_transfer_active(void);

// Tests only: the two answers above until the next call (0, 0 at power-on).
void dma_source_set_for_test(int halted, int active);

}  // extern "C"
