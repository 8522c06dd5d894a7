// DMA controller: register and timing entry points (no channel moves data in this build).
#pragma once

#include <cstdint>

extern "C" {

// Resets the controller and registers its entry points with the device service.
void dma_init(void);
uint32_t dma_read(uint32_t address);
void dma_write(uint32_t address, uint32_t value);
void dma_write_masked(uint32_t address, uint32_t value, uint32_t mask);
int dma_advance(uint32_t cycles);
uint32_t dma_cycles_to_internal_event(void);
uint32_t dma_cycles_to_irq(uint32_t mask);
uint32_t dma_cycles_to_deliverable_irq(uint32_t mask);

}  // extern "C"
