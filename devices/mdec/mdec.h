// MDEC: the register entry points the machine core calls.
#pragma once

#include <cstdint>

extern "C" {

uint32_t mdec_read(uint32_t address);
void mdec_write(uint32_t address, uint32_t value);
// Registers the entry points above with the machine core's device service.
void mdec_register_runtime_hooks(void);

}  // extern "C"

extern "C" {
// Power-on state.
void mdec_init(void);
}  // extern "C"
