// GPU registers: GPUSTAT, GPUREAD, the GP0 and GP1 ports and the vertical-blank tick.
#pragma once

#include <cstdint>

extern "C" {

uint32_t gpu_read_gpustat(void);
uint32_t gpu_read_gpuread(void);
void gpu_write_gp1(uint32_t value);
void gpu_write_gp0(uint32_t value);
// Source key of the next GP0 word (its RAM address, or the port address 0x1F801810).
void gpu_set_gp0_source(uint32_t key);
// Raises interrupt line 0 and runs the registered frame presenter.
void gpu_vblank_tick(void);
// Registers the frame presenter; each call replaces the previous one.
void gpu_set_vblank_callback(void (*callback)(void));
int gpu_video_standard_is_pal(void);
int gpu_display_is_interlaced(void);
// Registers the entry points above with the machine core's device service.
void gpu_register_runtime_hooks(void);

}  // extern "C"
