// Registration of the GPU services the memory bus calls.
#pragma once

extern "C" {

// Registers pgxp_invalidate_word and source_gpu_runtime_active with the memory bus.
void gpu_install_memory_hooks(void);

}  // extern "C"
