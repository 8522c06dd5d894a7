// Linked-list rank: the node count of the DMA linked-list walk in progress, kept per queued GP0 word.
#include "gpu/widescreen/ws_linked_list.h"

static uint16_t ws_list_rank = 0xFFFF;

extern "C" void gpu_ws_begin_linked_list(void) { ws_list_rank = 0xFFFF; }
extern "C" void gpu_ws_end_linked_list(void) { ws_list_rank = 0xFFFF; }

extern "C" void gpu_set_gp0_linked_list_node(uint32_t, uint32_t word_count) {
    if (word_count == 0) ws_list_rank = static_cast<uint16_t>(ws_list_rank + 1);
}

extern "C" void gpu_ws_restore_linked_list_rank(uint32_t rank) { ws_list_rank = static_cast<uint16_t>(rank); }
extern "C" uint32_t gpu_ws_linked_list_rank(void) { return ws_list_rank; }
