// Data shards: the capture notes the memory bus makes while a capture is open.
#pragma once

#include <cstdint>

extern "C" {

// Non-zero while a data-shard capture is open (read by the memory bus).
extern int32_t g_ds_recording;

void ds_note_read(uint32_t address, uint32_t size);
void ds_note_write(uint32_t address, uint32_t size);
void ds_note_dma_write(void);

}  // extern "C"
