// DMA execution context: which channel is moving words and who started it.
#pragma once

#include <cstdint>

extern "C" {

extern int32_t g_dma_cur_ch;  // -1 while no channel moves words
extern uint32_t g_dma_cur_madr;
extern uint32_t g_dma_cur_bcr;
extern uint32_t g_dma_initiator_pc;
// Above 0 while a DMA engine reads or writes guest memory; the bus tells DMA stores apart by it.
extern int32_t g_dma_exec_depth;

}  // extern "C"
