// The clock and the devices a CD-ROM drive needs, started afresh, with the drive on `image`
// (null: no disc).
#pragma once

#include "devices/cdrom/cdrom.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"

inline void start_drive_devices(const char* image) {
    psx_cycles_reset_for_boot();
    timers_init();
    interrupts_init();
    dma_init();
    cdrom_register_runtime_hooks();
    cdrom_init(image);
}
