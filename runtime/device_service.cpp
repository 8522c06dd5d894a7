// Device service: the registered entry points of the devices above the runtime, polled and
// advanced in one fixed order.
#include "runtime/device_service.h"

#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"

static PsxCdromHooks s_cdrom = {};
static PsxSioHooks s_sio = {};
static PsxSpuHooks s_spu = {};
static PsxMdecHooks s_mdec = {};
static PsxDmaHooks s_dma = {};
static PsxGpuHooks s_gpu = {};

template <typename T>
static void device_hooks_store(T* slot, const T* hooks) {
    if (hooks != nullptr) {
        *slot = *hooks;
    } else {
        *slot = T{};
    }
}

extern "C" void psx_devices_register_cdrom(const PsxCdromHooks* hooks) { device_hooks_store(&s_cdrom, hooks); }
extern "C" void psx_devices_register_sio(const PsxSioHooks* hooks) { device_hooks_store(&s_sio, hooks); }
extern "C" void psx_devices_register_spu(const PsxSpuHooks* hooks) { device_hooks_store(&s_spu, hooks); }
extern "C" void psx_devices_register_mdec(const PsxMdecHooks* hooks) { device_hooks_store(&s_mdec, hooks); }
extern "C" void psx_devices_register_dma(const PsxDmaHooks* hooks) { device_hooks_store(&s_dma, hooks); }
extern "C" void psx_devices_register_gpu(const PsxGpuHooks* hooks) { device_hooks_store(&s_gpu, hooks); }

extern "C" const PsxCdromHooks* psx_devices_cdrom(void) { return &s_cdrom; }
extern "C" const PsxSioHooks* psx_devices_sio(void) { return &s_sio; }
extern "C" const PsxSpuHooks* psx_devices_spu(void) { return &s_spu; }
extern "C" const PsxMdecHooks* psx_devices_mdec(void) { return &s_mdec; }
extern "C" const PsxDmaHooks* psx_devices_dma(void) { return &s_dma; }
extern "C" const PsxGpuHooks* psx_devices_gpu(void) { return &s_gpu; }

static inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

extern "C" uint32_t psx_devices_poll_min(void) {
    uint32_t m = interrupts_cycles_to_vblank();
    m = min_u32(m, timers_cycles_to_irq(0xFFFFFFFFu));
    if (s_cdrom.cycles_to_irq != nullptr) m = min_u32(m, s_cdrom.cycles_to_irq(0xFFFFFFFFu));
    if (s_gpu.source_runtime_cycles_to_event != nullptr) {
        m = min_u32(m, s_gpu.source_runtime_cycles_to_event());
    }
    if (s_gpu.queue_cycles_to_event != nullptr) m = min_u32(m, s_gpu.queue_cycles_to_event());
    if (s_dma.cycles_to_internal_event != nullptr) m = min_u32(m, s_dma.cycles_to_internal_event());
    if (s_sio.cycles_to_irq != nullptr) m = min_u32(m, s_sio.cycles_to_irq(0xFFFFFFFFu));
    return min_u32(m, psx_spu_sample_event_cycles_to_next());
}

extern "C" void psx_devices_advance_all(uint32_t cycles) {
    if (s_sio.advance != nullptr) s_sio.advance(cycles);
    if (s_cdrom.advance != nullptr) s_cdrom.advance(cycles);
    if (s_gpu.source_runtime_advance != nullptr) s_gpu.source_runtime_advance();
    if (s_gpu.queue_service != nullptr) s_gpu.queue_service();
    if (s_dma.advance != nullptr) s_dma.advance(cycles);
    timers_advance(cycles);
    interrupts_advance_cycles(cycles);
    psx_spu_sample_event_service();
}
