// A double of the DMA reference machines' answers, linked into the machine tests in place of the
// runtime's stand-in.
#pragma once

// The answers of dma_cpu_source_halted and dma_source_transfer_active until the next call (0, 0
// after a machine reset).
void dma_source_set_for_test(int halted, int active);
