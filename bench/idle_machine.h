// The machine's clock, timers, interrupts and DMA at power-on with every device registered and
// idle, for benchmarks of the cycle charge and of what a service pass costs.
#pragma once

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"

inline void install_idle_machine() {
    psx_cycles_reset_for_boot();
    timers_init();
    interrupts_init();
    dma_init();
    cdrom_register_runtime_hooks();
    sio_register_runtime_hooks();
    spu_register_runtime_hooks();
    mdec_register_runtime_hooks();
    gpu_register_runtime_hooks();
}
