// DMA savestate section: the register file, the timed transfers, the linked-list walk and the
// delayed completions.
#pragma once

#include <cstdint>

extern "C" {

enum { DMA_SNAPSHOT_BASE_BYTES = 271, DMA_SNAPSHOT_MODEL_TAIL_BYTES = 308 };

// The section size for the current configuration: the base part, plus the model tail while any
// reference DMA model is configured.
uint32_t dma_snapshot_bytes(void);
// Writes the section into a buffer of that size; a null buffer gets nothing.
void dma_snapshot_write(uint8_t* buffer);
// 1 when the section has the current size and every field is acceptable; changes nothing.
int dma_snapshot_validate(const uint8_t* buffer, uint32_t size);
// Validates, then applies; 0 means nothing was applied.
int dma_snapshot_read(const uint8_t* buffer, uint32_t size);

}  // extern "C"
