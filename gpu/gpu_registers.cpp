// GPU registers: GPUSTAT, GPUREAD, the GP0 and GP1 ports and the vertical-blank tick.
// The command processor is not built yet: GPUSTAT reads its reset value, words are dropped.
#include "gpu/gpu_registers.h"

#include "runtime/device_service.h"
#include "runtime/interrupts.h"

enum : uint32_t { GPUSTAT_RESET = 0x14802000u };

static void (*s_vblank_callback)(void) = nullptr;

extern "C" uint32_t gpu_read_gpustat(void) { return GPUSTAT_RESET; }
extern "C" uint32_t gpu_read_gpuread(void) { return 0; }
extern "C" void gpu_write_gp1(uint32_t) {}
extern "C" void gpu_write_gp0(uint32_t) {}
extern "C" void gpu_set_gp0_source(uint32_t) {}
extern "C" void gpu_set_vblank_callback(void (*callback)(void)) { s_vblank_callback = callback; }
extern "C" int gpu_video_standard_is_pal(void) { return 0; }
extern "C" int gpu_display_is_interlaced(void) { return 0; }

extern "C" void gpu_vblank_tick(void) {
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    if (s_vblank_callback != nullptr) s_vblank_callback();
}

extern "C" void gpu_register_runtime_hooks(void) {
    static const PsxGpuHooks hooks = {
        gpu_read_gpustat,
        gpu_read_gpuread,
        gpu_write_gp1,
        gpu_write_gp0,
        gpu_set_gp0_source,
        gpu_vblank_tick,
        nullptr,  // no timed command queue yet
        nullptr,
        nullptr,  // no timed reference model yet
        nullptr,
        gpu_video_standard_is_pal,
        gpu_display_is_interlaced,
    };
    psx_devices_register_gpu(&hooks);
}
