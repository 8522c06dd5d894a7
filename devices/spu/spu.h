// SPU: the register entry points the machine core calls.
#pragma once

#include <cstdint>

extern "C" {

uint16_t spu_read(uint32_t address);
void spu_write(uint32_t address, uint32_t value);
uint16_t spu_ctrl_read(void);
// Registers the entry points above with the machine core's device service.
void spu_register_runtime_hooks(void);

}  // extern "C"

extern "C" {
// Power-on state.
void spu_init(void);
}  // extern "C"
