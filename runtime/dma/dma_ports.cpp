// The DMA's side of the devices and services above the runtime: the registered records.
#include "runtime/dma/dma_ports.h"

static PsxDmaGpuPort s_gpu = {};
static PsxDmaSpuPort s_spu = {};
static PsxDmaMdecPort s_mdec = {};
static PsxDmaMdecSourcePort s_mdec_source = {};
static PsxDmaCdromPort s_cdrom = {};
static PsxDmaServiceHooks s_services = {};

template <typename T>
static void port_store(T* slot, const T* record) {
    if (record != nullptr) {
        *slot = *record;
    } else {
        *slot = T{};
    }
}

extern "C" void dma_register_gpu_port(const PsxDmaGpuPort* port) { port_store(&s_gpu, port); }
extern "C" void dma_register_spu_port(const PsxDmaSpuPort* port) { port_store(&s_spu, port); }
extern "C" void dma_register_mdec_port(const PsxDmaMdecPort* port) { port_store(&s_mdec, port); }
extern "C" void dma_register_mdec_source_port(const PsxDmaMdecSourcePort* port) { port_store(&s_mdec_source, port); }
extern "C" void dma_register_cdrom_port(const PsxDmaCdromPort* port) { port_store(&s_cdrom, port); }
extern "C" void dma_register_services(const PsxDmaServiceHooks* hooks) { port_store(&s_services, hooks); }

extern "C" const PsxDmaGpuPort* dma_gpu_port(void) { return &s_gpu; }
extern "C" const PsxDmaSpuPort* dma_spu_port(void) { return &s_spu; }
extern "C" const PsxDmaMdecPort* dma_mdec_port(void) { return &s_mdec; }
extern "C" const PsxDmaMdecSourcePort* dma_mdec_source_port(void) { return &s_mdec_source; }
extern "C" const PsxDmaCdromPort* dma_cdrom_port(void) { return &s_cdrom; }
extern "C" const PsxDmaServiceHooks* dma_services(void) { return &s_services; }
