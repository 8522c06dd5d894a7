// Services of the areas above the GPU, reached through one registered record.
#include "gpu/gpu_host_hooks.h"

#include "runtime/clock/host_frame.h"
#include "runtime/exceptions/exception_hooks.h"

static GpuHostHooks host_hooks = {};

extern "C" void gpu_set_host_hooks(const GpuHostHooks* hooks) { host_hooks = hooks ? *hooks : GpuHostHooks{}; }

uint64_t gpu_frame_count(void) { return psx_host_frame_count(); }

int gpu_mdec_recently_active(void) { return gpu_mdec_recently_active_within(10); }

int gpu_mdec_recently_active_within(uint32_t units) {
    return host_hooks.mdec_recently_active ? host_hooks.mdec_recently_active(units) : 0;
}

void gpu_mod_on_vblank(void) {
    if (host_hooks.mod_on_vblank) host_hooks.mod_on_vblank();
}

void gpu_text_vram_upload(int x, int y, int w, int h) {
    if (host_hooks.text_vram_upload) host_hooks.text_vram_upload(x, y, w, h);
}

int gpu_netplay_active(void) { return host_hooks.netplay_active ? host_hooks.netplay_active() : 0; }

int gpu_hold_present_for_card(void) {
    return gpu_netplay_active() && host_hooks.hold_present_for_card && host_hooks.hold_present_for_card() ? 1 : 0;
}

uint32_t gpu_netplay_sticky_block_pc(void) {
    return host_hooks.netplay_sticky_block_pc ? static_cast<uint32_t>(host_hooks.netplay_sticky_block_pc()) : 0;
}

int gpu_present_deferred(void) {
    // The self-check's windows reach the GPU through the interrupt check's record, which flushes them.
    int (*selfcheck_window)(void) = psx_exception_hooks()->selfcheck_defer_present;
    return gpu_netplay_active() || (selfcheck_window && selfcheck_window()) ? 1 : 0;
}

const CPUState* gpu_debug_cpu(void) { return host_hooks.debug_cpu ? *host_hooks.debug_cpu : nullptr; }

uint32_t gpu_current_function(void) { return host_hooks.current_function ? *host_hooks.current_function : 0; }

uint32_t gpu_mod_texture_bank(uint32_t packet, const uint32_t* words, uint32_t count) {
    return host_hooks.mod_texture_packet_bank ? host_hooks.mod_texture_packet_bank(packet, words, count) : 0;
}

int gpu_mod_texture_precision(uint32_t packet, float* weights, float* positions) {
    return host_hooks.mod_texture_packet_precision ? host_hooks.mod_texture_packet_precision(packet, weights, positions)
                                                   : 0;
}

const uint16_t* gpu_mod_texture_bank_pixels(uint32_t bank, int32_t* width, int32_t* height) {
    return host_hooks.mod_texture_bank_pixels ? host_hooks.mod_texture_bank_pixels(bank, width, height) : nullptr;
}

int gpu_mod_texture_bank_batchable(int bank_selected, int exclusive, uint32_t kind) {
    return host_hooks.mod_texture_bank_batchable ? host_hooks.mod_texture_bank_batchable(bank_selected, exclusive, kind)
                                                 : 0;
}

int gpu_mod_netplay_requires_texture_banks(void) {
    return host_hooks.mod_netplay_requires_texture_banks ? host_hooks.mod_netplay_requires_texture_banks() : 0;
}

void gpu_mod_counter_add(const char* name, uint32_t amount) {
    if (host_hooks.mod_counter_add) host_hooks.mod_counter_add(name, amount);
}
