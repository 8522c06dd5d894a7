// DMA execution context globals.
#include "runtime/dma/dma_context.h"

extern "C" {
int32_t g_dma_cur_ch = -1;
uint32_t g_dma_cur_madr = 0;
uint32_t g_dma_cur_bcr = 0;
uint32_t g_dma_initiator_pc = 0;
int32_t g_dma_exec_depth = 0;
}
