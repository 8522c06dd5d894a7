// Memory-mapped I/O dispatch: no device answers yet; loads read 0 and stores are dropped.
#include "runtime/mmio.h"

extern "C" uint32_t mmio_read32(uint32_t) { return 0; }
extern "C" uint32_t mmio_read16(uint32_t) { return 0; }
extern "C" uint32_t mmio_read8(uint32_t) { return 0; }
extern "C" void mmio_write32(uint32_t, uint32_t) {}
extern "C" void mmio_write16(uint32_t, uint32_t) {}
extern "C" void mmio_write8(uint32_t, uint32_t) {}
extern "C" void memory_control_reset(void) {}
