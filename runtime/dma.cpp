// DMA controller: register and timing entry points (no channel moves data in this build).
// Until the channels exist the registers answer like open bus and no event is ever pending.
#include "runtime/dma.h"

#include "runtime/device_service.h"

extern "C" uint32_t dma_read(uint32_t) { return 0; }
extern "C" void dma_write(uint32_t, uint32_t) {}
extern "C" void dma_write_masked(uint32_t, uint32_t, uint32_t) {}
extern "C" int dma_advance(uint32_t) { return 0; }
extern "C" uint32_t dma_cycles_to_internal_event(void) { return 0xFFFFFFFFu; }
extern "C" uint32_t dma_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
extern "C" uint32_t dma_cycles_to_deliverable_irq(uint32_t) { return 0xFFFFFFFFu; }

extern "C" void dma_init(void) {
    static const PsxDmaHooks hooks = {
        dma_read,
        dma_write,
        dma_write_masked,
        dma_cycles_to_internal_event,
        dma_cycles_to_irq,
        dma_cycles_to_deliverable_irq,
        dma_advance,
    };
    psx_devices_register_dma(&hooks);
}
