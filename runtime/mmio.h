// Memory-mapped I/O dispatch (0x1F801000..0x1F803FFF) and the memory-control registers.
#pragma once

#include <cstdint>

extern "C" {

// Called by the memory bus with the reduced physical address.
uint32_t mmio_read32(uint32_t address);
uint32_t mmio_read16(uint32_t address);
uint32_t mmio_read8(uint32_t address);
void mmio_write32(uint32_t address, uint32_t value);
void mmio_write16(uint32_t address, uint32_t value);
void mmio_write8(uint32_t address, uint32_t value);

// Zeroes the 16 memory-control words and the RAM_SIZE register (memory_init).
void memory_control_reset(void);

}  // extern "C"
