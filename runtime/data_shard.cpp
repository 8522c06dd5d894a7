// Data shards: no capture is ever opened yet, so the notes have nothing to mark.
#include "runtime/data_shard.h"

extern "C" {
int32_t g_ds_recording = 0;
}

extern "C" void ds_note_read(uint32_t, uint32_t) {}
extern "C" void ds_note_write(uint32_t, uint32_t) {}
extern "C" void ds_note_dma_write(void) {}
