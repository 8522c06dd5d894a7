// Registration of the GPU services the memory bus calls.
#pragma once

extern "C" {

// Registers pgxp_invalidate_word, source_gpu_runtime_active and render_pass_store_to with the
// memory bus.
void gpu_install_memory_hooks(void);

}  // extern "C"
