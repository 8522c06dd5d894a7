// Serial port: the register, event and state entry points the machine core calls.
#pragma once

#include <cstdint>

extern "C" {

uint32_t sio_read(uint32_t address);
void sio_write(uint32_t address, uint32_t value);
uint32_t sio_cycles_to_irq(uint32_t mask);
void sio_advance(uint32_t cycles);
void sio_tick(uint32_t cycles);
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
int sio_card_protocol_active(void);
uint32_t sio_get_seq(void);
// Registers the entry points above with the machine core's device service.
void sio_register_runtime_hooks(void);

}  // extern "C"

extern "C" {
// Power-on state.
void sio_init(void);
}  // extern "C"
