// Linked-list rank: the node count of the DMA linked-list walk in progress, kept per queued GP0 word.
#pragma once

#include <cstdint>

extern "C" {

void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
// A word count of 0 starts a new list node.
void gpu_set_gp0_linked_list_node(uint32_t node_address, uint32_t word_count);
void gpu_ws_restore_linked_list_rank(uint32_t rank);
// 0xFFFF outside a linked-list walk.
uint32_t gpu_ws_linked_list_rank(void);

}  // extern "C"
