// Registration of the GPU services the memory bus calls.
#include "gpu/memory_hooks.h"

#include "gpu/gpu_host_hooks.h"
#include "gpu/pgxp/pgxp_words.h"
#include "gpu/source_model/source_gpu_model.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "gpu/widescreen/views/ws_render_pass_store.h"
#include "gpu/widescreen/ws_packet.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"

extern "C" uint32_t gpu_shell_packet_writer_key(void) {
    const CPUState* cpu = gpu_debug_cpu();
    if (cpu == nullptr || memory_store_from_relocated_site(0x80050B1Cu, 0xBFC38B1Cu) == 0) return 0;
    return psx_gpu_packet_key(cpu->r[4] - 4);
}

extern "C" void gpu_install_memory_hooks(void) {
    memory_set_pgxp_invalidate_hook(pgxp_invalidate_word);
    memory_set_reference_mode_flag(&g_source_gpu.active);
    render_pass_set_store_to_hook(render_pass_store_to);
    psx_mmio_set_render_pass_read_filter(render_pass_mmio_read_allowed);
    psx_mmio_set_gp0_source_key_hook(gpu_shell_packet_writer_key);
}
