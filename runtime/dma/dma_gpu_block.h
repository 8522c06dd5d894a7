// GPU block DMA (channel 2, RAM to GPU).
#pragma once

extern "C" {

// Non-zero moves every word through the queue-space check and the two port calls of its own, with
// the clock stopping at every word (the reference the block engine is tested against); 0 (the
// default) lets whole blocks through and, while the GPU takes every word at once, lets the clock
// run to the block's end in one step. Tests compare the block engine with the reference through it.
void dma_gpu_block_set_exact_only(int on);

}  // extern "C"
