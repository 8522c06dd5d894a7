// Registration of the GPU services the memory bus calls.
#include "gpu/memory_hooks.h"

#include "gpu/pgxp/pgxp_words.h"
#include "gpu/source_model/source_gpu_model.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "gpu/widescreen/views/ws_render_pass_store.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"

extern "C" void gpu_install_memory_hooks(void) {
    memory_set_pgxp_invalidate_hook(pgxp_invalidate_word);
    memory_set_reference_mode_flag(&g_source_gpu.active);
    render_pass_set_store_to_hook(render_pass_store_to);
    psx_mmio_set_render_pass_read_filter(render_pass_mmio_read_allowed);
}
