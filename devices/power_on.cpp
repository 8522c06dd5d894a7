#include "devices/power_on.h"

#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"

void machine_power_on_devices(int spu_shadow) {
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    spu_shadow_set_enabled(spu_shadow);
    spu_init();
}
