// CD-ROM drive: the register, event and advance entry points the machine core calls.
#pragma once

#include <cstdint>

extern "C" {

uint32_t cdrom_read(uint32_t address);
void cdrom_write(uint32_t address, uint32_t value);
uint32_t cdrom_cycles_to_irq(uint32_t mask);
void cdrom_advance(uint32_t cycles);
// Registers the entry points above with the machine core's device service.
void cdrom_register_runtime_hooks(void);

}  // extern "C"

extern "C" {

// Power-on state and the disc of the run (null or empty: no disc).
void cdrom_init(const char* path);
// Whether a disc is mounted.
int cdrom_has_disc(void);
// The probe the drive polls to learn whether the guest is inside an exception handler.
void cdrom_set_exception_probe(int (*probe)(void));

}  // extern "C"
