// Overlay capture: notes of DMA loads into RAM. This build captures nothing; the notes end here.
#include "runtime/overlay_capture.h"

extern "C" void overlay_capture_before_dma(uint32_t, uint32_t) {}

extern "C" void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t*) {}
